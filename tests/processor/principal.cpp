// Test main: JUCE's message thread is this thread, as in a host.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include "../commun/ports_essai.h"
#include "../commun/sans_affichage.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    sansAffichage();
    choisirPortsEssai();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
