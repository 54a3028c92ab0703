#pragma once

// Every number the editor shows, in French typography: a decimal comma, the
// minus sign U+2212, an explicit "+" on positive signed values, the unit after
// a space. Also the display panels' title and the knob's point on a circle.
// Stateless; message thread (inside paint calls).

#include <juce_gui_basics/juce_gui_basics.h>

// x ≥ 0 with n decimals (fixed notation, comma); n ≤ 0: the nearest integer, ties to even.
juce::String texteNombre (double x, int decimales);
// Rounded half away from zero to n decimals first; no sign when that gives zero.
juce::String texteSigne (double x, int decimales);
// A level ratio in dB as a percentage: "< 0,1 %", "5,0 %", "50 %".
juce::String textePourcent (double decibels);
// "120 Hz", "1,5 kHz" (kHz from 1000 Hz on).
juce::String texteFrequence (double hertz);

// A display panel's title, in the 12-pixel band 16 pixels above the panel.
void dessinerTitreCarte (juce::Graphics& g, const juce::String& titre, juce::Rectangle<float> panneau);

// The point at angle a (radians from 12 o'clock, clockwise) and radius r around c.
juce::Point<float> placerSurCercle (juce::Point<float> centre, float angle, float rayon);
