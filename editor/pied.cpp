/*
 * Builds the status line's strings from the oversampling factor, latency and Auto state, then
 * paints them. composerTextesPied picks either the single fixed sentence or the message layout.
 * dessinerTextesPied reads only the resulting TextesPied and lays the message layout out from the
 * right: the latency text, a gap of up to 16 pixels, the badge, then the message in whatever width
 * is left.
 */
#include "pied.h"

#include "textes.h"
#include "theme.h"

#include <auto.h>

namespace {

// What lies on the dark picture keeps the dark palette's light colours.
const Palette& paletteEntete()
{
    // The light palette swaps to the dark one here; any other active palette is used as it is.
    return paletteActive == &paletteClaire ? paletteSombre : lirePaletteActive();
}

} // namespace

TextesPied composerTextesPied (int facteur, int latence, double frequence, bool relie, int etat,
                               const juce::String& messageAuto)
{
    TextesPied t;
    // For example, 64 samples at 48000 Hz give 1.333 ms, shown as "1,3".
    const double ms = frequence > 0.0 ? latence * 1000.0 / frequence : 2.2;
    const juce::String lien = relie ? juce::String::fromUTF8 (" \xc2\xb7 reli\xc3\xa9 \xc3\xa0 Quillane") : juce::String();
    t.echec = etat == dovrane::autoreglage::echec;
    if (messageAuto.isEmpty())
    {
        t.ligne = juce::String::fromUTF8 ("Sans aliasing (sous \xe2\x88\x92" "90 dB) : la courbe tourne ")
                  + juce::String (facteur)
                  + juce::String::fromUTF8 (" fois plus vite que le projet \xc2\xb7 latence ")
                  + texteNombre (ms, 1)
                  + juce::String::fromUTF8 (" ms (compens\xc3\xa9" "e par le logiciel)") + lien;
        return t;
    }
    t.avecMessage = true;
    t.droite = "latence " + texteNombre (ms, 1) + " ms" + lien;
    // After a failure there is no badge, and the message takes its place at the left.
    t.badge = t.echec ? juce::String() : juce::String ("AUTO  ");
    t.message = messageAuto;
    return t;
}

void dessinerTextesPied (juce::Graphics& g, const TextesPied& t, juce::Rectangle<int> zone)
{
    const auto& p = paletteEntete();
    g.setColour (p.texteDiscret);
    g.setFont (policeSimple (11.0f, juce::Font::plain));
    if (! t.avecMessage)
    {
        g.drawFittedText (t.ligne, zone, juce::Justification::centredLeft, 1, 0.85f);
        return;
    }
    int x = zone.getX(), y = zone.getY(), w = zone.getWidth(), h = zone.getHeight();

    // The right text's width plus 4 pixels, capped at w so the remaining width never goes
    // negative.
    const int wd = juce::jmin (w, juce::roundToInt (policeSimple (11.0f, juce::Font::plain)
                                                        .getStringWidthFloat (t.droite) + 4.0f));
    w -= wd;
    g.drawText (t.droite, x + w, y, wd, h, juce::Justification::centredRight, false);

    // Removes a 16-pixel gap, or all of w when less remains.
    w -= juce::jmin (w, 16);

    if (t.badge.isNotEmpty())
    {
        g.setColour (p.accent);
        const auto fonte = police (10.5f);
        g.setFont (fonte);
        const int wb = juce::jmin (w, juce::roundToInt (fonte.getStringWidthFloat (t.badge) + 2.0f));
        g.drawText (t.badge, x, y, wb, h, juce::Justification::centredLeft, false);
        x += wb;
        w -= wb;
    }

    g.setColour (t.echec ? p.attention : p.textePrincipal);
    g.setFont (policeSimple (11.5f, t.echec ? juce::Font::plain : juce::Font::bold));
    // One line, squeezed down to 0.8 of its width before it is cut.
    g.drawFittedText (t.message, x, y, w, h, juce::Justification::centredLeft, 1, 0.8f);
}
