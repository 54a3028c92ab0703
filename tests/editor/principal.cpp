// Test main: JUCE's message thread is this thread, as in a host. The network
// member of every processor gets test ports of its own (see tests/processor).
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <theme.h>

#include <cstdlib>
#include <unistd.h>

const Palette* paletteAuDemarrage = nullptr;

namespace
{
void choisirPortsEssai()
{
    const int creneaux = 1400;
    int creneau = (int) ((getpid() + 700) % creneaux);
    for (int essai = 0; essai < creneaux; ++essai, creneau = (creneau + 1) % creneaux)
    {
        const int candidat = 20000 + creneau * 8;
        bool libres = true;
        for (int i = 0; i < 6 && libres; ++i)
        {
            juce::StreamingSocket sonde;
            libres = sonde.createListener (candidat + i, "127.0.0.1");
        }
        if (libres)
        {
            setenv ("DOVRANE_PORT_ESSAI", juce::String (candidat).toRawUTF8(), 1);
            return;
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    paletteAuDemarrage = paletteActive;
    ::testing::InitGoogleTest (&argc, argv);
    choisirPortsEssai();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
