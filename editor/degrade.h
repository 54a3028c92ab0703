#pragma once

// A vertical linear gradient over a large shape, filled row by row. JUCE's
// software renderer computes and blends a gradient pixel by pixel; a vertical
// gradient has one colour per row, so clipping to the shape and filling each
// row with its colour draws the same picture (within one step of rounding)
// in about a fifth of the time, which matters for the window-sized cards
// that every full repaint draws.

#include <juce_gui_basics/juce_gui_basics.h>

// Fills `forme` with the gradient from `haut` at y = yHaut to `bas` at y = yBas
// (colours held beyond both ends), in the context's current transform.
void remplirDegradeVertical (juce::Graphics& g, const juce::Path& forme, juce::Colour haut, float yHaut,
                             juce::Colour bas, float yBas);
