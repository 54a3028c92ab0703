// The demonstration run of the main job.
#include "hebergement.h"

#include <cstdio>

int lancerDemo (const juce::File& bundle, const juce::File& dossier)
{
    juce::ignoreUnused (bundle, dossier);
    std::fprintf (stderr, "the demonstration needs the engine\n");
    return 1;
}
