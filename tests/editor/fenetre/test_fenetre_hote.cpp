// The plug-in's window as a host opens it: the built Velmora.vst3 loaded with
// JUCE's VST3 hosting, its editor shown in a real window on a private X
// server, and the window's pixels read back from the server.

#include "outils_fenetre.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

TEST (FenetreHote, OuverteEtPeinteDansUneVraieFenetre)
{
    auto instance = charger();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    auto editeur = ouvrir (*instance, { 60, 40 });
    ASSERT_NE (editeur, nullptr);
    EXPECT_EQ (editeur->getWidth(), 1020);
    EXPECT_EQ (editeur->getHeight(), 640);

    // The module paints in its own window, inside the host's: only the X
    // server has the pixels. Let both message loops run until it has painted.
    juce::Image ecran;
    const auto zone = juce::Rectangle<int> (60, 40, 1020, 640);
    auto carteClaire = [&] { return ecran.isValid() && ecran.getPixelAt (280, 540).getBrightness() > 0.9f; };
    for (int essai = 0; essai < 40 && ! carteClaire(); ++essai)
    {
        hote::pomper (100);
        ecran = lireEcran (zone);
    }
    ASSERT_TRUE (ecran.isValid());
    enregistrer (ecran, "fenetre_hote.png");

    // The editor's own pixels, not a blank window: the light knob card, the
    // dark background under the status line, the dark cap of the Drive knob,
    // and many colours.
    EXPECT_GT (ecran.getPixelAt (280, 540).getBrightness(), 0.9f) << "knob card";
    EXPECT_LT (ecran.getPixelAt (6, 610).getBrightness(), 0.3f) << "background";
    EXPECT_LT (ecran.getPixelAt (153, 420).getBrightness(), 0.3f) << "Drive's cap";
    std::set<juce::uint32> couleurs;
    for (int y = 0; y < 640; y += 4)
        for (int x = 0; x < 1020; x += 4)
            couleurs.insert (ecran.getPixelAt (x, y).getARGB());
    EXPECT_GT (couleurs.size(), 200u);

    editeur.reset();
    hote::pomper (50);
    instance->releaseResources();
}

TEST (FenetreHote, OuvertureEtFermetureVingtFoisPendantLAudio)
{
    auto instance = charger();
    ASSERT_NE (instance, nullptr);

    std::atomic<bool> fin { false };
    std::atomic<int> blocs { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> tampon (2, 512);
        juce::MidiBuffer midi;
        int64_t n = 0;
        while (! fin.load())
        {
            for (int i = 0; i < 512; ++i, ++n)
            {
                const float x = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (double) n / 48000.0);
                tampon.setSample (0, i, x);
                tampon.setSample (1, i, x);
            }
            instance->processBlock (tampon, midi);
            ++blocs;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    long filsApres2 = 0, memoireApres2 = 0;
    for (int fois = 1; fois <= 20; ++fois)
    {
        auto editeur = ouvrir (*instance, { 30 + fois, 30 });
        ASSERT_NE (editeur, nullptr);
        hote::pomper (120);
        editeur.reset();
        hote::pomper (30);
        if (fois == 2)
        {
            filsApres2 = lireStatut ("Threads:");
            memoireApres2 = lireStatut ("VmRSS:");
        }
    }
    fin = true;
    audio.join();
    hote::pomper (50);

    EXPECT_GT (blocs.load(), 100) << "audio ran all along";
    EXPECT_LE (lireStatut ("Threads:"), filsApres2) << "no thread left behind by a closed window";
    EXPECT_LT (lireStatut ("VmRSS:") - memoireApres2, 20 * 1024) << "kB grown over 18 more openings";
    instance->releaseResources();
}
