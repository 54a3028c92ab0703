// The curve panel: the style's static transfer curve over a grid, the dashed
// line where output equals input, and the part of the curve that the input's
// level reaches right now, lit with a glow and a dot at each end.

#include "ecran.h"

#include "textes.h"
#include "theme.h"

#include <courbes.h>
#include <noms_styles.h>
#include <velmora_processor.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int pointsCourbe = 361;
}

void VelmoraEditor::Ecran::dessinerCourbe (juce::Graphics& g, const ReglagesMoteur& reglages)
{
    const auto& p = lirePaletteActive();
    const float x0 = zoneCourbe.getX(), y0 = zoneCourbe.getY(), w = zoneCourbe.getWidth(), h = zoneCourbe.getHeight();
    const float cx = x0 + w / 2.0f, cy = y0 + h / 2.0f, hw = w / 2.0f, hh = h / 2.0f;

    // An unprepared processor can report 0 Hz, and the negated test also catches NaN; 48 kHz then
    // stands in so that R, the rate the curve is built for, stays positive.
    double frequence = processeur.getSampleRate();
    if (! (frequence > 0.0))
        frequence = 48000.0;
    const double R = (double) processeur.moteur.facteur.load() * frequence;

    const juce::String point = convertirTexte (" \xc2\xb7 ");
    juce::String titre = "LA COURBE" + point
                         + juce::String (dovrane::nomsStyles[juce::jlimit (0, 5, (int) reglages.style)]).toUpperCase();
    // Style 5 adds its bit depth to the title, and also its reduced rate q when that rate differs
    // from R.
    if (reglages.style == 5)
    {
        const auto b = reglagesStyle (5, (double) reglages.drive, (double) reglages.caractere, R);
        const double q = b.rapportFrequence * R;
        titre << point << texteNombre (b.bits, 1) << " BITS";
        // The 0.1 % margin treats a q within rounding of R as no reduction. For example, with R =
        // 48000 and q = 47100, the title gets q / 1000 with one decimal plus KHZ; with q = 800 it
        // gets the rounded 800 plus HZ.
        if (R * 0.999 > q)
        {
            titre << point;
            if (q >= 1000.0)
                titre << texteNombre (q / 1000.0, 1) << " KHZ";
            else
                titre << juce::String (juce::roundToInt (q)) << " HZ";
        }
    }
    // Bit's long titles ("… · 16,0 BITS · 47,1 KHZ") would run into the
    // harmonics panel's title: past that point the title is squeezed instead.
    const float disponible = zoneHarmoniques.getX() - 10.0f - x0;
    if (police (9.0f).getStringWidthFloat (titre) <= disponible)
        dessinerTitreCarte (g, titre, zoneCourbe);
    else
    {
        g.setColour (doserAlpha (p.texteDiscret, 0.6f));
        g.setFont (police (9.0f));
        g.drawFittedText (titre, juce::roundToInt (x0), juce::roundToInt (y0 - 16.0f),
                          juce::roundToInt (std::max (disponible, 0.0f)), 12, juce::Justification::centredLeft, 1, 0.7f);
    }

    g.setColour (p.fondZone.withAlpha ((juce::uint8) 128));
    g.fillRect (zoneCourbe);

    // These lines split the panel into quarters. The middle pair (i = 2) is strong because it
    // crosses at zero input and zero output.
    for (int i = 1; i <= 3; ++i)
    {
        g.setColour (i == 2 ? p.grilleForte : p.grille);
        g.drawHorizontalLine (juce::roundToInt (y0 + (float) i * h / 4.0f), x0, x0 + w);
        g.drawVerticalLine (juce::roundToInt (x0 + (float) i * w / 4.0f), y0, y0 + h);
    }

    const auto c = reglagesStyle (reglages.style, (double) reglages.drive, (double) reglages.caractere, R);
    float y[pointsCourbe];
    // M starts just above zero, so a flat curve gives no division by zero in u.
    float M = 1e-9f;
    // The 361 points sample inputs from -1 to +1 in steps of 2/360: i = 0 gives -1, i = 180 gives
    // 0 and i = 360 gives +1.
    for (int i = 0; i < pointsCourbe; ++i)
    {
        const double e = 2.0 * i / 360.0 - 1.0;
        y[i] = (float) c.valeur (e);
        M = std::max (M, std::abs (y[i]));
    }
    // u scales the largest output magnitude to 92 % of the half height. When u > 1, v = 1/u
    // shortens the output = input line so that it ends at the panel's top and bottom edges. For
    // example, M = 0.46 gives u = 2 and v = 0.5, so the line ends at a quarter of the width from
    // each side.
    const float u = 0.92f / M;
    const float v = std::min (1.0f, 1.0f / std::max (1e-6f, u));
    const auto entree = [] (int i) { return 2.0f * (float) i / 360.0f - 1.0f; };

    const float tirets[] = { 3.0f, 3.0f };
    g.setColour (doserAlpha (p.texteDiscret, 0.35f));
    g.drawDashedLine ({ cx - hw * v, cy + hh * u * v, cx + hw * v, cy - hh * u * v }, tirets, 2, 1.0f);

    // The current input level, clamped to 0..1, sets how much of the curve is lit: every point
    // with |input| ≤ a.
    const float a = juce::jlimit (0.0f, 1.0f, niveauEntree);

    juce::Path entiere, allumee;
    bool allumeeCommencee = false;
    for (int i = 0; i < pointsCourbe; ++i)
    {
        const float e = entree (i);
        const juce::Point<float> pt (cx + hw * e, cy - hh * u * y[i]);
        if (i == 0)
            entiere.startNewSubPath (pt);
        else
            entiere.lineTo (pt);
        // The lit points form one contiguous run around zero input, so a single subpath is enough.
        // When a is under 1/180, only the centre point qualifies.
        if (a > 0.0f && std::abs (e) <= a)
        {
            if (! allumeeCommencee)
                allumee.startNewSubPath (pt);
            else
                allumee.lineTo (pt);
            allumeeCommencee = true;
        }
    }

    g.saveState();
    // The clip is the zone plus 2 px on each side, so that the strokes and dots near the edges are
    // not cut flush with the panel.
    g.reduceClipRegion (juce::Rectangle<int> (juce::roundToInt (x0 - 2.0f), juce::roundToInt (y0 - 2.0f),
                                              juce::roundToInt (std::max (w + 4.0f, 0.0f)),
                                              juce::roundToInt (std::max (h + 4.0f, 0.0f))));

    // The full curve is dimmed while a lit part is drawn over it, and is drawn at alpha 191 when
    // nothing is lit.
    g.setColour (p.accent.withAlpha ((juce::uint8) (a > 0.0f ? 82 : 191)));
    g.strokePath (entiere, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    if (a > 0.0f)
    {
        // A wide translucent stroke is drawn first as the glow, then the thin bright line over it.
        g.setColour (p.accent.withAlpha ((juce::uint8) 46));
        g.strokePath (allumee, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (p.accentClair);
        g.strokePath (allumee, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        for (const float s : { -a, a })
        {
            // The input ±a is mapped back to the nearest sample: with a = 0.5, s = -0.5 gives k =
            // 90 and s = 0.5 gives k = 270. The dot then sits on the curve's sampled output there.
            const int k = juce::jlimit (0, 360, juce::roundToInt ((s + 1.0f) * 0.5f * 360.0f));
            g.fillEllipse (cx + hw * s - 3.0f, cy - hh * u * y[k] - 3.0f, 6.0f, 6.0f);
        }
    }
    g.restoreState();

    g.setColour (doserAlpha (p.texteDiscret, 0.5f));
    g.setFont (policeSimple (9.5f, juce::Font::plain));
    g.drawText (convertirTexte ("entr\xc3\xa9" "e \xe2\x86\x92"), juce::Rectangle<float> (x0 + w - 60.0f, y0 + h + 3.0f, 60.0f, 12.0f),
                juce::Justification::centredRight, true);
    g.drawText (convertirTexte ("sortie \xe2\x86\x91"), juce::Rectangle<float> (x0, y0 + h + 3.0f, 60.0f, 12.0f),
                juce::Justification::centredLeft, true);
}
