#pragma once

// What an analysis hands back to the Auto: the settings to apply, in order,
// the summary to show after success, or the reason it refused. Plain C++ so
// that the decision, which runs without JUCE, can build it; texts are UTF-8.

#include <string>
#include <vector>

namespace dovrane::autoreglage {

// One parameter setting. The value is PLAIN, in the parameter's own units
// (percent, Hz, dB, style index, 0 or 1 for a switch); whoever applies it
// clamps it to the parameter's range, snaps it and normalises it.
struct Reglage
{
    std::string id;
    float valeur = 0.0f;
};

// A non-empty error text means nothing is applied; the list is then empty.
struct Resultat
{
    std::vector<Reglage> reglages;
    std::string resume;
    std::string erreur;
};

} // namespace dovrane::autoreglage
