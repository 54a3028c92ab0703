/*
 * Drives the Auto button from the processor's autoReglage object, which holds all of the setting's
 * state. rafraichir, polled from outside, reads the state and progress, builds the caption and
 * keeps what it saw in libelle, dernierEtat and dernierProgres. paint draws only from those kept
 * values, so a frame never mixes two readings. mouseUp turns a click into start, stop or undo
 * according to the state, then refreshes at once.
 */
#include "bouton_auto.h"

#include "theme.h"

#include <velmora_processor.h>

#include <cmath>

using namespace dovrane::autoreglage;

namespace {

// Turns an opacity from 0 to 1 into a byte, clamping values outside that range; 0.8 gives 204.
juce::uint8 octetAlpha (float a)
{
    if (a <= 0.0f)
        return 0;
    if (a >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (a * 255.0f);
}

} // namespace

VelmoraEditor::BoutonAuto::BoutonAuto (VelmoraProcessor& p) : processeur (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

VelmoraEditor::BoutonAuto::~BoutonAuto() = default;

float VelmoraEditor::BoutonAuto::lireProgres() const
{
    // 24000 captured of a 96000 capacity gives 0.25. A capacity of zero or less gives 0 instead of
    // dividing by it. Values above 1 are not capped here; paint clamps them.
    const float capacite = (float) processeur.autoReglage.capacite();
    if (capacite <= 0.0f)
        return 0.0f;
    return (float) processeur.autoReglage.captes() / capacite;
}

juce::String VelmoraEditor::BoutonAuto::composerLibelle (int etat, float progres, int captes)
{
    switch (etat)
    {
        case ecoute:
        {
            // Seconds left, rounded up from six: progress 0.5 gives 3 and 0.9 gives 1. Progress of
            // 1 or more gives 0 and the computing caption, even when nothing was captured.
            const int n = (int) std::ceil ((1.0 - (double) progres) * 6.0);
            if (n <= 0)
                return juce::String::fromUTF8 ("CALCUL\xe2\x80\xa6");
            if (captes == 0)
                return juce::String::fromUTF8 ("LANCE LA LECTURE\xe2\x80\xa6");
            return juce::String::fromUTF8 ("\xc3\x89" "COUTE\xe2\x80\xa6 ") + juce::String (n) + " s";
        }
        case calcul:
            return juce::String::fromUTF8 ("CALCUL\xe2\x80\xa6");
        case applique:
            return "ANNULER L'AUTO";
        default:
            return "AUTO";
    }
}

bool VelmoraEditor::BoutonAuto::rafraichir()
{
    auto& a = processeur.autoReglage;
    const int etatLu = a.etat.load();
    const juce::String texte = composerLibelle (etatLu, etatLu == ecoute ? lireProgres() : 0.0f, a.captes());

    // Second readings: the ones compared and kept, so that a state that moved
    // while the caption was being built is seen on this tick, not the next.
    const int etat = a.etat.load();
    const float progres = lireProgres();

    // A state that was listening or computing on the last tick always counts as changed, so the
    // pulsing light is repainted on every tick while it animates.
    const bool change = texte != libelle || etat != dernierEtat || std::abs (progres - dernierProgres) > 0.004f
                        || dernierEtat == ecoute || dernierEtat == calcul;
    libelle = texte;
    dernierEtat = etat;
    dernierProgres = progres;
    if (change)
        repaint();
    return change;
}

void VelmoraEditor::BoutonAuto::mouseEnter (const juce::MouseEvent&)
{
    survol = true;
    repaint();
}

void VelmoraEditor::BoutonAuto::mouseExit (const juce::MouseEvent&)
{
    survol = false;
    repaint();
}

void VelmoraEditor::BoutonAuto::mouseUp (const juce::MouseEvent& e)
{
    const int x = e.x, y = e.y;
    // A release outside the button does nothing, so a press dragged off it is cancelled.
    if (! (x >= 0 && x < getWidth() && y >= 0 && y < getHeight()))
        return;

    auto& a = processeur.autoReglage;
    a.parametres = &processeur.arbreParametres;
    // From idle or failed, a click starts when the Auto is ready and otherwise fails with the
    // not-ready reason. While listening a click stops, once applied it undoes, and while computing
    // it is ignored.
    switch (a.etat.load())
    {
        case repos:
        case echec:
            if (a.estPret())
                a.demarrer();
            else
                a.echouer (Auto::raisonPasPret());
            break;
        case ecoute: a.arreter(); break;
        case applique: a.annuler(); break;
        default: break;
    }
    // Refreshed at once so the caption follows the click without waiting for the next poll.
    rafraichir();
    if (auClic)
        auClic();
}

void VelmoraEditor::BoutonAuto::paint (juce::Graphics& g)
{
    const auto& p = lirePaletteActive();
    const float w1 = (float) juce::jmax (getWidth() - 1, 0);
    const float h1 = (float) juce::jmax (getHeight() - 1, 0);
    const int s = dernierEtat;
    const bool anime = s == ecoute || s == calcul;
    const double t = juce::Time::getMillisecondCounterHiRes();
    // A sine from 0 to 1 at 6 radians per second, one cycle in about 1.05 s; it is 0 when nothing
    // animates.
    const float pulse = anime ? (float) (0.5 + 0.5 * std::sin (t / 1000.0 * 6.0)) : 0.0f;
    const juce::Rectangle<float> corps (0.5f, 0.5f, w1, h1);

    // 1. Body.
    if (s == applique)
    {
        g.setGradientFill (juce::ColourGradient (p.selectionHaut, 0.5f, 0.5f, p.selectionBas, w1 + 0.5f, h1 + 0.5f, false));
        g.fillRoundedRectangle (corps, 7.0f);
        if (survol)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 38));
            g.fillRoundedRectangle (corps, 7.0f);
        }
    }
    else
    {
        g.setColour (survol ? p.bordZone : p.fondZone);
        g.fillRoundedRectangle (corps, 7.0f);
        if (s == echec)
            g.setColour (p.attention.withAlpha (octetAlpha (0.8f)));
        else if (anime)
            g.setColour (p.accent.withAlpha (octetAlpha (0.55f + 0.4f * pulse)));
        else
            g.setColour (p.accent.withAlpha (octetAlpha (0.7f)));
        g.drawRoundedRectangle (corps, 7.0f, 1.0f);
    }

    const float yc = h1 * 0.5f + 0.5f;

    // 2. Halo and light.
    if (anime)
    {
        g.setColour (p.accent.withAlpha (octetAlpha (0.15f + 0.25f * pulse)));
        g.fillEllipse (9.5f, yc - 9.0f, 18.0f, 18.0f);
    }
    if (s == applique)
        g.setColour (p.texteSurSelection);
    else if (anime)
        g.setColour (p.accent.interpolatedWith (p.accentClair, pulse));
    else
        g.setColour (p.voyantEteint);
    g.fillEllipse (14.0f, yc - 4.5f, 9.0f, 9.0f);

    // 3. Caption, from x = 34 to 9 pixels before the right edge.
    g.setColour (s == applique ? p.texteSurSelection : p.textePrincipal);
    g.setFont (police (11.5f));
    // The width runs from x = 34 less 8 pixels and is never negative: w1 = 139 gives 97. The text
    // stays on one line, shrinking to 80 % if needed.
    g.drawFittedText (libelle, 34, 0, juce::roundToInt (juce::jmax (juce::jmax (w1 - 34.0f, 0.0f) - 8.0f, 0.0f)),
                      juce::roundToInt (h1), juce::Justification::centred, 1, 0.8f);

    // 4. Progress bar while listening.
    if (s == ecoute)
    {
        // With w1 = 139 the track is 95 pixels, filled to 47.5 pixels at progress 0.5.
        const juce::Rectangle<float> piste (34.5f, h1 - 5.5f, w1 - 44.0f, 2.5f);
        g.setColour (p.bordZone);
        g.fillRoundedRectangle (piste, 1.2f);
        g.setColour (p.accent);
        g.fillRoundedRectangle (piste.withWidth (juce::jmax ((w1 - 44.0f) * juce::jlimit (0.0f, 1.0f, dernierProgres), 0.0f)),
                                1.2f);
    }
}
