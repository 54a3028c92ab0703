/*
 * Turns numbers into French-style display strings, and every formatter ends in texteNombre, which
 * swaps the decimal point for a comma. texteSigne rounds first and picks the sign from the rounded
 * value, then formats the magnitude. textePourcent and texteFrequence pick the decimals and unit
 * from the value's size.
 */
#include "textes.h"

#include "theme.h"

#include <cmath>

namespace {
// Built once at static initialisation and shared by every call.
const juce::String moins = juce::String::fromUTF8 ("\xe2\x88\x92"); // U+2212
}

juce::String texteNombre (double x, int decimales)
{
    if (decimales > 0)
        // JUCE formats through a stream in the classic locale: printf's fixed
        // digits whatever locale the host has set.
        return juce::String (x, decimales).replaceCharacter ('.', ',');
    // With zero or negative decimals the value is rounded to a plain integer.
    return juce::String (juce::roundToInt (x));
}

juce::String texteSigne (double x, int decimales)
{
    // For example, −0.04 at 1 decimal rounds to −0.0, which is neither above nor below zero, so no
    // sign is added and the result is "0,0".
    const double p = std::pow (10.0, decimales);
    const double y = std::round (x * p) / p;
    juce::String prefixe;
    if (y > 0.0)
        prefixe = "+";
    else if (y < 0.0)
        prefixe = moins;
    return prefixe + texteNombre (std::abs (y), decimales);
}

juce::String textePourcent (double decibels)
{
    // −6 dB gives 50.1, shown "50 %"; −26 dB gives 5.01, shown "5,0 %".
    const double pourcent = 100.0 * std::pow (10.0, decibels / 20.0);
    if (pourcent < 0.1)
        return "< 0,1 %";
    return texteNombre (pourcent, pourcent < 10.0 ? 1 : 0) + " %";
}

juce::String texteFrequence (double hertz)
{
    if (hertz >= 1000.0)
        return texteNombre (hertz / 1000.0, 1) + " kHz";
    return texteNombre (hertz, 0) + " Hz";
}

void dessinerTitreCarte (juce::Graphics& g, const juce::String& titre, juce::Rectangle<float> panneau)
{
    g.setColour (doserAlpha (lirePaletteActive().texteDiscret, 0.6f));
    g.setFont (police (9.0f));
    g.drawText (titre, juce::Rectangle<float> (panneau.getX(), panneau.getY() - 16.0f,
                                               panneau.getWidth() + 60.0f, 12.0f),
                juce::Justification::centredLeft, true);
}

juce::Point<float> placerSurCercle (juce::Point<float> centre, float angle, float rayon)
{
    // The cosine is subtracted because y grows downwards, so angle 0 points straight up.
    return { centre.x + rayon * std::sin (angle), centre.y - rayon * std::cos (angle) };
}
