// Cost of the processor around the engine: processBlock of 512-sample stereo
// blocks at 48 kHz (block driver, display and measurement feeds, capture
// check; also while the Auto listens) against the engine alone on the same blocks, and the time to create
// and prepare one instance, in process and through the VST3 module.
//
// Times are per 512-sample stereo block; surcout_pourcent = extra time of the processor over the engine alone,
// measured block by block in the same loop.

#include "hebergement.h"
#include "moteur.h"

#include <velmora_processor.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
constexpr double frequence = 48000.0;
constexpr int tailleBloc = 512;

void remplir (juce::AudioBuffer<float>& b, int64_t& position)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = (double) (position + i) / frequence;
        const float x = (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 82.0 * t)
                                 + 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 659.0 * t));
        b.setSample (0, i, x);
        b.setSample (1, i, 0.9f * x);
    }
    position += b.getNumSamples();
}

ReglagesMoteur reglagesBanc()
{
    ReglagesMoteur r;
    r.style = 1;
    r.drive = 50.0f;
    r.autoGain = true;
    return r;
}

void reglerProcesseur (VelmoraProcessor& p)
{
    auto poser = [&p] (const char* id, float brut)
    {
        auto* q = p.arbreParametres.getParameter (id);
        q->setValueNotifyingHost (q->convertTo0to1 (brut));
    };
    poser ("style", 1.0f);
    poser ("drive", 50.0f);
}
} // namespace

// Blocks through the processor, with the Auto listening or not. While it
// listens, the capture's per-block check of the input (peak and finiteness)
// and its copy are added; the capture is restarted before it fills, outside
// the timing; no message loop runs, so the Auto's timer never ends the
// listening.
static void traiterBlocs (benchmark::State& etat, bool enEcoute)
{
    VelmoraProcessor p;
    reglerProcesseur (p);
    p.prepareToPlay (frequence, tailleBloc);
    juce::AudioBuffer<float> bloc (2, tailleBloc);
    juce::MidiBuffer midi;
    int64_t position = 0;
    for (auto _ : etat)
    {
        etat.PauseTiming();
        remplir (bloc, position);
        if (enEcoute && (! p.autoReglage.enEcoute() || p.autoReglage.captes() + tailleBloc > p.autoReglage.capacite()))
            p.autoReglage.demarrer();
        etat.ResumeTiming();
        p.processBlock (bloc, midi);
        benchmark::DoNotOptimize (bloc.getReadPointer (0));
    }
}

static void BM_ProcesseurBloc (benchmark::State& etat)
{
    traiterBlocs (etat, false);
}
BENCHMARK (BM_ProcesseurBloc)->Unit (benchmark::kMicrosecond);

static void BM_ProcesseurBlocEnEcoute (benchmark::State& etat)
{
    traiterBlocs (etat, true);
}
BENCHMARK (BM_ProcesseurBlocEnEcoute)->Unit (benchmark::kMicrosecond);

// The capture alone on those blocks: what the listening adds to a block.
static void BM_CaptureBloc (benchmark::State& etat)
{
    dovrane::autoreglage::Auto a;
    a.analyse = [] (const juce::AudioBuffer<float>&, double) { return dovrane::autoreglage::Resultat(); };
    a.preparer (frequence, 2);
    juce::AudioBuffer<float> bloc (2, tailleBloc);
    int64_t position = 0;
    remplir (bloc, position);
    for (auto _ : etat)
    {
        if (! a.enEcoute() || a.captes() + tailleBloc > a.capacite())
        {
            etat.PauseTiming();
            a.demarrer();
            etat.ResumeTiming();
        }
        a.capturer (bloc);
    }
}
BENCHMARK (BM_CaptureBloc)->Unit (benchmark::kNanosecond);

static void BM_MoteurSeulBloc (benchmark::State& etat)
{
    Moteur m;
    m.preparer (frequence, tailleBloc, 2, 0);
    juce::AudioBuffer<float> bloc (2, tailleBloc);
    std::vector<float> ajout (tailleBloc);
    const auto r = reglagesBanc();
    int64_t position = 0;
    for (auto _ : etat)
    {
        etat.PauseTiming();
        remplir (bloc, position);
        etat.ResumeTiming();
        float* canaux[2] = { bloc.getWritePointer (0), bloc.getWritePointer (1) };
        m.traiter (canaux, 2, tailleBloc, r, ajout.data());
        m.energieAjout = m.energieSec = 0.0;
        benchmark::DoNotOptimize (canaux[0]);
    }
}
BENCHMARK (BM_MoteurSeulBloc)->Unit (benchmark::kMicrosecond);

