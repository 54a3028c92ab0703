// The volume panel: IN and OUT meters from -60 to +6 dB (RMS bar, held peak
// line) and what the automatic gain corrects.

#include "ecran.h"

#include "textes.h"
#include "theme.h"

#include <algorithm>

void VelmoraEditor::Ecran::dessinerVolume (juce::Graphics& g, const ReglagesMoteur& reglages)
{
    const auto& p = lirePaletteActive();
    const float vx = zoneVolume.getX(), vy = zoneVolume.getY(), vw = zoneVolume.getWidth(), vh = zoneVolume.getHeight();
    const juce::String moins = convertirTexte ("\xe2\x88\x92");

    dessinerTitreCarte (g, "VOLUME", zoneVolume);

    // The meters leave 30 px at the bottom for the IN/OUT labels and the auto gain line.
    const float hm = vh - 30.0f;
    const float bas = vy + hm;
    // The meters span -60 to +6 dB, 66 dB in all, clamped. For example, 0 dB sits 60/66 ≈ 91 % up
    // and -12 dB about 73 % up.
    const auto yDe = [&] (float L) { return bas - juce::jlimit (0.0f, 1.0f, (L + 60.0f) / 66.0f) * hm; };

    g.setFont (policeSimple (9.0f, juce::Font::plain));
    for (const int L : { 0, -12, -24, -48 })
    {
        const float yl = yDe ((float) L);
        g.setColour (doserAlpha (p.texteDiscret, 0.45f));
        g.drawText (L == 0 ? juce::String ("0") : moins + juce::String (-L),
                    juce::Rectangle<float> (vx - 2.0f, yl - 6.0f, 26.0f, 12.0f), juce::Justification::centredRight, true);
        g.setColour (L == 0 ? p.grilleForte : p.grille);
        // The grid runs from 27 to 77 px, under both meters (IN at 30 to 46 px, OUT at 58 to 74
        // px), with the 0 dB line strong.
        g.drawHorizontalLine (juce::roundToInt (yl), vx + 27.0f, vx + 77.0f);
    }

    struct Metre
    {
        float x;
        float rms, crete;
        juce::Colour couleur;
        const char* nom;
    };
    const Metre metres[] = { { vx + 30.0f, rmsEntreeDb, creteEntreeDb, p.signalEntree, "IN" },
                             { vx + 58.0f, rmsSortieDb, creteSortieDb, p.accent, "OUT" } };
    for (const auto& m : metres)
    {
        const float mw = 16.0f;
        g.setColour (p.fondZone);
        g.fillRoundedRectangle (m.x, vy, mw, hm, 3.0f);

        // Levels at or below -60 dB draw no bar, so the -100 dB resting value leaves the meter
        // empty.
        if (m.rms > -60.0f)
        {
            const float haut = yDe (m.rms);
            // An RMS above -1 dB turns the bar's top colour to the alert colour, and the gradient
            // fades to the meter colour at the bottom.
            const auto debut = m.rms > -1.0f ? p.alerte : m.couleur;
            g.setGradientFill (juce::ColourGradient (debut, 0.0f, haut, m.couleur.withAlpha ((juce::uint8) 89), 0.0f,
                                                     bas, false));
            g.fillRoundedRectangle (m.x, haut, mw, std::max (bas - haut, 0.0f), 3.0f);
        }
        if (m.crete > -60.0f)
        {
            // The held peak is a 2 px line centred on its level. It takes the alert colour above 0
            // dB.
            g.setColour (m.crete > 0.0f ? p.alerte : m.couleur.brighter (0.4f));
            g.fillRect (m.x, yDe (m.crete) - 1.0f, mw, 2.0f);
        }
        g.setColour (p.texteSecondaire);
        g.setFont (police (9.0f));
        g.drawText (m.nom, juce::Rectangle<float> (m.x + mw / 2.0f - 15.0f, bas + 3.0f, 30.0f, 11.0f),
                    juce::Justification::centred, true);
    }

    g.setFont (policeParDefaut (10.5f, juce::Font::bold));
    // With auto gain on, the panel shows the displayed correction with a sign and one decimal.
    // Otherwise it shows that auto gain is off.
    if (reglages.autoGain)
    {
        g.setColour (p.accentClair);
        g.drawText ("AUTO " + texteSigne (gainAutoAffiche, 1) + " dB",
                    juce::Rectangle<float> (vx - 6.0f, vy + vh - 12.0f, vw + 12.0f, 13.0f), juce::Justification::centred,
                    true);
    }
    else
    {
        g.setColour (p.texteDiscret);
        g.drawText ("AUTO GAIN OFF", juce::Rectangle<float> (vx - 6.0f, vy + vh - 12.0f, vw + 12.0f, 13.0f),
                    juce::Justification::centred, true);
    }
}
