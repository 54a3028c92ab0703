// The shared JUCE library links and is the version the build was written for.
#include <juce_core/juce_core.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

TEST(Fondation, JuceEstLaVersionAttendue)
{
    EXPECT_EQ(JUCE_MAJOR_VERSION, 7);
    EXPECT_EQ(JUCE_MINOR_VERSION, 0);
    EXPECT_TRUE(juce::SystemStats::getJUCEVersion().startsWith("JUCE v7.0"));
}

TEST(Fondation, HebergementVst3Disponible)
{
    juce::VST3PluginFormat format;
    EXPECT_EQ(format.getName(), "VST3");
}
