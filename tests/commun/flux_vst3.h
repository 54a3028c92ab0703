#pragma once

// Two host-side objects of the VST3 SDK's interfaces, without JUCE, shared by
// the tests that host the module through JUCE and by the host written against
// the SDK alone: a stream over bytes (a host's project file) and the parameter
// changes of one process call (a host's automation).

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace essai
{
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
// them over: per parameter, points of normalised values, at offset 0 or at the
// sample offsets given. Lives on the caller's stack, as FluxOctets does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ChangementsParametres : public Steinberg::Vst::IParameterChanges
{
public:
    class File : public Steinberg::Vst::IParamValueQueue
    {
    public:
        File (Steinberg::Vst::ParamID id, std::vector<double> points) : identifiant (id)
        {
            for (double v : points)
                valeurs.emplace_back (0, v);
        }
        File (Steinberg::Vst::ParamID id, std::vector<std::pair<Steinberg::int32, double>> points)
            : identifiant (id), valeurs (std::move (points)) {}
        virtual ~File() = default;

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return identifiant; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) valeurs.size(); }

        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& decalage,
                                                Steinberg::Vst::ParamValue& valeur) override
        {
            if (index < 0 || index >= getPointCount())
                return Steinberg::kResultFalse;
            decalage = valeurs[(size_t) index].first;
            valeur = valeurs[(size_t) index].second;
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
        std::vector<std::pair<Steinberg::int32, double>> valeurs;
    };

    virtual ~ChangementsParametres() = default;

    void ajouter (Steinberg::Vst::ParamID id, std::vector<double> points) { files.emplace_back (id, std::move (points)); }
    // Points at sample offsets, in the order of their offsets.
    void ajouterAuxDecalages (Steinberg::Vst::ParamID id, std::vector<std::pair<Steinberg::int32, double>> points)
    {
        files.emplace_back (id, std::move (points));
    }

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
} // namespace essai
