// Test main of the Windows module's tests: JUCE's message thread is this
// thread, as in a host; the network's base port is set in the process's
// environment with the system's own call before the module reads it.
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <windows.h>

namespace
{
// Six free loopback ports below the ephemeral range, spread by process id, so
// that parallel test processes (and a leader running on this computer) never meet.
void choisirPortsEssai()
{
    const int creneaux = 1400;
    int creneau = (int) ((::GetCurrentProcessId() * 7919u + 3000u) % (unsigned) creneaux);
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
            ::SetEnvironmentVariableW (L"DOVRANE_PORT_ESSAI", juce::String (candidat).toWideCharPointer());
            return;
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    choisirPortsEssai();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
