#pragma once

// Commands of the test host that one platform's build alone has: a file of
// that platform's folder (windows/) registers each with a static
// InscriptionCommande, and main.cpp offers them after its own.

#include <juce_core/juce_core.h>

#include <vector>

struct CommandePlateforme
{
    const char* nom;
    const char* usage;
    int (*lancer) (const juce::File& bundle, const juce::StringArray& arguments); // arguments after the bundle
};

std::vector<CommandePlateforme>& commandesPlateforme();

struct InscriptionCommande
{
    explicit InscriptionCommande (const CommandePlateforme& c) { commandesPlateforme().push_back (c); }
};
