#pragma once

// The built-in demonstration clip: a generated bass line over a drum loop,
// stereo, deterministic (no file, no randomness from outside).

#include <juce_audio_basics/juce_audio_basics.h>

juce::AudioBuffer<float> creerClipDemo (double frequence, double secondes);
