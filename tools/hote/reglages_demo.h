#pragma once

// The settings the test host renders, shared by the demonstration, the
// references the Windows tests compare with, and those tests: the same names,
// the same values, set the same way, on either platform.

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace hote
{
struct Reglages
{
    const char* nom;
    std::vector<std::pair<const char*, const char*>> valeurs; // parameter title, value text
};

/** The demonstration's six settings: the defaults, then one per style family. */
const std::vector<Reglages>& reglagesDemo();

/** A setting that moves all eight parameters away from their defaults, for
    the states that travel between the platforms. */
const Reglages& reglagesEtat();

/** Every parameter but the bypass back to its default, then the setting's
    values through the parameters' own text conversion; false when a title is
    unknown. */
bool appliquer (juce::AudioPluginInstance& instance, const Reglages& reglages);

/** "Style Warm, Drive 25.0, …": the eight parameters as the host shows them. */
juce::String decrireParametres (juce::AudioPluginInstance& instance);
} // namespace hote
