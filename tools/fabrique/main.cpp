// velmora_fabrique <bundle or .so>: prints what a host reads from the factory.
#include "lecture_fabrique.h"

#include <cstdio>

int main (int argc, char** argv)
{
    // Exit code 2 marks a usage error, kept apart from 1, which is used for a module that could
    // not be read.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: velmora_fabrique <Module.vst3 | Module.so>\n");
        return 2;
    }

    const auto infos = fabrique::lireFabrique (argv[1]);
    // Failure comes back as a non-empty erreur rather than an exception. The tool then prints only
    // that message.
    if (! infos.erreur.empty())
    {
        std::fprintf (stderr, "%s\n", infos.erreur.c_str());
        return 1;
    }

    std::printf ("exports: GetPluginFactory ModuleEntry=%s ModuleExit=%s\n",
                 infos.exporteModuleEntry ? "yes" : "no", infos.exporteModuleExit ? "yes" : "no");
    std::printf ("vendor: \"%s\"\nurl: \"%s\"\nemail: \"%s\"\nflags: 0x%X\nclasses: %zu\n", infos.vendeur.c_str(),
                 infos.url.c_str(), infos.email.c_str(), (unsigned) infos.drapeauxFabrique, infos.classes.size());
    for (const auto& c : infos.classes)
    {
        // The cardinality prints as unsigned hex. The extended block prints only when etendue is
        // set, and the Unicode block only when unicode is set, so forms the module did not give
        // are left out.
        std::printf ("\n  cid: %s\n  category: \"%s\"\n  name: \"%s\"\n  cardinality: 0x%X\n",
                     fabrique::enTexte (c.identifiant).c_str(), c.categorie.c_str(), c.nom.c_str(),
                     (unsigned) c.cardinalite);
        if (c.etendue)
            std::printf ("  class flags: %u\n  sub-categories: \"%s\"\n  vendor: \"%s\"\n  version: \"%s\"\n  sdk: \"%s\"\n",
                         c.drapeaux, c.sousCategories.c_str(), c.vendeur.c_str(), c.version.c_str(),
                         c.versionSdk.c_str());
        if (c.unicode)
            std::printf ("  unicode name: \"%s\"\n  unicode vendor: \"%s\"\n  unicode version: \"%s\"\n  unicode sdk: \"%s\"\n",
                         c.nomUnicode.c_str(), c.vendeurUnicode.c_str(), c.versionUnicode.c_str(),
                         c.versionSdkUnicode.c_str());
    }
    return 0;
}
