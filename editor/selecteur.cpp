/*
 * Two controls of the knob card tied to parameters through a juce::ParameterAttachment: a
 * six-segment style selector and an on/off switch. A click sends the new value as one complete
 * gesture. The attachment calls recevoirValeur back, which sets choisi or actif and repaints, so
 * what is shown follows the parameter, including changes made by the host. Only the hover state is
 * local. Both draw with fixed geometry: the selector's segments lie in the band y 22 to 54, inset
 * 6 pixels from each side, and the switch's box in y 40 to 72, inset 2 pixels.
 */
#include "selecteur.h"

#include "theme.h"

#include <noms_styles.h>

// UTF-8 texts, read by index beside dovrane::nomsStyles[i] in paint and converted with
// convertirTexte.
const char* const descriptionsStyles[6] = {
    "doux, 2e harmonique",
    "lampe, 2e + 3e",
    "bande, compress\xc3\xa9",
    "transistor, dur",
    "\xc3\xa9" "cr\xc3\xaa" "tage fort",
    "lo-fi : bits, fr\xc3\xa9quence",
};

//==============================================================================
VelmoraEditor::Selecteur::Selecteur (juce::RangedAudioParameter& parametre)
    : attache (parametre, [this] (float v) { recevoirValeur (v); }, nullptr)
{
    // Runs recevoirValeur once with the current value, so the first paint already shows the
    // parameter's state.
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

VelmoraEditor::Selecteur::~Selecteur() = default;

void VelmoraEditor::Selecteur::recevoirValeur (float valeur)
{
    // Rounds and clamps the parameter's value, so 2.6 selects segment 3 and anything outside the
    // range shows an end segment.
    choisi = juce::jlimit (0, 5, juce::roundToInt (valeur));
    repaint();
}

juce::Rectangle<float> VelmoraEditor::Selecteur::zoneSegment (int i) const
{
    // For a width of 300, each segment is (300 − 12) / 6 = 48 wide, and segment i starts at 6 + 48
    // i.
    const float s = ((float) getWidth() - 12.0f) / 6.0f;
    return { (float) i * s + 6.0f, 22.0f, s, 32.0f };
}

int VelmoraEditor::Selecteur::segmentEn (juce::Point<float> pos) const
{
    int trouve = -1;
    for (int i = 0; i < 6; ++i)
    {
        const auto z = zoneSegment (i);
        // Half-open bounds give a shared edge to the segment on its right.
        if (pos.x >= z.getX() && pos.x < z.getRight() && pos.y >= 22.0f && pos.y < 54.0f)
            trouve = i;
    }
    return trouve;
}

void VelmoraEditor::Selecteur::mouseMove (const juce::MouseEvent& e)
{
    const int h = segmentEn (e.position);
    // Repaints only when the hovered segment changes, not on every move.
    if (h != survol)
    {
        survol = h;
        repaint();
    }
}

void VelmoraEditor::Selecteur::mouseExit (const juce::MouseEvent&)
{
    survol = -1;
    repaint();
}

void VelmoraEditor::Selecteur::mouseDown (const juce::MouseEvent& e)
{
    for (int i = 0; i < 6; ++i)
    {
        const auto z = zoneSegment (i);
        // Uses the same bounds as segmentEn and sends the segment index as the parameter's value.
        if (e.position.x >= z.getX() && e.position.x < z.getRight() && e.position.y >= 22.0f && e.position.y < 54.0f)
            attache.setValueAsCompleteGesture ((float) i);
    }
}

void VelmoraEditor::Selecteur::paint (juce::Graphics& g)
{
    const auto& p = lirePaletteActive();
    const float w = (float) getWidth();

    g.setColour (p.textePrincipal);
    g.setFont (police (11.5f));
    // The title takes the top 16 pixels, above the segment band.
    g.drawText ("STYLE", 0, 0, getWidth(), juce::jmin (getHeight(), 16), juce::Justification::centred, true);

    g.setColour (p.fondZone);
    g.fillRoundedRectangle (6.0f, 22.0f, w - 12.0f, 32.0f, 7.0f);

    for (int i = 0; i < 6; ++i)
    {
        const auto z = zoneSegment (i);
        const float x = z.getX(), s = z.getWidth();
        // Each pill is inset 2 pixels into its segment, from y 24 to 52.
        const juce::Rectangle<float> pastille (x + 2.0f, 24.0f, juce::jmax (s - 4.0f, 0.0f), 28.0f);
        juce::Colour couleurNom = p.texteSecondaire;
        // Selection takes precedence over hover, so the chosen segment never shows the hover fill.
        if (i == choisi)
        {
            g.setGradientFill (juce::ColourGradient (p.selectionHaut, x, 22.0f, p.selectionBas, x + s, 54.0f, false));
            g.fillRoundedRectangle (pastille, 5.5f);
            couleurNom = p.texteSurSelection;
        }
        else if (i == survol)
        {
            g.setColour (p.bordZone.withAlpha ((juce::uint8) 178));
            g.fillRoundedRectangle (pastille, 5.5f);
            couleurNom = p.textePrincipal;
        }
        g.setColour (couleurNom);
        g.setFont (police (11.0f));
        g.drawText (juce::String (dovrane::nomsStyles[i]).toUpperCase(), z,
                    juce::Justification::centred, true);

        // The description sits below the band from y 58 and is widened 8 pixels on each side
        // beyond its segment.
        g.setColour (i == choisi ? doserAlpha (p.accentClair, 0.9f) : p.texteDiscret);
        g.setFont (policeSimple (10.0f, juce::Font::plain));
        g.drawText (convertirTexte (descriptionsStyles[i]), juce::Rectangle<float> (x - 8.0f, 58.0f, s + 16.0f, 13.0f),
                    juce::Justification::centred, true);
    }

    g.setColour (p.bordZone);
    // The half-pixel offsets put the 1-pixel stroke on whole pixels along the band's edge.
    g.drawRoundedRectangle (6.5f, 22.5f, juce::jmax (w - 13.0f, 0.0f), 31.0f, 7.0f, 1.0f);
}

//==============================================================================
VelmoraEditor::Interrupteur::Interrupteur (juce::RangedAudioParameter& parametre)
    : attache (parametre, [this] (float v) { recevoirValeur (v); }, nullptr)
{
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

VelmoraEditor::Interrupteur::~Interrupteur() = default;

void VelmoraEditor::Interrupteur::recevoirValeur (float valeur)
{
    // Any value above 0.5 counts as on.
    actif = valeur > 0.5f;
    repaint();
}

juce::Rectangle<float> VelmoraEditor::Interrupteur::boite() const
{
    return { 2.0f, 40.0f, (float) getWidth() - 4.0f, 32.0f };
}

void VelmoraEditor::Interrupteur::mouseEnter (const juce::MouseEvent&)
{
    survol = true;
    repaint();
}

void VelmoraEditor::Interrupteur::mouseExit (const juce::MouseEvent&)
{
    survol = false;
    repaint();
}

void VelmoraEditor::Interrupteur::mouseUp (const juce::MouseEvent& e)
{
    const float w = (float) getWidth();
    // Acts on release and only inside the box, toggling from the state currently shown.
    if (e.position.x >= 2.0f && e.position.x < w - 2.0f && e.position.y >= 40.0f && e.position.y < 72.0f)
        attache.setValueAsCompleteGesture (actif ? 0.0f : 1.0f);
}

void VelmoraEditor::Interrupteur::paint (juce::Graphics& g)
{
    const auto& p = lirePaletteActive();
    const float w = (float) getWidth();

    g.setColour (p.textePrincipal);
    g.setFont (police (11.0f));
    g.drawText ("AUTO GAIN", 0, 0, getWidth(), juce::jmin (getHeight(), 16), juce::Justification::centred, true);

    g.setColour (survol ? p.bordZone : p.fondZone);
    g.fillRoundedRectangle (boite(), 7.0f);

    // An alpha of 204 is 80 % of the accent.
    g.setColour (actif ? p.accent.withAlpha ((juce::uint8) 204) : p.bordZone);
    g.drawRoundedRectangle (2.5f, 40.5f, juce::jmax (w - 5.0f, 0.0f), 31.0f, 7.0f, 1.0f);

    if (actif)
    {
        g.setColour (p.accent.withAlpha ((juce::uint8) 64));
        // An 18-pixel halo around the same centre (18, 56) as the 9-pixel lamp.
        g.fillEllipse (9.0f, 47.0f, 18.0f, 18.0f);
    }
    g.setColour (actif ? p.accent : p.voyantEteint);
    g.fillEllipse (13.5f, 51.5f, 9.0f, 9.0f);

    g.setColour (actif ? p.textePrincipal : p.texteSecondaire);
    g.setFont (policeSimple (11.5f, juce::Font::bold));
    g.drawText (actif ? juce::String ("En service") : juce::String::fromUTF8 ("\xc3\x89teint"),
                juce::Rectangle<float> (30.0f, 40.0f, juce::jmax (w - 32.0f, 0.0f), 32.0f),
                juce::Justification::centredLeft, true);

    g.setColour (actif ? doserAlpha (p.accentClair, 0.9f) : p.texteDiscret);
    g.setFont (policeSimple (10.0f, juce::Font::plain));
    // The caption under the box, widened 8 pixels on each side.
    g.drawText (juce::String::fromUTF8 ("m\xc3\xaame volume"), juce::Rectangle<float> (-8.0f, 76.0f, w + 16.0f, 13.0f),
                juce::Justification::centred, true);
}
