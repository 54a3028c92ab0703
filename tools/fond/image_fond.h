#pragma once

// The editor's background picture: a dark-green oscilloscope screen, twice the
// window's size, with a faint graticule and three glowing traces of one wave at
// rising saturation (a sine, a rounded clip, an almost square wave). The top and
// bottom bands, where the window writes its light header and status line, stay dark.

#include <juce_graphics/juce_graphics.h>

inline constexpr int largeurImageFond = 2040;
inline constexpr int hauteurImageFond = 1280;

juce::Image dessinerImageFond();
