// Number texts of the editor and the knobs' value texts: French typography
// (decimal comma, U+2212, explicit "+"), and the drawing helpers.

#include "outils_editeur.h"

#include <textes.h>

namespace {

// Expected literals are read as UTF-8, so the escaped minus sign becomes a single character, as in
// the formatters' output.
juce::String u (const char* texte) { return juce::String::fromUTF8 (texte); }

// One row of a table: what a formatter returned and the UTF-8 literal it must equal.
struct Cas
{
    juce::String obtenu;
    const char* attendu; // UTF-8
};

// A failing row is reported with its expected literal, which identifies it without an index.
void verifier (const std::vector<Cas>& table)
{
    for (const auto& c : table)
        EXPECT_EQ (c.obtenu, u (c.attendu)) << c.attendu;
}

} // namespace

// texteNombre rounds like printf on the binary value, halves to even, while texteSigne rounds
// halves away from zero and drops the sign when the shown value is zero. textePourcent takes dB:
// 20·log10(0.0996) is 9.96 %, under 10 so it keeps one decimal and shows 10,0 %, whereas exactly
// -20 dB gives 10 % with none. 999.6 Hz stays in Hz and rounds to 1000 Hz.
TEST (Textes, Nombres)
{
    verifier ({
        { texteNombre (12.345, 1), "12,3" },
        { texteNombre (0.04, 1), "0,0" },
        { texteNombre (2.5, 0), "2" },        // ties to even
        { texteNombre (3.5, 0), "4" },
        { texteNombre (0.125, 2), "0,12" },   // the double just below 0.125 is exact: printf rounds to even
        { texteNombre (1234.5678, 3), "1234,568" },
        { texteSigne (2.5, 0), "+3" },        // halves away from zero
        { texteSigne (-2.5, 0), "\xe2\x88\x92" "3" },
        { texteSigne (-3.04, 1), "\xe2\x88\x92" "3,0" },
        { texteSigne (-0.04, 1), "0,0" },     // rounds to zero: no sign
        { texteSigne (0.0, 0), "0" },
        { texteSigne (6.0, 1), "+6,0" },
        { textePourcent (-80.0), "< 0,1 %" },
        { textePourcent (-26.0), "5,0 %" },
        { textePourcent (-6.0), "50 %" },
        { textePourcent (20.0 * std::log10 (0.0996)), "10,0 %" },
        { textePourcent (-20.0), "10 %" },
        { texteFrequence (12345.0), "12,3 kHz" },
        { texteFrequence (1000.0), "1,0 kHz" },
        { texteFrequence (999.6), "1000 Hz" },
        { texteFrequence (120.0), "120 Hz" },
    });
}

TEST (Textes, FormateursDesBoutons)
{
    verifier ({
        { formaterDrive (9.9), "9,9 %" },
        { formaterDrive (9.95), "10 %" },
        { formaterDrive (10.0), "10 %" },
        { formaterDrive (0.0), "0,0 %" },
        { formaterDrive (100.0), "100 %" },
        { formaterTon (4.0), "+4" },
        { formaterTon (-12.0), "\xe2\x88\x92" "12" },
        { formaterTon (0.0), "0" },
        { formaterCaractere (0.0), "style" },
        { formaterCaractere (0.49), "style" },
        { formaterCaractere (-40.0), "Odd 40" },
        { formaterCaractere (25.0), "Even 25" },
        { formaterCoupeBas (10.0), "Off" },
        { formaterCoupeBas (10.5), "Off" },
        { formaterCoupeBas (120.0), "120 Hz" },
        { formaterCoupeBas (1500.0), "1,5 kHz" },
        { formaterMix (100.0), "100 %" },
        { formaterMix (42.5), "42 %" },
        { formaterSortie (-3.25), "\xe2\x88\x92" "3,3 dB" },
        { formaterSortie (0.0), "0,0 dB" },
        { formaterSortie (6.0), "+6,0 dB" },
    });
}

// Angle 0 points straight up (y decreases), and a quarter turn points right, so angles run
// clockwise from the top.
TEST (Textes, PlacerSurCercle)
{
    const juce::Point<float> c (100.0f, 50.0f);
    const auto haut = placerSurCercle (c, 0.0f, 10.0f);
    EXPECT_FLOAT_EQ (haut.x, 100.0f);
    EXPECT_FLOAT_EQ (haut.y, 40.0f);
    const auto droite = placerSurCercle (c, juce::MathConstants<float>::halfPi, 10.0f);
    EXPECT_NEAR (droite.x, 110.0f, 1e-5f);
    EXPECT_NEAR (droite.y, 50.0f, 1e-5f);
}

// paletteActive is a shared global: it is saved, set to the light palette for the drawing, and
// restored before the assertions so a failure cannot leave it changed.
TEST (Textes, TitreDeCarteDansSaBandeAvecPointsDeSuspension)
{
    const auto* avant = paletteActive;
    paletteActive = &paletteClaire;
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        dessinerTitreCarte (g, "COURBE DE SATURATION TRES LONGUE POUR LA BANDE", { 20.0f, 40.0f, 40.0f, 15.0f });
    }
    paletteActive = avant;
    // Ink only in the band y = 24 … 36, x from 20 to 120 (panel + 60).
    int dedans = 0, dehors = 0;
    // Alpha above 60 ignores faint antialiasing, so only real ink counts as inside or outside the
    // band.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 60)
                (y >= 24 && y < 36 && x >= 20 && x < 120 ? dedans : dehors)++;
    EXPECT_GT (dedans, 50);
    EXPECT_EQ (dehors, 0) << "a long title is cut, never wrapped";
}
