#pragma once

// The module's own VST3 component behind a JUCE-hosted instance, so that a
// test can hand the module a state exactly as a DAW restoring a project does
// (IComponent::setState, over the byte stream of flux_vst3.h), without JUCE's
// host side parsing or re-wrapping the bytes first; and parameter changes
// handed to its IAudioProcessor::process exactly as a host's automation gives them.

#include <juce_audio_processors/juce_audio_processors.h>

#include "flux_vst3.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <map>
#include <vector>

namespace essai
{
// The component as getPlatformSpecificData() gives it to a host; not owned
// (the instance keeps it), null for an instance that is not a VST3.
inline Steinberg::Vst::IComponent* composantVst3 (juce::AudioPluginInstance& instance)
{
    struct Visiteur : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { composant = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* composant = nullptr;
    } visiteur;
    instance.getExtensions (visiteur);
    return visiteur.composant;
}

// The VST3 parameter ID behind a JUCE-hosted parameter (its identifier is the ID in decimal).
inline Steinberg::Vst::ParamID identifiantVst3 (juce::AudioProcessorParameter& parametre)
{
    if (auto* avecId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parametre))
        return (Steinberg::Vst::ParamID) avecId->getParameterID().getLargeIntValue();
    return 0;
}

// Hands these changes to the module's IAudioProcessor::process with no audio
// at all, as a host flushing parameters does.
inline Steinberg::tresult poserChangements (Steinberg::Vst::IComponent& composant, ChangementsParametres& changements)
{
    Steinberg::Vst::IAudioProcessor* processeur = nullptr;
    if (composant.queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processeur) != Steinberg::kResultOk
        || processeur == nullptr)
        return Steinberg::kResultFalse;
    Steinberg::Vst::ProcessData donnees;
    donnees.inputParameterChanges = &changements;
    const auto resultat = processeur->process (donnees);
    processeur->release();
    return resultat;
}

// A JUCE host learns of parameter values only through the edit controller
// (IEditController::setComponentState, then getParamNormalized), which JUCE's
// host side keeps to itself: after a raw setState its cached values are stale.
// What the module really holds can be read back from its own state
// (valeursEtat), or the state restored as a whole project is (poserEtatProjet).

// What the module writes for its state (IComponent::getState), trailer included.
inline std::vector<char> lireEtatBrut (Steinberg::Vst::IComponent& composant)
{
    FluxOctets flux;
    composant.getState (&flux);
    return flux.contenu();
}

// Hands these bytes to the module's IComponent::setState, as a DAW opening a project does.
inline Steinberg::tresult poserEtatBrut (Steinberg::Vst::IComponent& composant, const void* donnees, size_t taille)
{
    FluxOctets flux (donnees, taille);
    return composant.setState (&flux);
}
// The parameters' values in a state the module wrote (identifier → value
// text, as saved); empty when the bytes hold no readable state.
inline std::map<juce::String, juce::String> valeursEtat (const std::vector<char>& octets)
{
    std::map<juce::String, juce::String> valeurs;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (octets.data(), (int) octets.size()))
        for (auto* p : xml->getChildWithTagNameIterator ("PARAM"))
            valeurs[p->getStringAttribute ("id")] = p->getStringAttribute ("value");
    return valeurs;
}

// True when a state the module wrote holds a readable text in which every
// parameter's value reads as a finite number and nothing says "nan" or "inf"
// in any case (JUCE reads both back as such).
inline bool etatFini (const std::vector<char>& octets)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (octets.data(), (int) octets.size());
    if (xml == nullptr)
        return false;
    const auto texte = xml->toString().toLowerCase();
    if (texte.contains ("nan") || texte.contains ("inf"))
        return false;
    for (const auto& [id, valeur] : valeursEtat (octets))
        if (! std::isfinite (valeur.getDoubleValue()))
            return false;
    return true;
}

// Restores these component state bytes as a DAW opening a project does:
// IComponent::setState, then the edit controller's setComponentState with the
// same bytes, after which the host reads every parameter again. JUCE's host
// does exactly that for a VST3 preset, so the bytes go into one as its only
// chunk ("Comp"), behind the header of the instance's own preset (its class
// ID). False when the host or the module turned the preset down.
inline bool poserEtatProjet (juce::AudioPluginInstance& instance, const void* donnees, size_t taille)
{
    // The client lives only for the visit: everything happens inside it.
    struct Visiteur : juce::ExtensionsVisitor
    {
        Visiteur (const void* d, size_t t) : donnees (d), taille (t) {}

        void visitVST3Client (const VST3Client& client) override
        {
            const auto propre = client.getPreset();
            constexpr size_t entete = 48;   // "VST3", version, 32-character class ID, offset of the chunk list
            if (propre.getSize() < entete)
                return;

            juce::MemoryOutputStream preset;
            preset.write (propre.getData(), 40);
            preset.writeInt64 ((juce::int64) (entete + taille));
            preset.write (donnees, taille);
            preset.write ("List", 4);
            preset.writeInt (1);
            preset.write ("Comp", 4);
            preset.writeInt64 ((juce::int64) entete);
            preset.writeInt64 ((juce::int64) taille);
            pose = client.setPreset (preset.getMemoryBlock());
        }

        const void* donnees;
        size_t taille;
        bool pose = false;
    } visiteur (donnees, taille);
    instance.getExtensions (visiteur);
    return visiteur.pose;

}
} // namespace essai
