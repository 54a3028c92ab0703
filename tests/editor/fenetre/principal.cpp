// Test main for the window tests: a private X server first, then JUCE's
// message thread on this thread, as in a host.
#include "serveur_x.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include "../../commun/ports_essai.h"

#include <cstdio>
#include <cstdlib>

std::string affichageEssai;

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (GTEST_FLAG_GET (list_tests))
        return RUN_ALL_TESTS();
    ServeurX serveur;
    std::string erreur;
    bool pret = serveur.demarrer (erreur);
    if (pret && ! creerAtomes (serveur.nomAffichage()))
    {
        pret = false;
        erreur = "the server on " + serveur.nomAffichage() + " took no connection for its atoms";
    }
    if (! pret)
    {
        std::fprintf (stderr, "no X server for the window tests: %s\n", erreur.c_str());
        return 1;
    }
    affichageEssai = serveur.nomAffichage();
    setenv ("DISPLAY", affichageEssai.c_str(), 1);
    choisirPortsEssai (300);
    int resultat = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        resultat = RUN_ALL_TESTS();
    }
    serveur.arreter();
    return resultat;
}
