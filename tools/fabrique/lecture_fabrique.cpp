/*
 * Loads a VST3 module with dlopen and records its factory's description in an InfosModule: vendor
 * details, then per class the basic info, plus the extended and Unicode info when the factory
 * answers those interfaces. The path may be a bundle directory or the shared library itself.
 * Failures go into infos.erreur rather than stopping the caller. ModuleEntry, when exported, runs
 * before GetPluginFactory, and the library is closed on every path after a successful dlopen.
 */
#include "lecture_fabrique.h"
#include "texte_utf16.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

using namespace Steinberg;

namespace fabrique
{
namespace
{
std::string texte8 (const char8* t, size_t taille)
{
    // The SDK's fixed-size fields may lack a terminator, so the length is bounded by the field
    // size.
    return std::string (t, strnlen (t, taille));
}

// "/x/Velmora.vst3/" gives "/x/Velmora.vst3/Contents/x86_64-linux/Velmora.so"; a path that is not
// a directory is returned unchanged.
std::string cheminBibliotheque (const std::string& chemin)
{
    struct stat s {};
    if (stat (chemin.c_str(), &s) == 0 && S_ISDIR (s.st_mode))
    {
        // A bundle: Name.vst3/Contents/x86_64-linux/Name.so
        std::string dossier = chemin;
        while (! dossier.empty() && dossier.back() == '/')
            dossier.pop_back();
        const auto barre = dossier.find_last_of ('/');
        std::string nom = dossier.substr (barre == std::string::npos ? 0 : barre + 1);
        // Removed only when something precedes it, so a directory named just ".vst3" keeps the
        // suffix.
        if (nom.size() > 5 && nom.compare (nom.size() - 5, 5, ".vst3") == 0)
            nom.resize (nom.size() - 5);
        return dossier + "/Contents/x86_64-linux/" + nom + ".so";
    }
    return chemin;
}

// The interface identifiers, spelt out here rather than taken from the SDK's
// coreiids.cpp: a host that also links JUCE's VST3 hosting already has those
// definitions, and two copies would clash at link time.
const TUID idFabrique2 = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
const TUID idFabrique3 = INLINE_UID (0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

template <typename Interface>
Interface* demander (FUnknown* objet, const TUID id)
{
    void* resultat = nullptr;
    // On success the interface holds a reference that the caller must release.
    if (objet->queryInterface (id, &resultat) == kResultOk)
        return static_cast<Interface*> (resultat);
    return nullptr;
}
} // namespace

// 16 bytes become 32 uppercase hex digits, in array order.
std::string enTexte (const std::array<uint8_t, 16>& identifiant)
{
    std::string t;
    char octet[3];
    for (auto b : identifiant)
    {
        std::snprintf (octet, sizeof (octet), "%02X", b);
        t += octet;
    }
    return t;
}

InfosModule lireFabrique (const std::string& chemin)
{
    InfosModule infos;
    const auto bibliotheque = cheminBibliotheque (chemin);
    // RTLD_NOW makes unresolved symbols fail here, not at a later call; RTLD_LOCAL keeps the
    // module's symbols out of later lookups.
    void* module = dlopen (bibliotheque.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        infos.erreur = std::string ("dlopen: ") + dlerror();
        return infos;
    }

    using Entree = bool (*) (void*);
    using Sortie = bool (*)();
    using Fabrique = IPluginFactory* (PLUGIN_API*) ();
    auto entree = reinterpret_cast<Entree> (dlsym (module, "ModuleEntry"));
    auto sortie = reinterpret_cast<Sortie> (dlsym (module, "ModuleExit"));
    auto fabrique = reinterpret_cast<Fabrique> (dlsym (module, "GetPluginFactory"));
    infos.exporteModuleEntry = entree != nullptr;
    infos.exporteModuleExit = sortie != nullptr;

    // A missing ModuleEntry is tolerated, but one that fails stops the factory from being asked.
    if (fabrique == nullptr)
        infos.erreur = "GetPluginFactory is not exported";
    else if (entree != nullptr && ! entree (module))
        infos.erreur = "ModuleEntry failed";
    else if (auto* f = fabrique(); f == nullptr)
        infos.erreur = "GetPluginFactory returned null";
    else
    {
        PFactoryInfo fi {};
        // Factory info is optional; on failure those fields stay empty.
        if (f->getFactoryInfo (&fi) == kResultOk)
        {
            infos.vendeur = texte8 (fi.vendor, sizeof (fi.vendor));
            infos.url = texte8 (fi.url, sizeof (fi.url));
            infos.email = texte8 (fi.email, sizeof (fi.email));
            infos.drapeauxFabrique = fi.flags;
        }

        auto* f2 = demander<IPluginFactory2> (f, idFabrique2);
        auto* f3 = demander<IPluginFactory3> (f, idFabrique3);

        for (int32 i = 0; i < f->countClasses(); ++i)
        {
            InfosClasse c;
            PClassInfo ci {};
            if (f->getClassInfo (i, &ci) == kResultOk)
            {
                // A class is recorded even when getClassInfo fails, with empty fields, so entries
                // keep their factory index.
                std::memcpy (c.identifiant.data(), ci.cid, 16);
                c.cardinalite = ci.cardinality;
                c.categorie = texte8 (ci.category, sizeof (ci.category));
                c.nom = texte8 (ci.name, sizeof (ci.name));
            }
            PClassInfo2 c2 {};
            if (f2 != nullptr && f2->getClassInfo2 (i, &c2) == kResultOk)
            {
                c.etendue = true;
                c.drapeaux = c2.classFlags;
                c.sousCategories = texte8 (c2.subCategories, sizeof (c2.subCategories));
                c.vendeur = texte8 (c2.vendor, sizeof (c2.vendor));
                c.version = texte8 (c2.version, sizeof (c2.version));
                c.versionSdk = texte8 (c2.sdkVersion, sizeof (c2.sdkVersion));
            }
            PClassInfoW cw {};
            if (f3 != nullptr && f3->getClassInfoUnicode (i, &cw) == kResultOk)
            {
                c.unicode = true;
                // The Unicode names are UTF-16, bounded by the SDK's field sizes; subCategories
                // below stay 8-bit.
                c.nomUnicode = versUtf8 (cw.name, PClassInfo::kNameSize);
                c.vendeurUnicode = versUtf8 (cw.vendor, PClassInfo2::kVendorSize);
                c.versionUnicode = versUtf8 (cw.version, PClassInfo2::kVersionSize);
                c.versionSdkUnicode = versUtf8 (cw.sdkVersion, PClassInfo2::kVersionSize);
                c.sousCategoriesUnicode = texte8 (cw.subCategories, sizeof (cw.subCategories));
            }
            infos.classes.push_back (c);
        }

        // Released in reverse order of acquisition, the base factory last.
        if (f3 != nullptr)
            f3->release();
        if (f2 != nullptr)
            f2->release();
        f->release();
    }

    // ModuleExit runs only when ModuleEntry was exported and no error was recorded.
    if (sortie != nullptr && infos.exporteModuleEntry && infos.erreur.empty())
        sortie();
    dlclose (module);
    return infos;
}
} // namespace fabrique
