// The Windows module against the Linux module's references: the same input
// renders to the same bits, a state either writes loads on the other, and the
// automatic setting decides the same on the same clip.
#include "module_windows.h"

#include "auto_demo.h"
#include "references.h"
#include "wav_flottant.h"

#include <cmath>
#include <cstring>

namespace
{
// How two renders differ: how many samples, the largest difference and the first place.
juce::String ecart (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return "shapes differ: " + juce::String (a.getNumChannels()) + "x" + juce::String (a.getNumSamples()) + " and "
               + juce::String (b.getNumChannels()) + "x" + juce::String (b.getNumSamples());
    long differents = 0;
    double pire = 0.0;
    juce::String premier;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (c, i), y = b.getSample (c, i);
            if (std::memcmp (&x, &y, sizeof x) == 0)
                continue;
            if (differents++ == 0)
                premier = "channel " + juce::String (c) + ", sample " + juce::String (i);
            pire = std::max (pire, std::abs ((double) x - (double) y));
        }
    if (differents == 0)
        return {};
    return juce::String (differents) + " samples differ, by up to " + juce::String (pire, 9, true) + " ("
           + juce::String (juce::Decibels::gainToDecibels (pire, -400.0), 1) + " dBFS), first at " + premier;
}

juce::MemoryBlock lireFichier (const juce::String& nom)
{
    juce::MemoryBlock octets;
    referencesLinux().getChildFile (nom).loadFileAsData (octets);
    return octets;
}
} // namespace

TEST (CroiseLinux, RendusIdentiquesAuBitPres)
{
    const auto entree = hote::lireWavFlottant (referencesLinux().getChildFile ("entree.wav"));
    ASSERT_EQ (entree.getNumChannels(), 2) << "no Linux references in " << referencesLinux().getFullPathName();
    auto instance = chargerWindows();
    ASSERT_NE (instance, nullptr);
    for (const auto& reglages : hote::reglagesDemo())
        for (const int bloc : hote::taillesBlocReferences)
        {
            const auto nom = hote::nomRendu (reglages, bloc);
            const auto deLinux = hote::lireWavFlottant (referencesLinux().getChildFile (nom));
            ASSERT_EQ (deLinux.getNumSamples(), entree.getNumSamples()) << nom;
            const auto deWindows = hote::rendre (*instance, entree, reglages, bloc);
            EXPECT_EQ (ecart (deWindows, deLinux), "") << nom;
        }
    // Not a silent pair: the renders carry the clip.
    EXPECT_GT (hote::lireWavFlottant (referencesLinux().getChildFile ("tube_512.wav")).getMagnitude (0, 0, 48000), 0.1f);
}

TEST (CroiseLinux, EtatsIdentiquesEtChargesDansLesDeuxSens)
{
    const auto etatLinux = lireFichier ("etat.bin");
    ASSERT_GT (etatLinux.getSize(), 0u);
    const auto texteLinux = referencesLinux().getChildFile ("etat.txt").loadFileAsString();

    // The same setting on Windows writes the same bytes.
    auto instance = chargerWindows();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (hote::appliquer (*instance, hote::reglagesEtat()));
    EXPECT_EQ (hote::lireEtat (*instance), etatLinux);
    EXPECT_EQ (hote::decrireParametres (*instance), texteLinux);

    // The Linux state loads into a fresh Windows instance exactly: every value,
    // and the state it then writes is the one it was given.
    auto neuve = chargerWindows();
    ASSERT_NE (neuve, nullptr);
    neuve->prepareToPlay (48000.0, 512);
    EXPECT_NE (hote::decrireParametres (*neuve), texteLinux);
    neuve->setStateInformation (etatLinux.getData(), (int) etatLinux.getSize());
    hote::pomper (20);
    EXPECT_EQ (hote::decrireParametres (*neuve), texteLinux);
    EXPECT_EQ (hote::lireEtat (*neuve), etatLinux);
    // (The other way, a state the Windows module wrote loading on Linux, is the
    // test windows_etat_lu_sur_linux.)
}

TEST (CroiseLinux, ReglageAutomatiqueCommeSurLinux)
{
    const auto entree = hote::lireWavFlottant (referencesLinux().getChildFile ("entree.wav"));
    ASSERT_EQ (entree.getNumChannels(), 2);
    const auto deLinux = juce::JSON::parse (referencesLinux().getChildFile ("auto.json"));
    ASSERT_TRUE (deLinux.isObject());
    const auto deWindows = hote::choixAuto (entree, { "Basse", "Drum bus" });
    for (const char* piste : { "Basse", "Drum bus" })
    {
        SCOPED_TRACE (piste);
        EXPECT_EQ (deWindows[piste]["message"].toString(), deLinux[piste]["message"].toString());
        EXPECT_EQ (deWindows[piste]["texte"].toString(), deLinux[piste]["texte"].toString());
        EXPECT_EQ (juce::JSON::toString (deWindows[piste]["bits"], true), juce::JSON::toString (deLinux[piste]["bits"], true));
        // A decision, not a failure message.
        EXPECT_TRUE (deWindows[piste]["message"].toString().contains ("Drive")) << deWindows[piste]["message"].toString();
    }
}