// Both in the same loop, block by block, so that the ratio does not depend on
// the machine's state between two separate runs.
static void BM_SurcoutProcesseur (benchmark::State& etat)
{
    VelmoraProcessor p;
    reglerProcesseur (p);
    p.prepareToPlay (frequence, tailleBloc);
    Moteur m;
    m.preparer (frequence, tailleBloc, 2, 0);
    const auto r = reglagesBanc();
    juce::AudioBuffer<float> a (2, tailleBloc), b (2, tailleBloc);
    std::vector<float> ajout (tailleBloc);
    juce::MidiBuffer midi;
    int64_t pa = 0, pb = 0;
    double tempsProcesseur = 0.0, tempsMoteur = 0.0;
    using horloge = std::chrono::steady_clock;
    for (auto _ : etat)
    {
        remplir (a, pa);
        remplir (b, pb);
        // Alternate which goes first, so that neither always meets the
        // caches the other left.
        float* canaux[2] = { b.getWritePointer (0), b.getWritePointer (1) };
        double dp = 0.0, dm = 0.0;
        if (etat.iterations() % 2 == 0)
        {
            const auto t0 = horloge::now();
            p.processBlock (a, midi);
            const auto t1 = horloge::now();
            m.traiter (canaux, 2, tailleBloc, r, ajout.data());
            const auto t2 = horloge::now();
            dp = std::chrono::duration<double> (t1 - t0).count();
            dm = std::chrono::duration<double> (t2 - t1).count();
        }
        else
        {
            const auto t0 = horloge::now();
            m.traiter (canaux, 2, tailleBloc, r, ajout.data());
            const auto t1 = horloge::now();
            p.processBlock (a, midi);
            const auto t2 = horloge::now();
            dm = std::chrono::duration<double> (t1 - t0).count();
            dp = std::chrono::duration<double> (t2 - t1).count();
        }
        m.energieAjout = m.energieSec = 0.0;
        tempsProcesseur += dp;
        tempsMoteur += dm;
        etat.SetIterationTime (dp);
        benchmark::DoNotOptimize (a.getReadPointer (0));
        benchmark::DoNotOptimize (b.getReadPointer (0));
    }
    etat.counters["surcout_pourcent"] = tempsMoteur > 0.0 ? 100.0 * (tempsProcesseur - tempsMoteur) / tempsMoteur : 0.0;
}
BENCHMARK (BM_SurcoutProcesseur)->UseManualTime()->Unit (benchmark::kMicrosecond);

static void BM_CreerEtPreparer (benchmark::State& etat)
{
    for (auto _ : etat)
    {
        auto p = std::make_unique<VelmoraProcessor>();
        p->prepareToPlay (frequence, tailleBloc);
        benchmark::DoNotOptimize (p.get());
        etat.PauseTiming();
        p.reset();
        etat.ResumeTiming();
    }
}
BENCHMARK (BM_CreerEtPreparer)->Unit (benchmark::kMillisecond);

#ifdef VELMORA_BUNDLE_BANC
// As a host does it: the module's instance through JUCE's VST3 hosting.
static void BM_ModuleCreerEtPreparer (benchmark::State& etat)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (VELMORA_BUNDLE_BANC);
    juce::String erreur;
    // The module stays loaded between instances, as in a host.
    auto premiere = hote::charger (bundle, frequence, tailleBloc, erreur);
    if (premiere == nullptr)
    {
        etat.SkipWithError (erreur.toRawUTF8());
        return;
    }
    for (auto _ : etat)
    {
        auto instance = hote::charger (bundle, frequence, tailleBloc, erreur);
        instance->prepareToPlay (frequence, tailleBloc);
        benchmark::DoNotOptimize (instance.get());
        etat.PauseTiming();
        instance.reset();
        etat.ResumeTiming();
    }
}
BENCHMARK (BM_ModuleCreerEtPreparer)->Unit (benchmark::kMillisecond);
#endif
