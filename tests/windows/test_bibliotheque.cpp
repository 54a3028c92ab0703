// The module as Windows sees it, read from the built DLL itself: its PE
// headers and tables as the loader maps them, its version resource through
// the system's version API, its manifest as a resource.
#include "module_windows.h"

#include <windows.h>

#include <set>

namespace
{
// Rebuilt on each call from the bundle path, so every test names the same Contents/x86_64-win
// file.
std::wstring chemin() { return bibliothequeWindows().getFullPathName().toWideCharPointer(); }

// A view of a module as the loader has mapped it, where each table's relative virtual address is
// simply an offset from the base.
struct Image
{
    const BYTE* base;
    // Read with the 64-bit layout; the first test checks that the machine really is AMD64.
    const IMAGE_NT_HEADERS64* entetes;

    // Turns a relative virtual address into a pointer inside the mapping, usable only until
    // FreeLibrary.
    template <typename T>
    const T* a (DWORD rva) const { return reinterpret_cast<const T*> (base + rva); }

    // Takes an IMAGE_DIRECTORY_ENTRY_* index; a VirtualAddress of 0 means the image has no such
    // table.
    const IMAGE_DATA_DIRECTORY& repertoire (int i) const { return entetes->OptionalHeader.DataDirectory[i]; }
};

// An HMODULE is the image's base address, and the DOS header's e_lfanew gives the offset from
// there to the NT headers.
Image lireImage (HMODULE module)
{
    const auto* base = reinterpret_cast<const BYTE*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    return { base, reinterpret_cast<const IMAGE_NT_HEADERS64*> (base + dos->e_lfanew) };
}

// The libraries every Windows since 7 has in its system folder.
const std::set<std::string> bibliothequesSysteme = {
    "ADVAPI32.DLL", "COMDLG32.DLL", "DXGI.DLL", "GDI32.DLL", "IMM32.DLL", "KERNEL32.DLL", "MSVCRT.DLL",
    "OLE32.DLL", "OLEAUT32.DLL", "SHELL32.DLL", "SHLWAPI.DLL", "USER32.DLL", "VERSION.DLL", "WININET.DLL",
    "WINMM.DLL", "WS2_32.DLL", "WSOCK32.DLL",
};

// A value of the version resource's string table, with its length as stored.
std::wstring texteVersion (const std::vector<BYTE>& bloc, const wchar_t* nom)
{
    // 0409 with 04E4 is US English in code page 1252, the single translation that
    // RessourceDeVersion requires.
    const auto requete = std::wstring (L"\\StringFileInfo\\040904E4\\") + nom;
    void* valeur = nullptr;
    UINT longueur = 0;
    // A missing key yields a readable "(absent)" in the failure message rather than an empty or
    // invalid pointer.
    if (! ::VerQueryValueW (bloc.data(), requete.c_str(), &valeur, &longueur) || valeur == nullptr)
        return L"(absent)";
    // The length counts the terminating NUL; any other NUL would be part of the value.
    std::wstring texte (static_cast<const wchar_t*> (valeur), longueur);
    // For example, "Dovrane" stored with its terminator comes back with length 8 and is trimmed to
    // 7; a value stored without a terminator keeps every character.
    if (! texte.empty() && texte.back() == L'\0')
        texte.pop_back();
    return texte;
}
} // namespace

