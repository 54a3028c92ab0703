// The Auto's capture through the framework's buffers: thresholds, mono
// duplication, truncation at capacity and re-preparation during listening.

#include "outils_auto.h"

using namespace essai;

TEST_F (FixtureAuto, BlocsCalmesEcartesEtBlocsAudiblesEntiers)
{
    juce::AudioBuffer<float> analysee;
    automate.analyse = [&] (const juce::AudioBuffer<float>& b, double)
    {
        analysee.makeCopyOf (b);
        return Resultat();
    };
    automate.preparer (1000.0, 2); // 6000 samples; 2000 needed
    automate.demarrer();

    auto calme = bloc (2, 1000, 0.0f);
    calme.setSample (1, 10, 0.000999f);
    automate.capturer (calme);
    EXPECT_EQ (automate.captes(), 0);

    auto mono = bloc (1, 1500, 0.0f);
    mono.setSample (0, 700, -0.8f); // one loud sample: the whole block is kept
    automate.capturer (mono);
    automate.capturer (bloc (2, 1000, 0.25f));
    EXPECT_EQ (automate.captes(), 2500);

    automate.horloge += 25000.0;
    automate.timerCallback();
    attendreResultat (automate);
    ASSERT_EQ (analysee.getNumChannels(), 2);
    ASSERT_EQ (analysee.getNumSamples(), 2500);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (analysee.getSample (c, 700), -0.8f);
        EXPECT_EQ (analysee.getSample (c, 0), 0.0f);
        EXPECT_EQ (analysee.getSample (c, 1500), 0.25f);
        EXPECT_EQ (analysee.getSample (c, 2499), 0.25f);
    }
}

TEST_F (FixtureAuto, BlocPlusGrandQueLaPlace)
{
    automate.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat(); };
    automate.preparer (1000.0, 1);
    automate.demarrer();
    automate.capturer (bloc (1, 5000, 0.5f));
    automate.capturer (bloc (2, 4096, 0.5f)); // room for 1000 only
    EXPECT_EQ (automate.captes(), 6000);
    EXPECT_FALSE (automate.enEcoute());
    automate.timerCallback(); // full: ends at once
    EXPECT_EQ (automate.etat.load(), calcul);
    attendreResultat (automate);
}

TEST_F (FixtureAuto, RepreparationPendantLEcoute)
{
    automate.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat(); };
    automate.preparer (48000.0, 2);
    automate.demarrer();
    automate.capturer (bloc (2, 50000, 0.5f));

    // Same rate within 0.5 Hz, same shape: untouched.
    automate.preparer (47999.9, 2);
    EXPECT_TRUE (automate.enEcoute());
    EXPECT_EQ (automate.captes(), 50000);

    // A new rate: capture off, count from 0, still listening until the time limit.
    automate.preparer (96000.0, 2);
    EXPECT_FALSE (automate.enEcoute());
    EXPECT_EQ (automate.captes(), 0);
    EXPECT_EQ (automate.capacite(), 576000);
    EXPECT_EQ (automate.frequence(), 96000.0);
    automate.capturer (bloc (2, 50000, 0.5f));
    EXPECT_EQ (automate.captes(), 0);
    automate.timerCallback();
    EXPECT_EQ (automate.etat.load(), ecoute);
    automate.horloge += 25000.0;
    automate.timerCallback();
    EXPECT_EQ (automate.etat.load(), echec);
    EXPECT_EQ (automate.lireMessage(),
               utf8 ("Auto : je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto."));
}
