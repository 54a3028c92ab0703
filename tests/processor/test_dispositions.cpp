// The bus layouts the module accepts and refuses, as a host asks for them.
#include "module.h"

#include <velmora_processor.h>

// Goes through the loaded module, so the accepted layouts are the ones a host sees.
TEST (Dispositions, MonoEtStereoSeulement)
{
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);

    using S = juce::AudioChannelSet;
    struct Cas
    {
        S entree, sortie;
        bool accepte;
        const char* nom;
    };
    const Cas cas[] = {
        { S::mono(), S::mono(), true, "mono/mono" },
        { S::stereo(), S::stereo(), true, "stereo/stereo" },
        { S::mono(), S::stereo(), false, "1->2" },
        { S::stereo(), S::mono(), false, "2->1" },
        { S::create5point1(), S::create5point1(), false, "6 channels" },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        juce::AudioProcessor::BusesLayout d;
        d.inputBuses.add (c.entree);
        d.outputBuses.add (c.sortie);
        // The check and the actual change must agree, case by case.
        EXPECT_EQ (instance->checkBusesLayoutSupported (d), c.accepte);
        const bool applique = instance->setBusesLayout (d);
        EXPECT_EQ (applique, c.accepte);
        if (c.accepte)
        {
            // Only an accepted layout is applied, and it must give the requested channel counts on
            // the main buses.
            EXPECT_EQ (instance->getMainBusNumInputChannels(), c.entree.size());
            EXPECT_EQ (instance->getMainBusNumOutputChannels(), c.sortie.size());
        }
    }
}

// A VST3 host may always deactivate a bus (the wrapper then feeds silence), so a
// disabled bus is refused where the processor decides: in its own check.
TEST (Dispositions, LeProcesseurRefuseUnBusDesactive)
{
    // Uses the processor directly, without the module around it.
    VelmoraProcessor processeur;
    using S = juce::AudioChannelSet;
    // With avecBus false, the layout has no buses at all.
    const auto disposition = [] (S entree, S sortie, bool avecBus = true)
    {
        juce::AudioProcessor::BusesLayout d;
        if (avecBus)
        {
            d.inputBuses.add (entree);
            d.outputBuses.add (sortie);
        }
        return d;
    };
    EXPECT_TRUE (processeur.checkBusesLayoutSupported (disposition (S::mono(), S::mono())));
    EXPECT_TRUE (processeur.checkBusesLayoutSupported (disposition (S::stereo(), S::stereo())));
    // isBusesLayoutSupported is called directly because JUCE's checkBusesLayoutSupported would
    // already refuse a bus-count mismatch. This way the processor's own test of disabled or
    // missing buses is exercised.
    EXPECT_FALSE (processeur.isBusesLayoutSupported (disposition (S::disabled(), S::disabled())));
    EXPECT_FALSE (processeur.isBusesLayoutSupported (disposition (S::stereo(), S::disabled())));
    EXPECT_FALSE (processeur.isBusesLayoutSupported (disposition ({}, {}, false)));
    // Two discrete channels are not the stereo set, so they are refused even though the count is
    // right.
    EXPECT_FALSE (processeur.isBusesLayoutSupported (disposition (S::discreteChannels (2), S::discreteChannels (2))));
}