TEST (Bibliotheque, DllWindows64BitsAvecLesTroisPointsDEntree)
{
    // A full load resolves the imports and runs the DLL's entry point, so a missing dependency
    // already fails here.
    HMODULE module = ::LoadLibraryW (chemin().c_str());
    ASSERT_NE (module, nullptr) << "error " << ::GetLastError();
    const auto image = lireImage (module);
    EXPECT_EQ (image.entetes->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_NE (image.entetes->FileHeader.Characteristics & IMAGE_FILE_DLL, 0);

    // The names are read from the export table itself, so an extra export fails the set
    // comparison, which GetProcAddress alone could not show.
    const auto& exportations = image.repertoire (IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE (exportations.VirtualAddress, 0u);
    const auto* table = image.a<IMAGE_EXPORT_DIRECTORY> (exportations.VirtualAddress);
    const auto* noms = image.a<DWORD> (table->AddressOfNames);
    std::set<std::string> exportes;
    for (DWORD i = 0; i < table->NumberOfNames; ++i)
        exportes.insert (image.a<char> (noms[i]));
    EXPECT_EQ (exportes, (std::set<std::string> { "ExitDll", "GetPluginFactory", "InitDll" }));
    for (const char* nom : { "GetPluginFactory", "InitDll", "ExitDll" })
        EXPECT_NE ((void*) ::GetProcAddress (module, nom), nullptr) << nom;

    // JUCE's InitDll and ExitDll only say yes.
    using Appel = bool (*)();
    // Both are called before FreeLibrary, in the order a host uses: InitDll after loading, ExitDll
    // before unloading.
    EXPECT_TRUE (reinterpret_cast<Appel> ((void*) ::GetProcAddress (module, "InitDll")) ());
    EXPECT_TRUE (reinterpret_cast<Appel> ((void*) ::GetProcAddress (module, "ExitDll")) ());
    ::FreeLibrary (module);
}

TEST (Bibliotheque, ImporteSeulementDesBibliothequesDuSysteme)
{
    // Loaded without its imports resolved: the table as the file has it.
    HMODULE module = ::LoadLibraryExW (chemin().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE (module, nullptr) << "error " << ::GetLastError();
    const auto image = lireImage (module);
    std::set<std::string> importees;
    const auto& importations = image.repertoire (IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE (importations.VirtualAddress, 0u);
    // The descriptor array ends with an entry whose Name is 0. Names are uppercased because their
    // case varies between linkers, and the system set is written in capitals.
    for (const auto* d = image.a<IMAGE_IMPORT_DESCRIPTOR> (importations.VirtualAddress); d->Name != 0; ++d)
        importees.insert (juce::String (image.a<char> (d->Name)).toUpperCase().toStdString());
    // Delay-loaded libraries are not in the import table, so a non-empty delay table would slip
    // past the check below.
    EXPECT_EQ (image.repertoire (IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).VirtualAddress, 0u) << "no delayed imports";
    ::FreeLibrary (module);

    // Without this, an empty set would pass the loop without checking anything.
    ASSERT_FALSE (importees.empty());
    for (const auto& nom : importees)
    {
        // MinGW's runtime DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) are
        // on no Windows machine: the runtime is linked in.
        EXPECT_NE (nom.rfind ("LIB", 0), 0u) << nom;
        EXPECT_EQ (bibliothequesSysteme.count (nom), 1u) << nom << " is not a system library";
    }
}

TEST (Bibliotheque, RessourceDeVersion)
{
    DWORD poignee = 0;
    // A size of 0 means there is no version resource or the call failed; poignee is not used
    // afterwards.
    const DWORD taille = ::GetFileVersionInfoSizeW (chemin().c_str(), &poignee);
    ASSERT_GT (taille, 0u) << "no version resource, error " << ::GetLastError();
    std::vector<BYTE> bloc (taille);
    ASSERT_TRUE (::GetFileVersionInfoW (chemin().c_str(), 0, taille, bloc.data()));

    VS_FIXEDFILEINFO* fixe = nullptr;
    UINT longueur = 0;
    // The root query "\\" returns the fixed-size block, which holds numbers rather than strings.
    ASSERT_TRUE (::VerQueryValueW (bloc.data(), L"\\", reinterpret_cast<void**> (&fixe), &longueur));
    ASSERT_EQ (longueur, sizeof (VS_FIXEDFILEINFO));
    EXPECT_EQ (fixe->dwSignature, 0xFEEF04BDu);
    // The high word is the major version and the low word the minor; the LS half holds build and
    // revision, so 0x00010000 with 0 reads 1.0.0.0.
    EXPECT_EQ (fixe->dwFileVersionMS, 0x00010000u); // 1.0
    EXPECT_EQ (fixe->dwFileVersionLS, 0x00000000u); // .0.0
    EXPECT_EQ (fixe->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ (fixe->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ (fixe->dwFileType, (DWORD) VFT_DLL);

    WORD* traductions = nullptr;
    ASSERT_TRUE (::VerQueryValueW (bloc.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&traductions), &longueur));
    // Each entry is two WORDs, language then code page, so 4 bytes is exactly one entry.
    ASSERT_EQ (longueur, 4u) << "one translation entry";
    EXPECT_EQ (traductions[0], 0x0409);
    EXPECT_EQ (traductions[1], 0x04E4);

    const std::pair<const wchar_t*, const wchar_t*> textes[] = {
        { L"CompanyName", L"Dovrane" }, { L"FileDescription", L"Velmora" }, { L"FileVersion", L"1.0.0" },
        { L"ProductName", L"Velmora" }, { L"ProductVersion", L"1.0.0" },
    };
    // Compared as stored, NULs included: "Dovrane\0" would be a value of eight characters.
    for (const auto& [nom, attendu] : textes)
        EXPECT_EQ (texteVersion (bloc, nom), std::wstring (attendu)) << juce::String (nom);
}

TEST (Bibliotheque, ManifesteEnRessource)
{
    HMODULE module = ::LoadLibraryExW (chemin().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE (module, nullptr);
    // Where the loader looks for a DLL's manifest: type RT_MANIFEST (24), identifier 2.
    HRSRC ressource = ::FindResourceW (module, MAKEINTRESOURCEW (2), MAKEINTRESOURCEW (24));
    ASSERT_NE (ressource, nullptr) << "no manifest resource 2";
    const auto taille = ::SizeofResource (module, ressource);
    // The resource is not NUL-terminated, so the decoding below uses SizeofResource. The text is
    // copied into texte before FreeLibrary releases the mapping.
    const auto* octets = static_cast<const char*> (::LockResource (::LoadResource (module, ressource)));
    ASSERT_NE (octets, nullptr);
    const auto texte = juce::String::fromUTF8 (octets, (int) taille);
    ::FreeLibrary (module);

    auto xml = juce::XmlDocument::parse (texte);
    ASSERT_NE (xml, nullptr) << texte;
    EXPECT_TRUE (xml->hasTagName ("assembly"));
    auto* niveau = xml->getChildByName ("trustInfo");
    // A missing element anywhere in the chain turns the pointer to null, and that null then
    // carries through to the single assertion below.
    for (const char* nom : { "security", "requestedPrivileges", "requestedExecutionLevel" })
        niveau = niveau != nullptr ? niveau->getChildByName (nom) : nullptr;
    ASSERT_NE (niveau, nullptr) << texte;
    EXPECT_EQ (niveau->getStringAttribute ("level"), "asInvoker");

    auto* identite = xml->getChildByName ("dependency");
    for (const char* nom : { "dependentAssembly", "assemblyIdentity" })
        identite = identite != nullptr ? identite->getChildByName (nom) : nullptr;
    ASSERT_NE (identite, nullptr) << texte;
    // The Common Controls version 6 dependency gives the window themed controls.
    EXPECT_EQ (identite->getStringAttribute ("name"), "Microsoft.Windows.Common-Controls");
    EXPECT_EQ (identite->getStringAttribute ("version"), "6.0.0.0");
    EXPECT_EQ (identite->getStringAttribute ("type"), "win32");
}
