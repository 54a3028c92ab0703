// The display's card and its four panels in order, the hint while no audio
// plays, and the spectrum panel: the input as a grey area, what the saturation
// adds as a green area with its line, the output as a thin line, on a
// logarithmic axis from 30 Hz to 20 kHz (the axis of the columns).

#include "ecran.h"

#include "textes.h"
#include "theme.h"

#include <velmora_processor.h>

#include "degrade.h"

#include <algorithm>
#include <cmath>

// The card is painted first, then the four panels in order from left to right with one settings
// snapshot. The hint box goes over the spectrum only while actif() is false.
void VelmoraEditor::Ecran::paint (juce::Graphics& g)
{
    const auto& p = lirePaletteActive();
    const float W = (float) getWidth(), H = (float) getHeight();

    {
        // Card-sized vertical gradients are filled row by row (degrade.h): same picture, far cheaper.
        juce::Path carte;
        carte.addRoundedRectangle (0.0f, 0.0f, W, H, 10.0f);
        remplirDegradeVertical (g, carte, p.ecranHaut, 0.0f, p.ecranBas, H);
    }
    g.setColour (p.bordCarte);
    // The 0.5 offset puts the 1 px border on pixel centres. The max keeps the size from going
    // negative on a component narrower than 1 px.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (W - 1.0f, 0.0f), std::max (H - 1.0f, 0.0f), 10.0f, 1.0f);

    // The settings are read once, so the curve and the volume panels draw from the same snapshot
    // within one paint.
    const ReglagesMoteur reglages = processeur.lireReglages();
    dessinerCourbe (g, reglages);
    dessinerHarmoniques (g);
    dessinerSpectre (g);
    dessinerVolume (g, reglages);

    if (actif())
        return;

    const float sx = zoneSpectre.getX(), sy = zoneSpectre.getY(), sw = zoneSpectre.getWidth(), sh = zoneSpectre.getHeight();
    const juce::String texte = convertirTexte ("Joue ta piste : la courbe s'allume, et ce que la saturation ajoute "
                                               "appara\xc3\xaet en vert.");
    const auto fonte = policeSimple (12.5f, juce::Font::plain);
    // The hint box is the text width plus 32 px, capped at the spectrum width plus 40. For
    // example, with sw = 400 and a 500 px text, G = 440 and the text wraps to at most two lines,
    // scaled down to no less than 90 %.
    const float G = std::min (sw + 40.0f, fonte.getStringWidthFloat (texte) + 32.0f);
    // The box is 44 px high and centred on the spectrum zone, hence the 22 px above the middle.
    const float X = sx + sw / 2.0f - G / 2.0f, Y = sy + sh / 2.0f - 22.0f;

    g.setColour (p.ecranHaut.withAlpha ((juce::uint8) 240));
    g.fillRoundedRectangle (X, Y, G, 44.0f, 12.0f);
    g.setColour (p.bordZone);
    g.drawRoundedRectangle (X + 0.5f, Y + 0.5f, std::max (G - 1.0f, 0.0f), 43.0f, 12.0f, 1.0f);
    g.setColour (p.texteSecondaire);
    g.setFont (fonte);
    g.drawFittedText (texte, juce::roundToInt (X + 12.0f), juce::roundToInt (Y + 4.0f),
                      juce::roundToInt (std::max (G - 24.0f, 0.0f)), 36, juce::Justification::centred, 2, 0.9f);
}

