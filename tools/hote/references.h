#pragma once

// What the Windows tests compare the Windows module with, as the Linux module
// makes it (velmora_hote references): the input clip, the renders of the six
// demonstration settings at three block sizes, a saved state and the
// automatic setting's choices for two track names. The same functions make
// the Windows side, so that both run the same steps in the same order.

#include <juce_audio_processors/juce_audio_processors.h>

#include "reglages_demo.h"

namespace hote
{
constexpr double frequenceReferences = 48000.0;

/** Block sizes of the renders: the demonstration's, an odd one, one that is
    not a power of two. */
constexpr int taillesBlocReferences[] = { 512, 37, 1000 };

/** The render of `clip` with that setting: defaults, the setting, a new
    prepareToPlay at that block size, then the clip in blocks of that size. */
juce::AudioBuffer<float> rendre (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& clip,
                                 const Reglages& reglages, int tailleBloc);

/** The file name of a render in the references' folder: "<setting>_<block>.wav". */
juce::String nomRendu (const Reglages& reglages, int tailleBloc);

/** The state the host saves for the module (JUCE's VST3 host block: the
    component's and the controller's states), after the module held it for
    one message-loop pass. */
juce::MemoryBlock lireEtat (juce::AudioPluginInstance& instance);

/** The automatic setting's choices for these track names on this clip, as
    JSON: per track its message, the parameters' texts and the bits of their
    normalised values. */
juce::var choixAuto (const juce::AudioBuffer<float>& clip, const juce::StringArray& pistes);

/** What a host reads of the module, as JSON: its description, buses, MIDI,
    tail, editor, the latency before and after prepareToPlay at 44.1, 48, 96
    and 192 kHz, and every parameter's title, unit, steps and texts at five
    positions. Leaves the instance prepared at 48 kHz. */
juce::var decrireIdentite (juce::AudioPluginInstance& instance);

/** Writes entree.wav, the renders, identite.json, etat.bin (with etat.txt,
    the parameters as the host shows them) and auto.json into the folder; 0 on
    success. */
int ecrireReferences (const juce::File& bundle, const juce::File& dossier);
} // namespace hote
