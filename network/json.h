#pragma once

// JSON text of the network's payloads. JUCE 7's own writer escapes every
// character outside ASCII as \uXXXX and writes \a, which is not JSON; the
// payload must carry such characters as their UTF-8 bytes, so the writer is
// ours. Reading goes through juce::JSON behind a few checks that keep hostile
// input away from its recursive parser.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace dovrane::reseau
{

/** Single-line JSON: a colon and a space after each key, a comma and a space
    between items, numbers with at most 15 decimal places (JUCE's digits),
    non-finite numbers as null, characters outside ASCII as their UTF-8 bytes
    and control characters escaped as JSON requires. */
juce::String ecrireJson (const juce::var& valeur);

/** The deepest nesting a payload may have; real messages go three levels deep. */
constexpr int profondeurJsonMax = 64;

/** The most object keys a payload may hold, all objects together; the largest
    real message, a hello with eight parameter entries, has 56. */
constexpr int clesJsonMax = 4096;

/** Parses UTF-8 bytes as a JSON object or array. Void when the bytes are not
    valid UTF-8, contain a zero byte, nest deeper than profondeurJsonMax, hold
    more than clesJsonMax keys, hold a number that JUCE's reader would misread
    (integer digits beyond the int64 range, an exponent of more than nine
    significant digits, a minus sign not followed by a digit) or are not JSON. */
juce::var lireJson (const void* octets, std::size_t taille);

} // namespace dovrane::reseau
