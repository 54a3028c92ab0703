// The harmonics panel: bars for harmonics 2 to 10 of the curve (even ones in
// the accent colour, odd ones in amber) on a 0 to -90 dB scale, the THD and the
// level the analysis sine was taken at.

#include "ecran.h"

#include "textes.h"
#include "theme.h"

#include <algorithm>
#include <cmath>

void VelmoraEditor::Ecran::dessinerHarmoniques (juce::Graphics& g)
{
    const auto& p = lirePaletteActive();
    const float x = zoneHarmoniques.getX(), y = zoneHarmoniques.getY();
    const float w = zoneHarmoniques.getWidth(), h = zoneHarmoniques.getHeight();
    // Below this input level the panel shows a fixed analysis level instead of the one computed
    // from amplitudeAnalyse.
    const bool auRepos = niveauEntree <= 0.003f;
    const juce::String moins = convertirTexte ("\xe2\x88\x92");

    dessinerTitreCarte (g, convertirTexte ("HARMONIQUES AJOUT\xc3\x89" "ES"), zoneHarmoniques);

    // The plot is inset 26 px on the left for the dB labels and 18 px at the top and bottom for
    // the title line, the harmonic numbers and the legend.
    const float px = x + 26.0f, pw = w - 26.0f, py = y + 18.0f, ph = h - 36.0f;
    const float bas = py + ph;
    // The scale runs from 0 dB at the top to -90 dB at the bottom, clamped. For example, -30 dB
    // sits two thirds up.
    const auto hauteur = [&] (float L) { return bas - juce::jlimit (0.0f, 1.0f, (L + 90.0f) / 90.0f) * ph; };

    g.setFont (policeSimple (9.5f, juce::Font::plain));
    for (const int L : { 0, -30, -60, -90 })
    {
        const float yl = hauteur ((float) L);
        g.setColour (L == 0 ? p.grilleForte : p.grille);
        g.drawHorizontalLine (juce::roundToInt (yl), px, px + pw);
        g.setColour (doserAlpha (p.texteDiscret, 0.45f));
        g.drawText (L == 0 ? juce::String ("0") : moins + juce::String (-L),
                    juce::Rectangle<float> (x - 4.0f, yl - 6.0f, 26.0f, 12.0f), juce::Justification::centredRight, true);
    }

    // There are nine equal slots for harmonics 2 to 10, each bar centred in its slot: k = 2 at 0.5
    // slot and k = 10 at 8.5 slots. Each bar is 64 % of a slot wide.
    const float case_ = pw / 9.0f;
    for (int k = 2; k <= 10; ++k)
    {
        const float bx = px + ((float) k - 1.5f) * case_;
        const auto c = (k % 2 != 0) ? p.accentImpair : p.accent;
        // A harmonic at or below the -90 dB floor gets no bar, but its number is still drawn.
        // harmoniquesDb is read only at indices 2 to 10.
        if (harmoniquesDb[k] > -90.0f)
        {
            const float haut = hauteur (harmoniquesDb[k]);
            g.setGradientFill (juce::ColourGradient (c, 0.0f, haut, c.withAlpha ((juce::uint8) 64), 0.0f, bas, false));
            g.fillRoundedRectangle (bx - 0.32f * case_, haut, 0.64f * case_, bas - haut, 2.0f);
        }
        g.setColour (doserAlpha (c, 0.8f));
        g.setFont (policeSimple (9.5f, juce::Font::bold));
        g.drawText (juce::String (k), juce::Rectangle<float> (bx - 10.0f, bas + 3.0f, 20.0f, 12.0f),
                    juce::Justification::centred, true);
    }

    g.setFont (policeParDefaut (11.0f, juce::Font::bold));
    g.setColour (p.accentClair);
    // The THD gets one decimal below 10 % and none from 10 % upward.
    g.drawText ("THD " + texteNombre (thd, thd < 10.0f ? 1 : 0) + " %",
                juce::Rectangle<float> (px + pw - 90.0f, y - 1.0f, 90.0f, 14.0f), juce::Justification::centredRight, true);

    juce::String niveau;
    if (auRepos)
        niveau = convertirTexte ("\xc3\xa0 \xe2\x88\x92" "6 dBFS");
    else
    {
        // The analysis amplitude is shown in dBFS, floored at -100, with a zero amplitude reading
        // as -100. For example, 0.5 gives 20·log10(0.5) ≈ -6.
        const float L = amplitudeAnalyse > 0.0f ? std::max (20.0f * std::log10 (amplitudeAnalyse), -100.0f) : -100.0f;
        niveau = convertirTexte ("\xc3\xa0 ") + texteSigne (L, 0) + " dBFS";
    }
    g.setColour (doserAlpha (p.texteDiscret, 0.55f));
    g.setFont (policeSimple (9.5f, juce::Font::plain));
    g.drawText (niveau, juce::Rectangle<float> (px, y - 1.0f, pw - 90.0f, 14.0f), juce::Justification::centredLeft, true);

    // The legend swatches sit below the plot, level with the text beside them.
    g.setColour (p.accent.withAlpha ((juce::uint8) 191));
    g.fillRoundedRectangle (x + 26.0f, y + h - 1.0f, 7.0f, 7.0f, 1.5f);
    g.setColour (p.accentImpair.withAlpha ((juce::uint8) 191));
    g.fillRoundedRectangle (x + 90.0f, y + h - 1.0f, 7.0f, 7.0f, 1.5f);
    g.setColour (p.texteDiscret);
    g.drawText ("paires", juce::Rectangle<float> (x + 36.0f, y + h - 4.0f, 50.0f, 13.0f),
                juce::Justification::centredLeft, true);
    g.drawText ("impaires", juce::Rectangle<float> (x + 100.0f, y + h - 4.0f, 60.0f, 13.0f),
                juce::Justification::centredLeft, true);
}
