#pragma once

// The module's own VST3 component behind a JUCE-hosted instance, and a stream
// over bytes, so that a test can hand the module a state exactly as a DAW
// restoring a project does (IComponent::setState), without JUCE's host side
// parsing or re-wrapping the bytes first; and parameter changes handed to its
// IAudioProcessor::process exactly as a host's automation gives them.

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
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

// A seekable stream over a byte vector, read and written as a host's project
// file would be. Lives on the caller's stack: reference counting is a no-op.
// (The SDK's interfaces have no virtual destructor by design: COM-style release.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FluxOctets : public Steinberg::IBStream
{
public:
    FluxOctets() = default;
    explicit FluxOctets (std::vector<char> depart) : octets (std::move (depart)) {}
    FluxOctets (const void* donnees, size_t taille)
        : octets (static_cast<const char*> (donnees), static_cast<const char*> (donnees) + taille) {}

    virtual ~FluxOctets() = default;

    const std::vector<char>& contenu() const { return octets; }

    Steinberg::tresult PLUGIN_API read (void* tampon, Steinberg::int32 nombre, Steinberg::int32* lus) override
    {
        const auto n = (size_t) std::max<Steinberg::int64> (0, std::min<Steinberg::int64> (nombre, (Steinberg::int64) octets.size() - position));
        if (n > 0)
            std::memcpy (tampon, octets.data() + position, n);
        position += (Steinberg::int64) n;
        if (lus != nullptr)
            *lus = (Steinberg::int32) n;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* tampon, Steinberg::int32 nombre, Steinberg::int32* ecrits) override
    {
        if (nombre < 0)
            return Steinberg::kInvalidArgument;
        const auto fin = (size_t) position + (size_t) nombre;
        if (fin > octets.size())
            octets.resize (fin);
        std::memcpy (octets.data() + position, tampon, (size_t) nombre);
        position = (Steinberg::int64) fin;
        if (ecrits != nullptr)
            *ecrits = nombre;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* resultat) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (Steinberg::int64) octets.size();
        const auto cible = base + pos;
        if (cible < 0)
            return Steinberg::kInvalidArgument;
        position = cible;
        if (resultat != nullptr)
            *resultat = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;
        *pos = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID demande, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (demande, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual (demande, Steinberg::FUnknown::iid))
        {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<char> octets;
    Steinberg::int64 position = 0;
};
#pragma GCC diagnostic pop

// The parameter changes of one process call, as a host's automation hands
// them over: per parameter, points of normalised values at offset 0. Lives on
// the caller's stack, as FluxOctets does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ChangementsParametres : public Steinberg::Vst::IParameterChanges
{
public:
    class File : public Steinberg::Vst::IParamValueQueue
    {
    public:
        File (Steinberg::Vst::ParamID id, std::vector<double> points) : identifiant (id), valeurs (std::move (points)) {}
        virtual ~File() = default;

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return identifiant; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) valeurs.size(); }

        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& decalage,
                                                Steinberg::Vst::ParamValue& valeur) override
        {
            if (index < 0 || index >= getPointCount())
                return Steinberg::kResultFalse;
            decalage = 0;
            valeur = valeurs[(size_t) index];
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        Steinberg::Vst::ParamID identifiant;
        std::vector<double> valeurs;
    };

    virtual ~ChangementsParametres() = default;

    void ajouter (Steinberg::Vst::ParamID id, std::vector<double> points) { files.emplace_back (id, std::move (points)); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) files.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &files[(size_t) index] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32& index) override
    {
        index = -1;
        return nullptr;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<File> files;
};
#pragma GCC diagnostic pop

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
