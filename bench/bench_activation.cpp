// What an instance costs before its Auto is ever used, and what the Auto's
// listening costs the audio thread:
// - the activation at a rate, in process (prepareToPlay) and through the VST3
//   module as a host activates it (JUCE's hosting: setupProcessing, the bus
//   arrangement, setActive (true), setProcessing (true)), on a new instance
//   and on one whose rate changes;
// - the resident memory an active instance adds (/proc/self/statm around the
//   creation and activation of 16 instances, all kept), its Auto never used;
// - the minor page faults the audio thread takes while the Auto listens,
//   after the process was forked (getrusage (RUSAGE_THREAD) around each block),
//   and the time the opening of the listening takes on the message thread.

#include "hebergement.h"
#include "../tests/commun/fautes_fil.h"

#include <velmora_processor.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
constexpr int tailleBloc = 512;

using horloge = std::chrono::steady_clock;

double millisecondes (horloge::time_point debut, horloge::time_point fin)
{
    return std::chrono::duration<double, std::milli> (fin - debut).count();
}

#if defined(__linux__)
// Resident memory of the process in MiB, or a negative number.
double memoireResidenteMio()
{
    std::ifstream f ("/proc/self/statm");
    long long taille = 0, residente = -1;
    if (! (f >> taille >> residente))
        return -1.0;
    return (double) residente * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

#endif

void remplir (juce::AudioBuffer<float>& b, double frequence, int64_t& position)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = (double) (position + i) / frequence;
        const float x = (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 82.0 * t));
        b.setSample (0, i, x);
        b.setSample (1, i, 0.9f * x);
    }
    position += b.getNumSamples();
}
} // namespace

// Instances are kept as a session keeps its tracks, sixteen at a time (then
// destroyed outside the timing), so that each activation meets memory no
// earlier instance gave back, as in a host loading a project.
constexpr int instancesGardees = 16;

// prepareToPlay of a new processor at this rate (the processor is made and
// destroyed outside the timing).
static void BM_ActiverProcesseur (benchmark::State& etat)
{
    const double frequence = (double) etat.range (0);
    std::vector<std::unique_ptr<VelmoraProcessor>> gardes;
    for (auto _ : etat)
    {
        etat.PauseTiming();
        if (gardes.size() == instancesGardees)
            gardes.clear();
        gardes.push_back (std::make_unique<VelmoraProcessor>());
        etat.ResumeTiming();
        gardes.back()->prepareToPlay (frequence, tailleBloc);
        benchmark::DoNotOptimize (gardes.back().get());
    }
    gardes.clear();
}
BENCHMARK (BM_ActiverProcesseur)->ArgName ("taux")->Arg (48000)->Arg (192000)->Iterations (256)
    ->Unit (benchmark::kMillisecond);

#ifdef VELMORA_BUNDLE_BANC
// The module's activation at this rate, as a host activates a new instance:
// the instance is made (through JUCE's hosting, the module loaded once) and
// destroyed outside the timing.
static void BM_ModuleActiver (benchmark::State& etat)
{
    const double frequence = (double) etat.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (VELMORA_BUNDLE_BANC);
    juce::String erreur;
    auto premiere = hote::charger (bundle, 48000.0, tailleBloc, erreur);
    if (premiere == nullptr)
    {
        etat.SkipWithError (erreur.toRawUTF8());
        return;
    }
    premiere->prepareToPlay (48000.0, tailleBloc);
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> gardes;
    double pire = 0.0;
    for (auto _ : etat)
    {
        etat.PauseTiming();
        if (gardes.size() == instancesGardees)
            gardes.clear();
        gardes.push_back (hote::charger (bundle, frequence, tailleBloc, erreur));
        etat.ResumeTiming();
        const auto t0 = horloge::now();
        gardes.back()->prepareToPlay (frequence, tailleBloc);
        pire = std::max (pire, millisecondes (t0, horloge::now()));
    }
    gardes.clear();
    etat.counters["pire_ms"] = pire;
}
BENCHMARK (BM_ModuleActiver)->ArgName ("taux")->Arg (48000)->Arg (192000)->Iterations (64)->Unit (benchmark::kMillisecond);

// One instance whose host changes the rate, 48 and 192 kHz in turn: each
// activation is at a new rate. Times per activation, by the rate it goes to.
static void BM_ModuleChangerDeFrequence (benchmark::State& etat)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (VELMORA_BUNDLE_BANC);
    juce::String erreur;
    auto instance = hote::charger (bundle, 48000.0, tailleBloc, erreur);
    if (instance == nullptr)
    {
        etat.SkipWithError (erreur.toRawUTF8());
        return;
    }
    instance->prepareToPlay (48000.0, tailleBloc);
    double temps[2] = { 0.0, 0.0 };
    int64_t n = 0;
    for (auto _ : etat)
    {
        const double frequence = n % 2 == 0 ? 192000.0 : 48000.0;
        const auto t0 = horloge::now();
        instance->prepareToPlay (frequence, tailleBloc);
        temps[n % 2] += millisecondes (t0, horloge::now());
        ++n;
    }
    etat.counters["vers_192k_ms"] = temps[0] / (double) std::max<int64_t> (1, (n + 1) / 2);
    etat.counters["vers_48k_ms"] = temps[1] / (double) std::max<int64_t> (1, n / 2);
}
BENCHMARK (BM_ModuleChangerDeFrequence)->Iterations (400)->Unit (benchmark::kMillisecond);
#endif

