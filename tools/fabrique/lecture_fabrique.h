#pragma once

// Reads a VST3 module's factory the way a host does, straight through the SDK's
// interfaces (no JUCE): dlopen, ModuleEntry, GetPluginFactory, the factory
// information and every class in its three forms (plain, extended, Unicode).
// Texts are returned as the module wrote them, byte for byte (UTF-16 texts as
// UTF-8), so that the identity can be checked exactly.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fabrique
{
struct InfosClasse
{
    std::array<uint8_t, 16> identifiant {};
    int32_t cardinalite = 0;
    std::string categorie;
    std::string nom;
    // From the extended and the Unicode class information.
    bool etendue = false;
    uint32_t drapeaux = 0;
    std::string sousCategories, vendeur, version, versionSdk;
    bool unicode = false;
    std::string nomUnicode, vendeurUnicode, versionUnicode, versionSdkUnicode, sousCategoriesUnicode;
};

struct InfosModule
{
    std::string erreur; // empty when the module was read
    bool exporteModuleEntry = false, exporteModuleExit = false;
    std::string vendeur, url, email;
    int32_t drapeauxFabrique = 0;
    std::vector<InfosClasse> classes;
};

// Loads the shared library of a bundle (…/Contents/x86_64-linux/Name.so) or a
// bundle folder, reads everything and unloads it again.
InfosModule lireFabrique (const std::string& chemin);

std::string enTexte (const std::array<uint8_t, 16>& identifiant);
} // namespace fabrique
