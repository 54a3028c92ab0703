// Cost of the saturation engine per channel-sample, against the chain a JUCE
// developer would otherwise write: juce::dsp::Oversampling<float> at 16x
// (four equiripple half-band FIR stages, polyphase) around std::tanh.
//
// Counters: ns_ech_canal = nanoseconds per channel-sample (host rate);
// rapport_ref = that figure divided by the reference chain's at 48 kHz.
//
// Benchmarks whose name ends in SSE2 force the engine's SSE2 paths everywhere
// (no AVX2 chains or kernels, no AVX half-band filters), as on a processor
// without AVX; SSE2AVX keeps the AVX half-band filters, as on a processor with
// AVX but without AVX2. Every width is so measured in the same run.

#include "demi_bande.h"
#include "moteur.h"
#include "rapide.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <xmmintrin.h>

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

// The plug-in's block driver runs the engine with denormals flushed (flush to
// zero and denormals are zero), as JUCE's ScopedNoDenormals does for the
// reference chain's authors; every benchmark here runs under the same mode.
struct SansDenormaux
{
    unsigned int avant = _mm_getcsr();
    SansDenormaux() { _mm_setcsr(avant | 0x8040u); }
    ~SansDenormaux() { _mm_setcsr(avant); }
};

// The vector paths a benchmark runs: the widest the processor has; SSE2
// chains and kernels with the AVX half-band filters (a processor with AVX but
// without AVX2); or SSE2 everywhere (a processor with neither).
enum class Voies
{
    larges,
    sse2DemiBandesAvx,
    sse2,
};

// Forces the chosen paths for its lifetime (permettreVoiesLarges for the
// chains and kernels, demiBandeLargeurAvx for the half-band filters).
struct VoiesForcees
{
    explicit VoiesForcees(Voies voies)
    {
        permettreVoiesLarges(voies == Voies::larges);
        demiBandeLargeurAvx(voies != Voies::sse2);
    }
    ~VoiesForcees()
    {
        permettreVoiesLarges(true);
        demiBandeLargeurAvx(true);
    }
};

double nanosecondes(Horloge::time_point debut)
{
    return std::chrono::duration<double, std::nano>(Horloge::now() - debut).count();
}

// The reference chain, so that every engine figure can also be given as a
// ratio to it (stereo, 512-sample blocks, 48 kHz).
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

// One pass of the reference chain over 1 s of the test signal, timed block by
// block as BM_Reference16x times it: nanoseconds per channel-sample.
double passeReference(Reference& r, const Signal& s)
{
    const int blocs = 48000 / tailleBloc;
    double ns = 0.0;
    for (int b = 0; b < blocs; ++b)
    {
        const auto debut = Horloge::now();
        r.traiter(s.gauche.data() + b * tailleBloc, s.droite.data() + b * tailleBloc);
        ns += nanosecondes(debut);
    }
    return ns / (2.0 * blocs * tailleBloc);
}

