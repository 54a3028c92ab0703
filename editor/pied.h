#pragma once

// The status line's texts, apart from their painting so that they can be
// checked without drawing. With no Auto message the line is one fixed sentence
// about the oversampling and the latency; with a message it is the badge, the
// message and, on the right, the latency and the link.

#include <juce_gui_basics/juce_gui_basics.h>

struct TextesPied
{
    bool avecMessage = false;
    juce::String ligne;   // the whole line when there is no message
    juce::String droite;  // latency and link, right-aligned, when there is one
    juce::String badge;   // "AUTO  ", empty after a failure
    juce::String message; // the Auto's message
    bool echec = false;   // message in amber, plain
};

// facteur: oversampling factor; latence in samples; frequence ≤ 0 shows 2,2 ms;
// etat: the Auto's EtatAuto.
TextesPied composerTextesPied (int facteur, int latence, double frequence, bool relie, int etat,
                               const juce::String& messageAuto);

// Paints them in the zone, in the header palette (the line lies on the dark picture).
void dessinerTextesPied (juce::Graphics& g, const TextesPied& textes, juce::Rectangle<int> zone);
