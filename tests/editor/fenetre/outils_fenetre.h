#pragma once

// Shared by the window tests: the built bundle loaded as a host loads it, its
// editor opened in a real window of the private X server, and what the server
// shows read back.

#include "hebergement.h"

#include <functional>
#include <memory>
#include <string>

// The private server's display name (":N"), set by the test main.
extern std::string affichageEssai;

juce::File bundleConstruit();

// A loaded instance prepared at this rate and block size, or a test failure.
std::unique_ptr<juce::AudioPluginInstance> charger (double frequence = 48000.0, int tailleBloc = 512);

// The host's side of an open editor: a window of its own on the desktop.
std::unique_ptr<juce::AudioProcessorEditor> ouvrir (juce::AudioPluginInstance& instance, juce::Point<int> position);

// What the X server shows in a rectangle of the screen (an invalid image when
// the server cannot be reached).
juce::Image lireEcran (juce::Rectangle<int> zone);

// Saves a PNG under the build's image folder.
void enregistrer (const juce::Image& image, const juce::String& nom);

// A number from /proc/self/status ("Threads:", "VmRSS:" in kB), or -1.
long lireStatut (const char* cle);

// Runs the host's message loop (which also serves the module's X connection)
// until the condition holds (true) or the time is up (false).
bool attendre (const std::function<bool()>& condition, int millisecondes);