#if defined(__linux__)
// Sixteen instances made and activated at 48 kHz, then sixteen more at
// 192 kHz with the first still there (so that none reuses the pages of
// another): the resident memory each adds, its Auto never used.
template <typename Faire>
void mesurerMemoire (benchmark::State& etat, Faire&& faire)
{
    constexpr int nombre = 16;
    double parInstance[2] = { 0.0, 0.0 };
    for (auto _ : etat)
    {
        std::vector<std::shared_ptr<void>> gardees;
        for (int k = 0; k < 2; ++k)
        {
            const double frequence = k == 0 ? 48000.0 : 192000.0;
            const double avant = memoireResidenteMio();
            for (int i = 0; i < nombre; ++i)
                gardees.push_back (faire (frequence));
            parInstance[k] = (memoireResidenteMio() - avant) / nombre;
        }
        etat.PauseTiming();
        gardees.clear();
        etat.ResumeTiming();
    }
    etat.counters["mio_48k"] = parInstance[0];
    etat.counters["mio_192k"] = parInstance[1];
}

static void BM_MemoireProcesseurInactif (benchmark::State& etat)
{
    mesurerMemoire (etat, [] (double frequence)
    {
        auto p = std::make_shared<VelmoraProcessor>();
        p->prepareToPlay (frequence, tailleBloc);
        return std::shared_ptr<void> (p);
    });
}
BENCHMARK (BM_MemoireProcesseurInactif)->Iterations (1)->Unit (benchmark::kMillisecond);

#ifdef VELMORA_BUNDLE_BANC
// The same through the module, as a host holds its instances (the host's own
// side of each instance, JUCE's hosting, included).
static void BM_ModuleMemoireInactif (benchmark::State& etat)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (VELMORA_BUNDLE_BANC);
    juce::String erreur;
    // What the module sets up once for all its instances comes with a first
    // instance, not counted.
    auto premiere = hote::charger (bundle, 48000.0, tailleBloc, erreur);
    if (premiere == nullptr)
    {
        etat.SkipWithError (erreur.toRawUTF8());
        return;
    }
    premiere->prepareToPlay (48000.0, tailleBloc);
    mesurerMemoire (etat, [&] (double frequence)
    {
        std::shared_ptr<juce::AudioPluginInstance> instance = hote::charger (bundle, frequence, tailleBloc, erreur);
        if (instance != nullptr)
            instance->prepareToPlay (frequence, tailleBloc);
        return std::shared_ptr<void> (instance);
    });
}
BENCHMARK (BM_ModuleMemoireInactif)->Iterations (1)->Unit (benchmark::kMillisecond);
#endif

// A processor plays, the process forks (the child waits until the end), the
// blocks go on until the pages they write are the process's own again, the
// Auto starts (timed: the message thread makes the capture resident), and six
// seconds of blocks are processed while it listens, faults counted around
// each processBlock.
static void BM_FautesEcouteApresFork (benchmark::State& etat)
{
    const double frequence = (double) etat.range (0);
    long fautes = 0;
    double ouverture = 0.0;
    int captes = 0, capacite = 0;
    for (auto _ : etat)
    {
        VelmoraProcessor p;
        p.prepareToPlay (frequence, tailleBloc);
        juce::AudioBuffer<float> bloc (2, tailleBloc);
        juce::MidiBuffer midi;
        int64_t position = 0;
        const auto jouer = [&] (int blocs, long* compte)
        {
            for (int b = 0; b < blocs; ++b)
            {
                remplir (bloc, frequence, position);
                const long avant = essais::fautesMineuresDuFil();
                p.processBlock (bloc, midi);
                if (compte != nullptr)
                    *compte += essais::fautesMineuresDuFil() - avant;
            }
        };
        jouer (100, nullptr);

        int tube[2];
        if (pipe (tube) != 0)
        {
            etat.SkipWithError ("pipe");
            return;
        }
        const pid_t enfant = fork();
        if (enfant == 0)
        {
            char c;
            (void) ! read (tube[0], &c, 1);
            _exit (0);
        }
        close (tube[0]);
        jouer (100, nullptr);
        essais::ecrireZoneRseq();

        const auto t0 = horloge::now();
        p.autoReglage.demarrer();
        ouverture = millisecondes (t0, horloge::now());
        fautes = 0;
        jouer ((int) std::ceil (6.0 * frequence / tailleBloc) + 1, &fautes);
        captes = p.autoReglage.captes();
        capacite = p.autoReglage.capacite();
        p.autoReglage.arreter();

        (void) ! write (tube[1], "x", 1);
        close (tube[1]);
        int statut = 0;
        waitpid (enfant, &statut, 0);
    }
    etat.counters["fautes_mineures"] = (double) fautes;
    etat.counters["ouverture_ms"] = ouverture;
    etat.counters["capture_pleine"] = captes == capacite && capacite > 0 ? 1.0 : 0.0;
}
BENCHMARK (BM_FautesEcouteApresFork)->ArgName ("taux")->Arg (48000)->Arg (192000)->Iterations (1)
    ->Unit (benchmark::kMillisecond);
#endif