// The reference's cost, measured once per process the way the benchmarks
// measure: after 3 s of warm-up, the median of 9 passes of 1 s of audio (a
// minimum would sit below every benchmark's mean, and one short pass moves
// with the machine's load).
double nsReference()
{
    static const double valeur = [] {
        const SansDenormaux modeFlottant;
        Reference r;
        const Signal s = signal(48000, 48000.0);
        for (int essai = 0; essai < 3; ++essai)
            passeReference(r, s);
        std::vector<double> passes;
        for (int essai = 0; essai < 9; ++essai)
            passes.push_back(passeReference(r, s));
        std::nth_element(passes.begin(), passes.begin() + 4, passes.end());
        return passes[4];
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
    const SansDenormaux modeFlottant;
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
void cascadeDemiBande(benchmark::State& etat, Voies voies)
{
    const SansDenormaux modeFlottant;
    const VoiesForcees forcees(voies);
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
void BM_CascadeDemiBande(benchmark::State& etat) { cascadeDemiBande(etat, Voies::larges); }
void BM_CascadeDemiBandeSSE2(benchmark::State& etat) { cascadeDemiBande(etat, Voies::sse2); }
BENCHMARK(BM_CascadeDemiBande)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CascadeDemiBandeSSE2)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kNanosecond);

__attribute__((target("avx2"))) void ecartHuitVoies(const float* x, float* y, int n)
{
    const __m256 T = _mm256_set1_ps(0.57735f);
    for (int i = 0; i < n; i += 8)
        _mm256_storeu_ps(y + i, ecartTanh8(_mm256_loadu_ps(x + i), T));
}

// The kernels' tanh on a 512-sample array (one 16x sub-block of 32 host
// samples): std::tanh in float, tanhBloc, and the kernels' full tanh step
// tanh(u) / (tanh(u) T + 1) as tanhRapide4 then a division, or as ecartTanh4.
void BM_Tanh(benchmark::State& etat)
{
    const SansDenormaux modeFlottant;
    const int forme = static_cast<int>(etat.range(0));
    __builtin_cpu_init();
    if (forme == 4 && !__builtin_cpu_supports("avx2"))
    {
        etat.SkipWithError("no AVX2 on this processor");
        return;
    }
    std::vector<float> x(512), y(512);
    for (int i = 0; i < 512; ++i)
        x[i] = static_cast<float>(6.0 * std::sin(0.05 * i));
    const __m128 T = _mm_set1_ps(0.57735f);
    for (auto _ : etat)
    {
        if (forme == 0)
            for (int i = 0; i < 512; ++i)
                y[i] = std::tanh(x[i]);
        else if (forme == 1)
            tanhBloc(x.data(), y.data(), 512);
        else if (forme == 2)
            for (int i = 0; i < 512; i += 4)
            {
                const __m128 s = tanhRapide4(_mm_loadu_ps(x.data() + i));
                _mm_storeu_ps(y.data() + i,
                              _mm_div_ps(s, _mm_add_ps(_mm_mul_ps(s, T), _mm_set1_ps(1.0f))));
            }
        else if (forme == 3)
            for (int i = 0; i < 512; i += 4)
                _mm_storeu_ps(y.data() + i, ecartTanh4(_mm_loadu_ps(x.data() + i), T));
        else
            ecartHuitVoies(x.data(), y.data(), 512);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    etat.counters["ns_valeur"] =
        benchmark::Counter(512.0 * static_cast<double>(etat.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const char* noms[5] = {"std::tanh", "tanhBloc", "tanhRapide4 puis division", "ecartTanh4",
                           "ecartTanh8"};
    etat.SetLabel(noms[forme]);
}
BENCHMARK(BM_Tanh)->DenseRange(0, 4);

// Stereo processing through the engine. Modes: 0 steady settings, 1 drive
// automation (the drive target moves on every block, so gains and the
// drive-weighted sections are recomputed), 2 a style crossfade always running
// (the target alternates with the next style every 1536 samples).
// BM_MoteurSSE2 runs the same cases on the SSE2 paths, BM_MoteurSSE2AVX the
// 48 kHz ones with the AVX half-band filters.
void moteur(benchmark::State& etat, Voies voies)
{
    const SansDenormaux modeFlottant;
    const VoiesForcees forcees(voies);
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
void argumentsMoteur48k(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"style", "hz", "cas"});
    for (int mode = 0; mode < 3; ++mode)
        for (int style = 0; style < 6; ++style)
            b->Args({style, 48000, mode});
}

void BM_Moteur(benchmark::State& etat) { moteur(etat, Voies::larges); }
void BM_MoteurSSE2(benchmark::State& etat) { moteur(etat, Voies::sse2); }
void BM_MoteurSSE2AVX(benchmark::State& etat) { moteur(etat, Voies::sse2DemiBandesAvx); }
BENCHMARK(BM_Moteur)->Apply(argumentsMoteur)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoteurSSE2)->Apply(argumentsMoteur)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoteurSSE2AVX)->Apply(argumentsMoteur48k)->Unit(benchmark::kMicrosecond);

// The automatic setting's render: 6 s of stereo 48 kHz audio through a fresh
// engine in mode 4 (4x at any rate), in 4096-sample chunks, energies read once.
void BM_RenduAutomatique(benchmark::State& etat)
{
    const SansDenormaux modeFlottant;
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
