#pragma once

// The logo's three shapes as SVG path data, written from their geometry here.
//
// Mark units: nine bars of width 7 at a pitch of 10.5 span x = 4.5 to 95.5, all
// ending at y = 90 with half-round ends (cubic quarter circles); the three middle bars are cut flat at
// y = 30 and what was cut floats above them as three short bars (the "dots"),
// a wave's crest clipped off. The whole mark spans y = 10 to 90.
//
// Lettering units: "DOVRANE" in plain geometric capitals, from x = 37 to 4622,
// cap height 800 on the baseline y = 0, the round O overshooting to -816 and 16
// (y grows downwards). Straight segments and quadratic curves only, with every
// control point inside those bounds, so that a path's bounds are the design
// space. Counters run against their outline, so either fill rule shows them.
// The E is a stem and three separate arms: fourteen closed outlines in all.

#include <juce_core/juce_core.h>

juce::String cheminBarres();
juce::String cheminPoints();
juce::String cheminLettres();
