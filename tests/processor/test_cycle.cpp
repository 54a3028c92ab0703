// Creating and destroying instances: no leak, no hang, no thread left behind.
#include "module.h"

#include "../commun/fils_tues.h"

#include <velmora_processor.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>

namespace
{
long champStatut (const char* nom)
{
    std::ifstream f ("/proc/self/status");
    std::string ligne;
    while (std::getline (f, ligne))
        if (ligne.rfind (nom, 0) == 0)
            return std::stol (ligne.substr (std::strlen (nom)));
    return -1;
}

long filsActifs() { return champStatut ("Threads:"); }
long memoireKo() { return champStatut ("VmRSS:"); }

void jouerUnPeu (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> bloc (2, 512);
    juce::MidiBuffer midi;
    for (int k = 0; k < 10; ++k)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                bloc.setSample (c, i, 0.3f * std::sin (0.05f * (float) (k * 512 + i)));
        instance.processBlock (bloc, midi);
    }
}

// Creates, prepares, runs and destroys one instance; returns what the
// destruction wrote on the standard error (a thread killed at the end of its
// stop limit says so there), or why there was no instance.
std::string unCycle (bool preparer)
{
    auto instance = chargerVelmora();
    if (instance == nullptr)
        return "no instance";
    if (preparer)
    {
        instance->prepareToPlay (48000.0, 512);
        jouerUnPeu (*instance);
        instance->releaseResources();
    }
    essais::ErreursCapturees erreurs;
    instance.reset();
    return erreurs.terminer();
}

bool cycleSansForce (bool preparer)
{
    const auto erreurs = unCycle (preparer);
    return erreurs != "no instance" && ! essais::filTue (erreurs);
}
} // namespace

TEST (Cycle, CinquanteInstancesALaSuite)
{
    // Warm-up: the module is loaded once and JUCE's caches filled.
    unCycle (true);
    unCycle (true);
    hote::pomper (50);
    const long fils = filsActifs();
    const long memoire = memoireKo();

    // Unloading never waits for the threads' time-outs (2000 and 3000 ms):
    // JUCE kills a thread that reaches its own, and says so.
    int tues = 0;
    for (int i = 0; i < 50; ++i)
        tues += cycleSansForce (true) ? 0 : 1;
    hote::pomper (50);

    EXPECT_EQ (tues, 0) << "destructions that waited for a thread's stop limit (or had no instance)";
    EXPECT_EQ (filsActifs(), fils);
    // 50 instances of a few MB each would show: allow allocator slack only.
    EXPECT_LT (memoireKo() - memoire, 20000) << "kB";
}

TEST (Cycle, InstanceJamaisPrepareeSeDechargeProprement)
{
    // Warm-up: the module loaded, JUCE's lazily started threads running.
    unCycle (true);
    unCycle (false);
    hote::pomper (50);
    const long fils = filsActifs();
    EXPECT_TRUE (cycleSansForce (false)) << "the destruction waited for a thread's stop limit";
    hote::pomper (20);
    EXPECT_EQ (filsActifs(), fils);
}

TEST (Cycle, DetruireAttendLAnalyseEnCours)
{
    std::atomic<bool> analyseFinie { false };
    std::atomic<bool> membreVivant { false };
    {
        auto p = std::make_unique<VelmoraProcessor>();
        p->prepareToPlay (48000.0, 4800);
        p->autoReglage.parametres = &p->arbreParametres;
        {
            juce::AudioProcessor::TrackProperties piste;
            piste.name = "Basse";
            p->updateTrackProperties (piste);
        }
        // The processor's own analysis, with a witness around it.
        auto* brut = p.get();
        p->autoReglage.analyse = [brut, &analyseFinie, &membreVivant] (const juce::AudioBuffer<float>& b, double f)
        {
            auto r = brut->analyserPourAuto (b, f);
            juce::Thread::sleep (300);
            {
                const std::lock_guard<std::mutex> verrou (brut->membre.verrou);
                membreVivant = brut->membre.piste == "Basse";
            }
            analyseFinie = true;
            return r;
        };
        p->autoReglage.demarrer();

        juce::AudioBuffer<float> bloc (2, 4800);
        juce::MidiBuffer midi;
        for (int k = 0; k < 62; ++k)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 4800; ++i)
                    bloc.setSample (c, i, 0.4f * std::sin (2.0f * 3.14159265f * 110.0f * (float) (k * 4800 + i) / 48000.0f));
            p->processBlock (bloc, midi);
        }
        ASSERT_TRUE ([&] {
            for (int i = 0; i < 100 && p->autoReglage.etat.load() != dovrane::autoreglage::calcul; ++i)
                hote::pomper (20);
            return p->autoReglage.etat.load() == dovrane::autoreglage::calcul;
        }());
        EXPECT_FALSE (analyseFinie.load());
    } // destroyed during the analysis
    EXPECT_TRUE (analyseFinie.load());
    EXPECT_TRUE (membreVivant.load());
}
