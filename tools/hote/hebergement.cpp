/*
 * Wraps JUCE's VST3 hosting for the test tools: decrire scans a bundle and charger builds an
 * instance from the first description found, while the other functions drive that instance the way
 * a host would. pomper is the only path for message-thread work, and attendre relies on it.
 * parametre finds a hosted parameter for reglerTexte, and traiter feeds a signal through
 * processBlock in place.
 */
#include "hebergement.h"

namespace hote
{
namespace
{
// What JUCE's VST3 hosting opens: the bundle folder on Linux; on Windows
// (JUCE 7.0.5) the library file itself, Contents/x86_64-win/<name>.vst3.
juce::File fichierAOuvrir (const juce::File& bundle)
{
#if JUCE_WINDOWS
    juce::Array<juce::File> bibliotheques;
    bundle.getChildFile ("Contents/x86_64-win").findChildFiles (bibliotheques, juce::File::findFiles, false, "*.vst3");
    // With zero or several candidate libraries in that folder, the bundle folder itself is
    // returned and JUCE is left to resolve it.
    if (bibliotheques.size() == 1)
        return bibliotheques.getFirst();
#endif
    return bundle;
}
} // namespace

bool decrire (const juce::File& bundle, juce::PluginDescription& description, juce::String& erreur)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, fichierAOuvrir (bundle).getFullPathName());
    if (types.isEmpty())
    {
        erreur = "no VST3 plug-in found in " + bundle.getFullPathName();
        return false;
    }
    // Only the first type found is kept; any further types in the same file are ignored.
    description = *types[0];
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> charger (const juce::File& bundle, double frequence, int tailleBloc,
                                                    juce::String& erreur)
{
    juce::PluginDescription description;
    if (! decrire (bundle, description, erreur))
        return nullptr;
    juce::VST3PluginFormat format;
    return format.createInstanceFromDescription (description, frequence, tailleBloc, erreur);
}

void pomper (int millisecondes)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (millisecondes);
}

juce::AudioProcessorParameter* parametre (juce::AudioPluginInstance& instance, const juce::String& nom)
{
    // Identifiers are tried over every parameter before any title, so a parameter whose title
    // equals another's identifier still loses to the identifier match; titles are compared at up
    // to 64 characters.
    for (auto* p : instance.getParameters())
        if (auto* avecId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (avecId->getParameterID() == nom)
                return p;
    for (auto* p : instance.getParameters())
        if (p->getName (64) == nom)
            return p;
    return nullptr;
}

bool attendre (const std::function<bool()>& condition, int millisecondes, int pas)
{
    const auto fin = juce::Time::getMillisecondCounter() + (juce::uint32) millisecondes;
    // The condition is checked before any pumping, so a condition already true returns at once;
    // the deadline is checked only after the condition fails.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > fin)
            return false;
        pomper (pas);
    }
    return true;
}

bool reglerTexte (juce::AudioPluginInstance& instance, const juce::String& nom, const juce::String& texte)
{
    auto* p = parametre (instance, nom);
    if (p == nullptr)
        return false;
    // The text goes through the parameter's own parsing into a normalised value before it is set.
    p->setValueNotifyingHost (p->getValueForText (texte));
    return true;
}

std::unique_ptr<juce::AudioProcessorEditor> ouvrirEditeur (juce::AudioPluginInstance& instance, juce::Point<int> position)
{
    std::unique_ptr<juce::AudioProcessorEditor> editeur (instance.createEditorIfNeeded());
    if (editeur != nullptr)
    {
        editeur->setTopLeftPosition (position);
        editeur->addToDesktop (0);
        editeur->setVisible (true);
    }
    return editeur;
}

void enregistrerPng (const juce::Image& image, const juce::File& fichier)
{
    fichier.getParentDirectory().createDirectory();
    // The file is deleted first because a JUCE FileOutputStream on an existing file writes after
    // its old contents.
    fichier.deleteFile();
    juce::FileOutputStream flux (fichier);
    juce::PNGImageFormat().writeImageToStream (image, flux);
}

void traiter (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& signal, int tailleBloc, bool contourne)
{
    juce::MidiBuffer midi;
    const int n = signal.getNumSamples();
    for (int debut = 0; debut < n; debut += tailleBloc)
    {
        const int m = std::min (tailleBloc, n - debut);
        // Each block aliases the signal's channels from debut onward, so processing writes
        // straight into signal; with 384000 samples and blocks of 37, 10378 full blocks run and
        // the last block holds 14 samples.
        juce::AudioBuffer<float> bloc (signal.getArrayOfWritePointers(), signal.getNumChannels(), debut, m);
        if (contourne)
            instance.processBlockBypassed (bloc, midi);
        else
            instance.processBlock (bloc, midi);
    }
}
} // namespace hote
