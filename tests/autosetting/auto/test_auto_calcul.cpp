// The Auto with the real analysis behind it: a bass tone heard for two
// seconds ends with the eight settings applied and the summary published.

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
