#pragma once

// The maker's logo at the left of the header: a mark of nine rounded bars with
// three faint short bars above the middle ones, in a diagonal two-colour
// gradient, then the lettering in one colour. Drawn from three embedded vector
// shapes at any height H.
//
// Design spaces: the mark in mark units (bars from x = 4.5 to 95.5, the whole
// mark from y = 10 to 90 around its centre line y = 50), drawn at H * 1.5 / 80
// pixels per unit; the lettering in lettering units (from x = 37, 4585 wide,
// baseline 0, from -816 up to 16 below it), drawn at H / 750 pixels per unit.
//
// Message thread, inside paint calls. The shapes are parsed once, on first use
// (a function-local static, safe if two threads ask at once), and only read after.

#include <juce_gui_basics/juce_gui_basics.h>

struct CheminsLogo
{
    juce::Path barres;
    juce::Path points;
    juce::Path lettres;
};

const CheminsLogo& cheminsLogo();

// Pixels per mark unit for a logo of the given height.
float calculerUniteLogo (float hauteur);

// The logo's width in pixels: the mark, a gap of 0.35 H, the lettering.
float mesurerLogo (float hauteur);

// The bars at `opacite` and the dots at 0.38 of it, both transformed by
// `transformation`, with one gradient from debut at the bottom-left of the
// transformed mark to fin at its top-right.
void dessinerMarque (juce::Graphics& g, const juce::AffineTransform& transformation, float opacite,
                     juce::Colour debut, juce::Colour fin);

// The logo with its mark's left edge at ancre.x and its centre line on ancre.y;
// returns the rectangle it occupies.
juce::Rectangle<float> dessinerLogo (juce::Graphics& g, juce::Point<float> ancre, float hauteur,
                                     juce::Colour couleurLettres, float opacite,
                                     juce::Colour debut, juce::Colour fin);
