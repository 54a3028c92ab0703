// Test main: JUCE's message thread is this thread, as in a host.
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The module reads the network's base port once, at its first use: give
    // each test process its own six loopback ports so that parallel runs, and
    // a leader that may be running on this computer, never meet.
    const int base = 20000 + (int) (getpid() % 2000) * 8;
    setenv ("DOVRANE_PORT_ESSAI", std::to_string (base).c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
