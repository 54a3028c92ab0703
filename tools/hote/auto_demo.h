#pragma once

// The automatic setting run on a clip as the plug-in runs it: the host's track
// name, the audio in blocks, the 100 ms timer on the message thread. It runs
// on an in-process processor (the same sources as the module): the Auto button
// that starts it cannot be pressed through VST3.

#include <velmora_processor.h>

#include <functional>
#include <utility>
#include <vector>

namespace hote
{
struct ResultatAuto
{
    juce::String message;
    std::vector<std::pair<juce::String, float>> valeursNormalisees; // in the host's parameter order
    juce::String texte;                                              // "Style Tube, Drive 53.0, …"
};

/** Listens to the clip at 48 kHz in 512-sample blocks with that track name,
    waits (60 s at most) for the result, and reads the eight parameters.
    `apres` runs with the processor once the result is applied. */
ResultatAuto lancerAuto (const juce::AudioBuffer<float>& clip, const juce::String& piste,
                         const std::function<void (VelmoraProcessor&)>& apres = {});
} // namespace hote