void VelmoraEditor::Ecran::dessinerSpectre (juce::Graphics& g)
{
    const auto& p = lirePaletteActive();
    const float sx = zoneSpectre.getX(), sy = zoneSpectre.getY(), sw = zoneSpectre.getWidth(), sh = zoneSpectre.getHeight();
    const float bas = sy + sh;
    // Levels map from -100 dB at the bottom to 0 dB at the top, clamped. For example, -40 dB sits
    // 60 % up.
    const auto yDe = [&] (float L) { return bas - juce::jlimit (0.0f, 1.0f, (L + 100.0f) / 100.0f) * sh; };
    // 666.67 is 20000 / 30, the ratio of the axis ends. xDe puts 30 Hz at the left edge and 20 kHz
    // at the right, and 1 kHz at about 3.51 / 6.50 ≈ 54 % of the width.
    const float lnEtendue = std::log (666.6667f);
    const auto xDe = [&] (float f) { return sx + sw * std::log (f / 30.0f) / lnEtendue; };
    const juce::String moins = convertirTexte ("\xe2\x88\x92");

    dessinerTitreCarte (g, convertirTexte ("SPECTRE \xc2\xb7 CE QUE LA SATURATION AJOUTE"), zoneSpectre);

    if (actif())
    {
        g.setFont (policeParDefaut (11.0f, juce::Font::bold));
        g.setColour (p.accentClair);
        g.drawText (convertirTexte ("ajout\xc3\xa9 : ") + textePourcent (ajoutAffiche),
                    juce::Rectangle<float> (sx + sw - 150.0f, sy - 17.0f, 150.0f, 14.0f),
                    juce::Justification::centredRight, true);
    }

    g.setFont (policeSimple (9.5f, juce::Font::plain));
    // Decades get the strong grid colour. Labels of 1000 Hz and above use integer thousands, so
    // 2000 reads 2k.
    for (const int f : { 100, 1000, 10000, 50, 200, 500, 2000, 5000 })
    {
        const float xf = xDe ((float) f);
        g.setColour (f == 100 || f == 1000 || f == 10000 ? p.grilleForte : p.grille);
        g.drawVerticalLine (juce::roundToInt (xf), sy, bas);
        g.setColour (doserAlpha (p.texteDiscret, 0.5f));
        g.drawText (f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f),
                    juce::Rectangle<float> (xf - 20.0f, bas + 3.0f, 40.0f, 12.0f), juce::Justification::centred, true);
    }
    for (const int L : { -20, -40, -60, -80 })
    {
        const float yl = yDe ((float) L);
        g.setColour (p.grille);
        g.drawHorizontalLine (juce::roundToInt (yl), sx, sx + sw);
        g.setColour (doserAlpha (p.texteDiscret, 0.45f));
        g.drawText (moins + juce::String (-L), juce::Rectangle<float> (sx - 32.0f, yl - 6.0f, 28.0f, 12.0f),
                    juce::Justification::centredRight, true);
    }

    // With no columns yet, only the title, grid and labels are drawn.
    if (colonnesEntree.empty())
        return;

    // Column i is drawn at sx + i, one pixel per column. colonnesSortie and colonnesAjout are
    // indexed with the same n, so they must be at least as long as colonnesEntree.
    const int n = (int) colonnesEntree.size();
    juce::Path aireEntree, aireAjout, ligneSortie, ligneAjout;
    // Space is reserved up front for every point of each path, so the loop below does not grow
    // them.
    aireEntree.preallocateSpace (3 * (n + 3));
    aireAjout.preallocateSpace (3 * (n + 3));
    ligneSortie.preallocateSpace (3 * (n + 1));
    ligneAjout.preallocateSpace (3 * (n + 1));
    // Both areas start and end on the baseline, so their fills close along the bottom of the zone.
    aireEntree.startNewSubPath (sx, bas);
    aireAjout.startNewSubPath (sx, bas);
    // The lines start at column 0's level, and the loop skips i = 0 for them so that the first
    // point is not added twice.
    ligneSortie.startNewSubPath (sx, yDe (colonnesSortie[0]));
    ligneAjout.startNewSubPath (sx, yDe (colonnesAjout[0]));
    for (int i = 0; i < n; ++i)
    {
        const float xi = sx + (float) i;
        aireEntree.lineTo (xi, yDe (colonnesEntree[(size_t) i]));
        aireAjout.lineTo (xi, yDe (colonnesAjout[(size_t) i]));
        if (i > 0)
        {
            ligneSortie.lineTo (xi, yDe (colonnesSortie[(size_t) i]));
            ligneAjout.lineTo (xi, yDe (colonnesAjout[(size_t) i]));
        }
    }
    // The areas are closed at the zone's right edge, whatever n is.
    aireEntree.lineTo (sx + sw, bas);
    aireEntree.closeSubPath();
    aireAjout.lineTo (sx + sw, bas);
    aireAjout.closeSubPath();

    // The areas, lines and legend are clipped to the zone, so levels at the clamp limits never
    // spill outside.
    g.saveState();
    g.reduceClipRegion (juce::Rectangle<int> (juce::roundToInt (sx), juce::roundToInt (sy), juce::roundToInt (sw),
                                              juce::roundToInt (sh)));

    remplirDegradeVertical (g, aireEntree, p.signalEntree.withAlpha ((juce::uint8) 56), sy,
                            p.signalEntree.withAlpha ((juce::uint8) 10), bas);
    remplirDegradeVertical (g, aireAjout, p.accent.withAlpha ((juce::uint8) 140), sy,
                            p.accent.withAlpha ((juce::uint8) 31), bas);

    // The added line is stroked before the output line, which therefore stays visible on top where
    // the two meet.
    g.setColour (p.accent);
    g.strokePath (ligneAjout, juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (p.accentClair.withAlpha ((juce::uint8) 140));
    g.strokePath (ligneSortie, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setFont (policeSimple (9.5f, juce::Font::plain));
    // The three legend boxes are laid out right to left from the zone's right edge: 108, 172 and
    // 236 px in.
    dessinerLegende (g, { sx + sw - 236.0f, sy + 4.0f, 70.0f, 12.0f }, p.signalEntree.withAlpha ((juce::uint8) 178),
                     convertirTexte ("entr\xc3\xa9" "e"));
    dessinerLegende (g, { sx + sw - 172.0f, sy + 4.0f, 70.0f, 12.0f }, p.accentClair.withAlpha ((juce::uint8) 178),
                     "sortie");
    dessinerLegende (g, { sx + sw - 108.0f, sy + 4.0f, 108.0f, 12.0f }, p.accent,
                     convertirTexte ("ce qui est ajout\xc3\xa9"));

    g.restoreState();
}

void VelmoraEditor::Ecran::dessinerLegende (juce::Graphics& g, juce::Rectangle<float> zone, juce::Colour couleur,
                                            const juce::String& texte)
{
    g.setColour (couleur);
    // The 7 px swatch is centred vertically in the zone, and the text starts 10 px to its right.
    g.fillRoundedRectangle (zone.getX(), zone.getY() + zone.getHeight() / 2.0f - 3.5f, 7.0f, 7.0f, 1.5f);
    g.setColour (lirePaletteActive().texteDiscret);
    g.drawText (texte, juce::Rectangle<float> (zone.getX() + 10.0f, zone.getY(), std::max (zone.getWidth() - 10.0f, 0.0f),
                                               zone.getHeight()),
                juce::Justification::centredLeft, true);
}
