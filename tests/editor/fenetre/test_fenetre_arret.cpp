// Closing a project while the automatic setting computes: four instances of
// the built module at 192 kHz, each editor in a real window, each Auto button
// pressed by a real pointer click (XTest) while audio plays, then the editors
// and the instances destroyed one after another during their computations.
// The host's message thread must not wait on them, and no thread may be left
// behind.

#include "outils_fenetre.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace {

constexpr double frequence = 192000.0;
constexpr int tailleBloc = 4096;
constexpr int nombreInstances = 4;
// The Auto button inside the 1020 x 640 editor.
const juce::Rectangle<int> zoneBouton { 808, 14, 196, 32 };

// The windows overlap, each 50 pixels lower than the one before, so that
// every Auto button stays in sight above the next window.
juce::Point<int> origineDe (int k) { return { 60, 40 + 50 * k }; }

bool pointeurXTest (juce::Point<int> ecran, bool cliquer)
{
    Display* d = XOpenDisplay (affichageEssai.c_str());
    if (d == nullptr)
        return false;
    int evenement = 0, erreur = 0, majeure = 0, mineure = 0;
    const bool present = XTestQueryExtension (d, &evenement, &erreur, &majeure, &mineure) != 0;
    if (present)
    {
        XTestFakeMotionEvent (d, -1, ecran.x, ecran.y, CurrentTime);
        XSync (d, False);
        if (cliquer)
        {
            XTestFakeButtonEvent (d, 1, True, CurrentTime);
            XSync (d, False);
            XTestFakeButtonEvent (d, 1, False, CurrentTime);
            XSync (d, False);
        }
    }
    XCloseDisplay (d);
    return present;
}

// A real click: the pointer moves over the point first, as a hand would.
bool cliquerXTest (juce::Point<int> ecran)
{
    if (! pointeurXTest (ecran, false))
        return false;
    hote::pomper (60);
    return pointeurXTest (ecran, true);
}

bool vert (juce::Colour c)
{
    return c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 20;
}

// What an Auto button shows: its light glows (green) while it listens or
// computes, and only listening draws the progress bar under the caption.
enum class Vu { eteint, ecoute, calcul };

Vu lireBouton (juce::Point<int> origine)
{
    const auto image = lireEcran (zoneBouton + origine);
    if (! image.isValid() || ! vert (image.getPixelAt (18, 16)))
        return Vu::eteint;
    return vert (image.getPixelAt (37, 27)) ? Vu::ecoute : Vu::calcul;
}

// Pumps the host's message loop until the editor has painted its knob card.
bool attendrePeinture (juce::Point<int> origine)
{
    for (int essai = 0; essai < 40; ++essai)
    {
        hote::pomper (100);
        const auto image = lireEcran ({ origine.x + 280, origine.y + 540, 1, 1 });
        if (image.isValid() && image.getPixelAt (0, 0).getBrightness() > 0.9f)
            return true;
    }
    return false;
}

// Pumps the host's message loop until the button shows this, or the time is up.
bool attendre (juce::Point<int> origine, Vu attendu, int millisecondes)
{
    for (int t = 0; t < millisecondes; t += 10)
    {
        hote::pomper (10);
        if (lireBouton (origine) == attendu)
            return true;
    }
    return false;
}

// Plays a bass note into every instance, several times faster than real time,
// as long as it lives: a capture fills in a few seconds.
class Audio
{
public:
    explicit Audio (std::vector<juce::AudioPluginInstance*> i) : instances (std::move (i)), fil ([this] { jouer(); }) {}
    ~Audio() { arreter(); }

    void arreter()
    {
        fin = true;
        if (fil.joinable())
            fil.join();
    }

    int blocs() const { return compte.load(); }

private:
    std::vector<juce::AudioPluginInstance*> instances;
    std::atomic<bool> fin { false };
    std::atomic<int> compte { 0 };
    std::thread fil;

    void jouer()
    {
        juce::AudioBuffer<float> tampon (2, tailleBloc);
        juce::MidiBuffer midi;
        int64_t n = 0;
        while (! fin.load())
        {
            for (auto* instance : instances)
            {
                for (int i = 0; i < tailleBloc; ++i)
                {
                    const double t = (double) (n + i) / frequence;
                    const float x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);
                    tampon.setSample (0, i, x);
                    tampon.setSample (1, i, x);
                }
                instance->processBlock (tampon, midi);
            }
            n += tailleBloc;
            ++compte;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
};

struct Ouverte
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editeur;
    std::vector<float> valeursAvant;

