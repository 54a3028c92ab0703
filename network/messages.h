#pragma once

// Building, encoding and decoding the network's messages. A message is a JSON
// object whose first key "type" names it; keys keep their insertion order.
// None of these functions keeps state: any thread may call them.

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace dovrane::reseau
{

using PaireJson = std::pair<const char*, juce::var>;

/** A new object with each pair set in list order; a key given twice keeps its
    first position and takes the later value. */
juce::var objetJson (std::initializer_list<PaireJson> paires);

/** The payload of a frame: the single-line JSON text in UTF-8, no terminating zero. */
juce::MemoryBlock encoderMessage (const juce::var& message);

/** A received payload back as a value; void when it is not JSON. */
juce::var decoderMessage (const juce::MemoryBlock& bloc);

/** The "type" of a message as text; "" for a void value, a non-object or a missing key. */
juce::String typeMessage (const juce::var& message);

} // namespace dovrane::reseau
