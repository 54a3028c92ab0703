#pragma once

// WAV files of a render: 32-bit float samples keep its exact bits, for the
// comparisons between the platforms (the demonstration's 24-bit files round).

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace hote
{
/** Writes the signal as a WAV file with the given sample size (32: float). */
bool ecrireWav (const juce::File& fichier, const juce::AudioBuffer<float>& signal, double frequence, int bits);

inline bool ecrireWavFlottant (const juce::File& fichier, const juce::AudioBuffer<float>& signal, double frequence)
{
    return ecrireWav (fichier, signal, frequence, 32);
}

/** The samples, or an empty buffer when the file is not a float WAV. */
juce::AudioBuffer<float> lireWavFlottant (const juce::File& fichier);
} // namespace hote
