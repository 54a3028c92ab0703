// Test main of the editors opened through the SDK-only host: a private X
// server first (large enough for three editors side by side), then the
// module's first use, so that its JUCE connects to that server.
#include "serveur_x.h"

#include "../../../commun/ports_essai.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

std::string affichageEssai;

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();
    ServeurX serveur;
    std::string erreur;
    bool pret = serveur.demarrer (erreur, "2100x1340x24");
    if (pret && ! creerAtomes (serveur.nomAffichage()))
    {
        pret = false;
        erreur = "the server on " + serveur.nomAffichage() + " took no connection for its atoms";
    }
    if (! pret)
    {
        std::fprintf (stderr, "no X server for the editor tests: %s\n", erreur.c_str());
        return 1;
    }
    affichageEssai = serveur.nomAffichage();
    setenv ("DISPLAY", affichageEssai.c_str(), 1);
    choisirPortsEssai (1100);
    const int resultat = RUN_ALL_TESTS();
    serveur.arreter();
    return resultat;
}
