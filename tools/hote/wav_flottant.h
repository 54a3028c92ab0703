#pragma once

// WAV files of 32-bit float samples: the exact bits of a render, for the
// comparisons between the platforms (the demonstration's 24-bit files round).

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace hote
{
bool ecrireWavFlottant (const juce::File& fichier, const juce::AudioBuffer<float>& signal, double frequence);

/** The samples, or an empty buffer when the file is not a float WAV. */
juce::AudioBuffer<float> lireWavFlottant (const juce::File& fichier);
} // namespace hote