    // An applied result changes the host's view of the parameters.
    std::vector<float> valeurs() const
    {
        std::vector<float> v;
        for (auto* p : instance->getParameters())
            v.push_back (p->getValue());
        return v;
    }
};

} // namespace

TEST (FenetreArret, FermerLeProjetPendantLesCalculsNAttendPas)
{
    // Warm-up: the module loaded and its lazily started threads running.
    {
        auto instance = charger (frequence, tailleBloc);
        ASSERT_NE (instance, nullptr);
        auto editeur = ouvrir (*instance, origineDe (0));
        hote::pomper (200);
        editeur.reset();
        hote::pomper (50);
    }
    hote::pomper (50);
    const long fils = lireStatut ("Threads:");

    std::vector<Ouverte> ouvertes (nombreInstances);
    std::vector<juce::AudioPluginInstance*> jouees;
    for (int k = 0; k < nombreInstances; ++k)
    {
        auto& o = ouvertes[(size_t) k];
        o.instance = charger (frequence, tailleBloc);
        ASSERT_NE (o.instance, nullptr);
        o.valeursAvant = o.valeurs();
        o.editeur = ouvrir (*o.instance, origineDe (k));
        ASSERT_NE (o.editeur, nullptr);
        ASSERT_TRUE (attendrePeinture (origineDe (k))) << k << ": the window did not paint";
        ASSERT_EQ (lireBouton (origineDe (k)), Vu::eteint) << k;
        jouees.push_back (o.instance.get());
    }

    auto audio = std::make_unique<Audio> (jouees);
    hote::pomper (100);
    for (int k = 0; k < nombreInstances; ++k)
    {
        ASSERT_TRUE (cliquerXTest (origineDe (k) + zoneBouton.getCentre())) << "no XTest extension on the X server";
        ASSERT_TRUE (attendre (origineDe (k), Vu::ecoute, 5000)) << k << ": the click did not start listening";
    }
    for (int k = 0; k < nombreInstances; ++k)
        ASSERT_TRUE (attendre (origineDe (k), Vu::calcul, 30000)) << k << ": the computation never showed";
    // Well into the computations: the last one is past its listening analysis.
    hote::pomper (300);

    // The host stops the audio before it removes the plug-ins; no computation
    // has applied its result yet.
    audio->arreter();
    EXPECT_GT (audio->blocs(), 300);
    audio.reset();

    std::string figures;
    std::vector<double> durees;
    for (int k = 0; k < nombreInstances; ++k)
    {
        auto& o = ouvertes[(size_t) k];
        ASSERT_EQ (lireBouton (origineDe (k)), Vu::calcul) << k;
        ASSERT_EQ (o.valeurs(), o.valeursAvant) << k << ": the computation ended before the destruction";
        const double t0 = juce::Time::getMillisecondCounterHiRes();
        o.editeur.reset();
        o.instance.reset();
        const double ms = juce::Time::getMillisecondCounterHiRes() - t0;
        figures += " " + std::to_string (juce::roundToInt (ms)) + " ms";
        durees.push_back (ms);
        // A destruction that still waited for a whole render would take
        // seconds here: no single one may come near that.
        EXPECT_LT (ms, 1000.0) << k;
    }
    std::cout << "  " << nombreInstances << " instances at 192 kHz destroyed during their computations:" << figures << "\n";
    // The goal is 50 ms each; the bound is wide, and taken on the median, so
    // that one destruction slowed by a busy machine (other tests share it)
    // does not fail the run. Waiting for the renders in flight gave 180 ms to
    // over a second each, medians above 400 ms.
    std::sort (durees.begin(), durees.end());
    EXPECT_LT (0.5 * (durees[nombreInstances / 2 - 1] + durees[nombreInstances / 2]), 250.0) << figures;

    hote::pomper (100);
    EXPECT_LE (lireStatut ("Threads:"), fils) << "no thread left behind";
}
