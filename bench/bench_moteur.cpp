// Cost of the saturation engine per channel-sample, against the chain a JUCE
// developer would otherwise write: juce::dsp::Oversampling<float> at 16x
// (four equiripple half-band FIR stages, polyphase) around std::tanh.
//
// Counters: ns_ech_canal = nanoseconds per channel-sample (host rate);
// rapport_ref = that figure divided by the reference chain's at 48 kHz.

#include "demi_bande.h"
#include "moteur.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int tailleBloc = 512;

// A music-like stereo test signal: bass and mid tones with some noise, at a
// level where every style saturates audibly.
struct Signal
{
    std::vector<float> gauche, droite;
};

Signal signal(int n, double frequence)
{
    Signal s{std::vector<float>(n), std::vector<float>(n)};
    uint32_t graine = 12345u;
    for (int i = 0; i < n; ++i)
    {
        graine = graine * 1664525u + 1013904223u;
        const double bruit = (static_cast<double>(graine >> 8) / 8388608.0 - 1.0) * 0.05;
        const double t = i / frequence;
        const double g = 0.4 * std::sin(2 * pi * 82.0 * t) + 0.25 * std::sin(2 * pi * 659.0 * t) + bruit;
        const double d = 0.4 * std::sin(2 * pi * 110.0 * t) + 0.25 * std::sin(2 * pi * 997.0 * t) - bruit;
        s.gauche[i] = static_cast<float>(g);
        s.droite[i] = static_cast<float>(d);
    }
    return s;
}

using Horloge = std::chrono::steady_clock;

double nanosecondes(Horloge::time_point debut)
{
    return std::chrono::duration<double, std::nano>(Horloge::now() - debut).count();
}

// The reference chain, timed once per process at 48 kHz (stereo, 512-sample
// blocks), so that every engine figure can be given as a ratio to it.
struct Reference
{
    juce::dsp::Oversampling<float> surechantillonneur{
        2, 4, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false};
    juce::AudioBuffer<float> tampon{2, tailleBloc};

    Reference() { surechantillonneur.initProcessing(tailleBloc); }

    void traiter(const float* g, const float* d)
    {
        tampon.copyFrom(0, 0, g, tailleBloc);
        tampon.copyFrom(1, 0, d, tailleBloc);
        juce::dsp::AudioBlock<float> bloc(tampon);
        auto haut = surechantillonneur.processSamplesUp(bloc);
        for (size_t c = 0; c < haut.getNumChannels(); ++c)
        {
            float* x = haut.getChannelPointer(c);
            for (size_t i = 0; i < haut.getNumSamples(); ++i)
                x[i] = std::tanh(x[i] * 4.0f);
        }
        surechantillonneur.processSamplesDown(bloc);
        benchmark::DoNotOptimize(tampon.getReadPointer(0));
    }
};

double nsReference()
{
    static const double valeur = [] {
        Reference r;
        const Signal s = signal(48000, 48000.0);
        const int blocs = 48000 / tailleBloc;
        for (int b = 0; b < blocs; ++b)  // warm-up
            r.traiter(s.gauche.data() + b * tailleBloc, s.droite.data() + b * tailleBloc);
        double meilleur = 1e300;
        for (int essai = 0; essai < 5; ++essai)
        {
            const auto debut = Horloge::now();
            for (int b = 0; b < blocs; ++b)
                r.traiter(s.gauche.data() + b * tailleBloc, s.droite.data() + b * tailleBloc);
            meilleur = std::min(meilleur, nanosecondes(debut) / (2.0 * blocs * tailleBloc));
        }
        return meilleur;
    }();
    return valeur;
}

void rapporter(benchmark::State& etat, double ns, double echantillonsCanal)
{
    const double parEchantillon = ns / echantillonsCanal;
    etat.counters["ns_ech_canal"] = parEchantillon;
    etat.counters["rapport_ref"] = parEchantillon / nsReference();
}

// The reference chain on its own.
void BM_Reference16x(benchmark::State& etat)
{
    Reference r;
    const Signal s = signal(48000, 48000.0);
    const int blocs = 48000 / tailleBloc;
    int b = 0;
    double ns = 0.0, echantillons = 0.0;
    for (auto _ : etat)
    {
        const auto debut = Horloge::now();
        r.traiter(s.gauche.data() + b * tailleBloc, s.droite.data() + b * tailleBloc);
        ns += nanosecondes(debut);
        echantillons += 2.0 * tailleBloc;
        b = (b + 1) % blocs;
    }
    rapporter(etat, ns, echantillons);
}
BENCHMARK(BM_Reference16x)->Unit(benchmark::kMicrosecond);

