// How long the message thread waits when an instance is destroyed while its
// automatic setting computes, as when a host closes a project: one instance
// destroyed at a random moment of its computation (the listening analysis
// included), and sixteen instances computing at once, destroyed one after the
// other. The processor is built in process and its Auto driven as the editor
// and the timer drive it: six seconds of a bass line captured, then the timer
// tick that starts the worker.
//
// Manual time = the destruction (one instance), or all sixteen destructions;
// pire_ms = the longest single destruction over every iteration.

#include <velmora_processor.h>

#include "decision.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
using horloge = std::chrono::steady_clock;

double secondesDepuis (horloge::time_point t0)
{
    return std::chrono::duration<double> (horloge::now() - t0).count();
}

// Six seconds of a stereo bass line at this rate, one capacity's worth.
juce::AudioBuffer<float> basse (double frequence)
{
    const int n = (int) std::ceil (6.0 * frequence);
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / frequence;
        const float x = (float) (0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)
                                 + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t));
        b.setSample (0, i, x);
        b.setSample (1, i, 0.95f * x);
    }
    return b;
}

// A prepared processor whose Auto has captured the whole signal; its next
// timer tick starts the worker.
std::unique_ptr<VelmoraProcessor> capturer (double frequence, juce::AudioBuffer<float>& signal)
{
    auto p = std::make_unique<VelmoraProcessor>();
    p->prepareToPlay (frequence, 4096);
    auto& a = p->autoReglage;
    a.parametres = &p->arbreParametres;
    a.demarrer();
    for (int debut = 0; debut < signal.getNumSamples(); debut += 4096)
    {
        juce::AudioBuffer<float> bloc (signal.getArrayOfWritePointers(), 2, debut,
                                       std::min (4096, signal.getNumSamples() - debut));
        a.capturer (bloc);
    }
    return p;
}

// The tick that sees the full capture: false when it did not start the worker.
bool lancer (VelmoraProcessor& p)
{
    p.autoReglage.timerCallback();
    return p.autoReglage.etat.load() == dovrane::autoreglage::calcul;
}

std::unique_ptr<VelmoraProcessor> lancerCalcul (double frequence, juce::AudioBuffer<float>& signal)
{
    auto p = capturer (frequence, signal);
    return lancer (*p) ? std::move (p) : nullptr;
}

// How long one undisturbed computation takes, polled as the timer polls it.
double dureeCalcul (double frequence, juce::AudioBuffer<float>& signal)
{
    auto p = lancerCalcul (frequence, signal);
    if (p == nullptr)
        return 0.0;
    const auto t0 = horloge::now();
    while (p->autoReglage.etat.load() == dovrane::autoreglage::calcul)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        p->autoReglage.timerCallback();
    }
    return secondesDepuis (t0);
}

void BM_DetruirePendantLeCalcul (benchmark::State& etat)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double frequence = (double) etat.range (0);
    auto signal = basse (frequence);
    const double duree = dureeCalcul (frequence, signal);
    std::mt19937 hasard (1234);
    std::uniform_real_distribution<double> moment (0.0, duree);
    double pire = 0.0;
    for (auto _ : etat)
    {
        auto p = lancerCalcul (frequence, signal);
        if (p == nullptr)
        {
            etat.SkipWithError ("the computation did not start");
            return;
        }
        std::this_thread::sleep_for (std::chrono::duration<double> (moment (hasard)));
        const auto t0 = horloge::now();
        p.reset();
        const double s = secondesDepuis (t0);
        pire = std::max (pire, s);
        etat.SetIterationTime (s);
    }
    etat.counters["pire_ms"] = 1000.0 * pire;
    etat.counters["calcul_ms"] = 1000.0 * duree;
}

// Sixteen instances, all computing: each starts the team of render threads
// that one instance starts alone, so the machine is far oversubscribed.
void BM_SeizeInstancesDetruitesALaSuite (benchmark::State& etat)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double frequence = (double) etat.range (0);
    auto signal = basse (frequence);
    // One computation alone, times sixteen over the cores that render: about
    // how long the sixteen take together; they are destroyed within the first
    // half of that.
    const double duree = dureeCalcul (frequence, signal) * 16.0
                         / std::max (1, dovrane::autoreglage::filsParDefaut() + 1);
    std::mt19937 hasard (4321);
    std::uniform_real_distribution<double> moment (0.0, 0.5 * duree);
    double pire = 0.0;
    for (auto _ : etat)
    {
        std::vector<std::unique_ptr<VelmoraProcessor>> instances;
        for (int i = 0; i < 16; ++i)
            instances.push_back (capturer (frequence, signal));
        for (auto& p : instances)
            if (! lancer (*p))
            {
                etat.SkipWithError ("a computation did not start");
                return;
            }
        std::this_thread::sleep_for (std::chrono::duration<double> (moment (hasard)));
        double total = 0.0;
        for (auto& p : instances)
        {
            const auto t0 = horloge::now();
            p.reset();
            const double s = secondesDepuis (t0);
            pire = std::max (pire, s);
            total += s;
        }
        etat.SetIterationTime (total);
    }
    etat.counters["pire_ms"] = 1000.0 * pire;
}
} // namespace

BENCHMARK (BM_DetruirePendantLeCalcul)
    ->ArgName ("taux")->Arg (48000)->Arg (192000)
    ->Iterations (16)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SeizeInstancesDetruitesALaSuite)
    ->ArgName ("taux")->Arg (48000)->Arg (192000)
    ->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
