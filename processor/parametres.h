#pragma once

// The plug-in's eight parameters: layout, value texts and the builders of the
// two parameters that keep the framework's own attributes. Each parameter of
// the layout is the framework's own object inside a ParametreFini, which keeps
// every non-finite value out. The value-to-text functions keep no state: the
// host, the editor and the network's member thread call them from their own
// threads.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace parametres
{
// Identifiers in layout order: the order of the host's list, of the network's
// list and of VelmoraProcessor::valeursParametres.
inline constexpr const char* identifiants[8] = { "style", "drive",  "ton",    "caractere",
                                                 "coupeBas", "mix", "sortie", "autoGain" };
} // namespace parametres

juce::AudioProcessorValueTreeState::ParameterLayout creerParametres();

std::unique_ptr<juce::AudioParameterChoice> creerParametreStyle (const juce::ParameterID& id,
                                                                 const juce::StringArray& choix,
                                                                 int indexParDefaut);

std::unique_ptr<juce::AudioParameterBool> creerParametreAutoGain (const juce::ParameterID& id,
                                                                  bool parDefaut);

juce::String texteDrive (float valeur, int longueurMax);
juce::String texteTonCaractere (float valeur, int longueurMax);
juce::String texteCoupeBas (float valeur, int longueurMax);
juce::String texteMix (float valeur, int longueurMax);
juce::String texteSortie (float valeur, int longueurMax);
