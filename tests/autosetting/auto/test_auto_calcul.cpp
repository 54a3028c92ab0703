// The Auto with the real analysis behind it: a bass tone heard for two
// seconds ends with the eight settings applied and the summary published; a
// destruction during the search stops it at the next render.

#include "outils_auto.h"

#include "decision.h"

using namespace essai;

TEST_F (FixtureAuto, BasseEntendueEtRegleeDeBoutEnBout)
{
    automate.analyse = [] (const juce::AudioBuffer<float>& b, double f)
    {
        return calculer (vueDe (b), f, "Bass");
    };
    processeur.tourner ("mix", 40.0f);
    processeur.tourner ("sortie", -6.0f);

    const double f = 48000.0;
    automate.preparer (f, 2);
    automate.parametres = &processeur.arbre;
    ASSERT_TRUE (automate.estPret());
    automate.demarrer();
    juce::AudioBuffer<float> b (2, 480);
    int position = 0;
    for (int k = 0; k < 200; ++k) // 2 s in host blocks of 10 ms
    {
        for (int i = 0; i < b.getNumSamples(); ++i, ++position)
        {
            const float v = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 55.0 * position / f));
            b.setSample (0, i, v);
            b.setSample (1, i, v);
        }
        automate.capturer (b);
    }
    automate.horloge += 25000.0;
    automate.timerCallback();
    ASSERT_EQ (automate.etat.load(), calcul);
    attendreResultat (automate);

    ASSERT_EQ (automate.etat.load(), applique);
    EXPECT_TRUE (automate.lireMessage().startsWith (utf8 ("Basse → Tube, Drive "))) << automate.lireMessage();
    EXPECT_EQ (processeur.plain ("style"), 1.0f);
    EXPECT_NEAR (processeur.plain ("coupeBas"), 50.0f, 1e-3f);
    EXPECT_EQ (processeur.plain ("mix"), 100.0f);
    EXPECT_EQ (processeur.plain ("sortie"), 0.0f);
    EXPECT_EQ (processeur.plain ("autoGain"), 1.0f);

    automate.annuler();
    EXPECT_EQ (processeur.plain ("mix"), 40.0f);
    EXPECT_NEAR (processeur.plain ("sortie"), -6.0f, 1e-4f);
}

TEST (AutoDestruction, ArreteLaRechercheAuProchainRendu)
{
    // Closing a project during an analysis at 192 kHz (the slowest renders):
    // the destruction asks the search to stop, so no render starts after it.
    // The first render holds until the stop request arrives, which pins the
    // destruction inside the search; serial, that first render is the only
    // one, and on a team only the first round (one render per thread) runs.
    juce::ScopedJuceInitialiser_GUI initialiseur;
    const double f = 192000.0;
    for (int fils : { 1, 4 })
    {
        std::atomic<int> rendus { 0 }, apresArret { 0 };
        std::atomic<bool> fini { false };
        {
            AutoEssai a;
            a.analyse = [&a, &rendus, &apresArret, &fini, fils] (const juce::AudioBuffer<float>& b, double taux)
            {
                OptionsCalcul options;
                options.fils = fils;
                options.arret = &a.arretDemande();
                options.avantRendu = [&a, &rendus, &apresArret] (double)
                {
                    if (a.arretDemande().load())
                        ++apresArret;
                    if (rendus.fetch_add (1) != 0)
                        return;
                    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds (20);
                    while (! a.arretDemande().load() && std::chrono::steady_clock::now() < limite)
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                };
                Resultat r = calculer (vueDe (b), taux, "Bass", options);
                fini = true;
                return r;
            };
            a.preparer (f, 2);
            a.demarrer();
            juce::AudioBuffer<float> bloc (2, 1920);
            int position = 0;
            for (int k = 0; k < 200; ++k) // 2 s
            {
                for (int i = 0; i < bloc.getNumSamples(); ++i, ++position)
                {
                    const float v = static_cast<float> (0.5 * std::sin (2.0 * M_PI * 55.0 * position / f));
                    bloc.setSample (0, i, v);
                    bloc.setSample (1, i, v);
                }
                a.capturer (bloc);
            }
            a.horloge += 25000.0;
            a.timerCallback();
            ASSERT_EQ (a.etat.load(), calcul);
            // Every render of the first round has started (the first one is
            // waiting), so none of them can be mistaken for a later one.
            const int premierTour = fils == 1 ? 1 : fils;
            const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            while (rendus.load() < premierTour && std::chrono::steady_clock::now() < limite)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            ASSERT_EQ (rendus.load(), premierTour) << fils;
        } // destroyed here, during the search
        EXPECT_TRUE (fini.load()) << fils;
        EXPECT_EQ (apresArret.load(), 0) << fils;
        EXPECT_EQ (rendus.load(), fils == 1 ? 1 : fils) << fils;
    }
}