// The engine's half-band cascade alone: up through 4 stages, down again, per
// channel on 32-sample sub-blocks as the engine runs it (16x).
void BM_CascadeDemiBande(benchmark::State& etat)
{
    const int etages = static_cast<int>(etat.range(0));
    std::vector<DemiBande> d(static_cast<size_t>(etages));
    for (int k = 0; k < etages; ++k)
    {
        d[k].concevoir(tapsDemiBande[k], attenuationsDemiBande[k]);
        d[k].allouer();
    }
    const int F = 1 << etages;
    std::vector<float> a(F * 32), b(F * 32), sortie(32);
    const Signal s = signal(48000, 48000.0);
    const int blocs = 48000 / 32;
    int k = 0;
    double ns = 0.0, echantillons = 0.0;
    for (auto _ : etat)
    {
        const auto debut = Horloge::now();
        for (int c = 0; c < 2; ++c)
        {
            const float* x = (c == 0 ? s.gauche : s.droite).data() + k * 32;
            const float* source = x;
            float* tampons[2] = {a.data(), b.data()};
            int m = 32, t = 0;
            for (int e = 0; e < etages; ++e)
            {
                d[e].interpoler(c, source, tampons[t], m);
                source = tampons[t];
                m *= 2;
                t = 1 - t;
            }
            for (int e = etages - 1; e >= 0; --e)
            {
                m /= 2;
                float* destination = e == 0 ? sortie.data() : tampons[t];
                d[e].decimer(c, source, destination, m);
                source = destination;
                t = 1 - t;
            }
            benchmark::DoNotOptimize(sortie.data());
        }
        ns += nanosecondes(debut);
        echantillons += 64.0;
        k = (k + 1) % blocs;
    }
    rapporter(etat, ns, echantillons);
}
BENCHMARK(BM_CascadeDemiBande)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kNanosecond);

// Stereo processing through the engine. Modes: 0 steady settings, 1 drive
// automation (the drive target moves on every block, so gains and the
// drive-weighted sections are recomputed), 2 a style crossfade always running
// (the target alternates with the next style every 1536 samples).
void BM_Moteur(benchmark::State& etat)
{
    const int style = static_cast<int>(etat.range(0));
    const double frequence = static_cast<double>(etat.range(1));
    const int mode = static_cast<int>(etat.range(2));
    Moteur moteur;
    moteur.preparer(frequence, tailleBloc, 2, 0);
    const int longueur = static_cast<int>(frequence) / tailleBloc * tailleBloc;
    Signal s = signal(longueur, frequence);
    std::vector<float> g(tailleBloc), d(tailleBloc);
    ReglagesMoteur r;
    r.style = style;
    r.drive = 60.0f;
    int position = 0;
    long bloc = 0;
    double ns = 0.0, echantillons = 0.0;
    for (auto _ : etat)
    {
        if (mode == 1)
            r.drive = static_cast<float>(50.0 + 40.0 * std::sin(0.17 * static_cast<double>(bloc)));
        else if (mode == 2)
            r.style = ((bloc * tailleBloc) / 1536) % 2 == 0 ? style : (style + 1) % 6;
        std::copy_n(s.gauche.data() + position, tailleBloc, g.data());
        std::copy_n(s.droite.data() + position, tailleBloc, d.data());
        float* canaux[2] = {g.data(), d.data()};
        const auto debut = Horloge::now();
        moteur.traiter(canaux, 2, tailleBloc, r, nullptr);
        ns += nanosecondes(debut);
        benchmark::DoNotOptimize(g.data());
        echantillons += 2.0 * tailleBloc;
        position = (position + tailleBloc) % longueur;
        ++bloc;
    }
    rapporter(etat, ns, echantillons);
    etat.SetLabel(std::string(mode == 0 ? "stable" : (mode == 1 ? "automation drive" : "fondu style")));
}

void argumentsMoteur(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"style", "hz", "cas"});
    for (int mode = 0; mode < 3; ++mode)
        for (int hz : {44100, 48000, 96000, 192000})
            for (int style = 0; style < 6; ++style)
                b->Args({style, hz, mode});
}
BENCHMARK(BM_Moteur)->Apply(argumentsMoteur)->Unit(benchmark::kMicrosecond);

// The automatic setting's render: 6 s of stereo 48 kHz audio through a fresh
// engine in mode 4 (4x at any rate), in 4096-sample chunks, energies read once.
void BM_RenduAutomatique(benchmark::State& etat)
{
    const int n = 6 * 48000;
    const Signal s = signal(n, 48000.0);
    std::vector<float> g(n), d(n);
    ReglagesMoteur r;
    r.style = static_cast<int>(etat.range(0));
    r.drive = 50.0f;
    double total = 0.0;
    for (auto _ : etat)
    {
        std::copy(s.gauche.begin(), s.gauche.end(), g.begin());
        std::copy(s.droite.begin(), s.droite.end(), d.begin());
        const auto debut = Horloge::now();
        Moteur moteur;
        moteur.preparer(48000.0, 4096, 2, 4);
        for (int i = 0; i < n; i += 4096)
        {
            float* canaux[2] = {g.data() + i, d.data() + i};
            moteur.traiter(canaux, 2, std::min(4096, n - i), r, nullptr);
        }
        benchmark::DoNotOptimize(moteur.energieAjout + moteur.energieSec);
        total += nanosecondes(debut);
    }
    etat.counters["ms_rendu"] = total / 1e6 / static_cast<double>(etat.iterations());
    rapporter(etat, total, 2.0 * n * static_cast<double>(etat.iterations()));
}
BENCHMARK(BM_RenduAutomatique)->ArgName("style")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
}  // namespace
