#pragma once

// Loads a VST3 bundle from disk exactly as a host does, through JUCE's own VST3
// hosting: scan the file, pick the description, create the instance. The caller
// runs on JUCE's message thread (ScopedJuceInitialiser_GUI or an equivalent).

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace hote
{
// The description of the single plug-in in the bundle, or an error text.
bool decrire (const juce::File& bundle, juce::PluginDescription& description, juce::String& erreur);

// A new instance, not prepared; null with an error text on failure.
std::unique_ptr<juce::AudioPluginInstance> charger (const juce::File& bundle, double frequence, int tailleBloc,
                                                    juce::String& erreur);

// Runs the message loop for a while: the plug-in's latency, restarts and
// parameter dispatch reach a JUCE host only through it.
void pomper (int millisecondes);

// Runs the message loop, a step of pas ms at a time, until the condition holds
// (true) or the time is up (false).
bool attendre (const std::function<bool()>& condition, int millisecondes, int pas = 5);

// The hosted parameter with this identifier (the VST3 parameter ID is the
// processor's identifier when the module was not built with integer IDs), or null.
juce::AudioProcessorParameter* parametre (juce::AudioPluginInstance& instance, const juce::String& nom);

// Sets a hosted parameter to a plain value through its own text conversion.
bool reglerTexte (juce::AudioPluginInstance& instance, const juce::String& nom, const juce::String& texte);

// The instance's editor on the desktop, as a host opens it: a window of its own
// at that position; null when the instance has no editor.
std::unique_ptr<juce::AudioProcessorEditor> ouvrirEditeur (juce::AudioPluginInstance& instance, juce::Point<int> position);

// Writes the picture as a PNG file, replacing one already there; the folder
// is made when missing.
void enregistrerPng (const juce::Image& image, const juce::File& fichier);

// Processes a whole signal in blocks of tailleBloc samples (in place).
void traiter (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& signal, int tailleBloc,
              bool contourne = false);
} // namespace hote
