// velmora_hote etat <bundle> <written> [loaded]: the state the host saves for
// the module, after the state setting or after the module loaded a state file
// (one the other platform's module wrote, say). Prints the parameters.
#include "hebergement.h"
#include "references.h"

#include <cstdio>

int lancerEtat (const juce::File& bundle, const juce::File& ecrit, const juce::File* charge)
{
    juce::String erreur;
    auto instance = hote::charger (bundle, hote::frequenceReferences, 512, erreur);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s\n", erreur.toRawUTF8());
        return 1;
    }
    instance->prepareToPlay (hote::frequenceReferences, 512);
    if (charge != nullptr)
    {
        juce::MemoryBlock octets;
        if (! charge->loadFileAsData (octets))
        {
            std::fprintf (stderr, "cannot read %s\n", charge->getFullPathName().toRawUTF8());
            return 1;
        }
        instance->setStateInformation (octets.getData(), (int) octets.getSize());
    }
    else
    {
        hote::appliquer (*instance, hote::reglagesEtat());
    }
    const auto etat = hote::lireEtat (*instance);
    std::printf ("%s\n", hote::decrireParametres (*instance).toRawUTF8());
    instance->releaseResources();
    if (! ecrit.replaceWithData (etat.getData(), etat.getSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", ecrit.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
