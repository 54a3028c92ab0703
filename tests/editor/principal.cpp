// Test main: JUCE's message thread is this thread, as in a host. The network
// member of every processor gets test ports of its own.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <theme.h>

#include "../commun/ports_essai.h"
#include "../commun/sans_affichage.h"

const Palette* paletteAuDemarrage = nullptr;

int main (int argc, char** argv)
{
    paletteAuDemarrage = paletteActive;
    ::testing::InitGoogleTest (&argc, argv);
    sansAffichage();
    choisirPortsEssai (700);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
