/*
 * Draws a rotary knob for one parameter and the strings it shows. Bouton owns a rotary
 * juce::Slider, attached to the parameter when the tree has one, and given the sansDessin
 * look-and-feel. Its own paint draws every visual (caption, track, value arc, ticks, end labels,
 * cap, pointer, value text and hint) around a fixed centre that resized also uses to place the
 * slider. The free formater functions turn a raw parameter value into the text the formateur
 * member shows under the knob.
 */
#include "bouton.h"

#include "textes.h"
#include "theme.h"

#include <cmath>

namespace {

constexpr float pi = juce::MathConstants<float>::pi;
// demiArc is 135° in radians. The drawn arc runs from −demiArc to +demiArc, a 270° span.
constexpr float demiArc = 0.75f * pi; // the arc spans ±135°

juce::Colour avecAlpha (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

} // namespace

juce::String formaterDrive (double x)
{
    // One decimal below 9.95, none above. So 9.9 shows "9.9 %", while 9.96 shows "10 %" instead of
    // "10.0 %".
    return texteNombre (x, x < 9.95 ? 1 : 0) + " %";
}

juce::String formaterTon (double x)
{
    return texteSigne (x, 0);
}

juce::String formaterCaractere (double x)
{
    // Values within ±0.5 would round to 0, so they show "style". Otherwise the sign picks the word
    // and the magnitude is rounded: −2.6 gives "Odd 3".
    if (std::abs (x) < 0.5)
        return "style";
    return juce::String (x < 0.0 ? "Odd " : "Even ") + juce::String (juce::roundToInt (std::abs (x)));
}

juce::String formaterCoupeBas (double x)
{
    // Anything at or below 10.5 reads as off instead of a frequency.
    if (x <= 10.5)
        return "Off";
    return texteFrequence (x);
}

juce::String formaterMix (double x)
{
    return juce::String (juce::roundToInt (x)) + " %";
}

juce::String formaterSortie (double x)
{
    return texteSigne (x, 1) + " dB";
}

VelmoraEditor::Bouton::Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& identifiant,
                               const char* titreTexte, bool estGrand, int varianteCouleur, Formateur f,
                               const char* min, const char* max, const char* aideTexte)
    : titre (convertirTexte (titreTexte)),
      texteMin (convertirTexte (min)),
      texteMax (convertirTexte (max)),
      aide (convertirTexte (aideTexte)),
      grand (estGrand),
      variante (varianteCouleur),
      formateur (std::move (f))
{
    curseur.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // JUCE measures these angles clockwise from 12 o'clock. 1.25π is −135° and 2.75π is +135°, so
    // the slider's range covers exactly the arc paint draws.
    curseur.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    curseur.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    auto* parametre = arbre.getParameter (identifiant);
    if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (parametre))
    {
        const auto& plage = p->getNormalisableRange();
        // The default is clamped to [0, 1], mapped to the real range and snapped to a legal step,
        // so a double-click returns to a value the parameter can hold.
        const float defaut = plage.snapToLegalValue (
            plage.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getDefaultValue())));
        curseur.setDoubleClickReturnValue (true, defaut);
    }

    if (&curseur.getLookAndFeel() != &sansDessin)
        curseur.setLookAndFeel (&sansDessin);
    // The large knob needs 320 px of drag for its full range, the small one 240.
    curseur.setMouseDragSensitivity (grand ? 320 : 240);
    // paint reads the slider's value, so each change must trigger a repaint.
    curseur.onValueChange = [this] { repaint(); };
    addAndMakeVisible (curseur);

    // Without the parameter the knob stays a dead control: nothing to attach,
    // no default to return to.
    if (parametre != nullptr)
        attache = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (arbre, identifiant, curseur);

    // The component itself ignores clicks but its children receive them. Only the slider's square
    // reacts; clicks elsewhere pass through.
    setInterceptsMouseClicks (false, true);
}

VelmoraEditor::Bouton::~Bouton()
{
    // Detaches sansDessin so the slider no longer points at it while the members are destroyed.
    curseur.setLookAndFeel (nullptr);
}

void VelmoraEditor::Bouton::setTooltip (const juce::String& texte)
{
    juce::SettableTooltipClient::setTooltip (texte);
    // The tooltip is also set on the slider, because the slider, not this component, receives the
    // hover.
    curseur.setTooltip (texte);
}

juce::Point<float> VelmoraEditor::Bouton::centre() const noexcept
{
    // The centre's height is fixed (104 or 54 px), not derived from the bounds; only x follows the
    // width.
    return { (float) getWidth() / 2.0f, grand ? 104.0f : 54.0f };
}

float VelmoraEditor::Bouton::angleDe (double valeur)
{
    // Maps the value's proportion 0..1 onto −135°..+135°. Proportion 0.5 gives 0.5·1.5π − 0.75π =
    // 0, straight up.
    return (float) curseur.valueToProportionOfLength (valeur) * 1.5f * pi - demiArc;
}

bool VelmoraEditor::Bouton::estBipolaire() const
{
    // True only when the range straddles zero. The value arc and a major tick then start from 0
    // instead of the range's start.
    return curseur.getMinimum() < 0.0 && curseur.getMaximum() > 0.0;
}

void VelmoraEditor::Bouton::resized()
{
    // The slider is a square of 126 or 58 px centred on the knob's centre.
    const int cote = grand ? 126 : 58;
    const auto c = centre();
    curseur.setBounds (juce::roundToInt (c.x - (float) cote / 2.0f), juce::roundToInt (c.y - (float) cote / 2.0f),
                       cote, cote);
}

void VelmoraEditor::Bouton::paint (juce::Graphics& g)
{
    const auto& p = lirePaletteActive();
    const float largeur = (float) getWidth();
    const auto c = centre();
    const float R = rayonArc();
    const float r = rayonCapuchon();
    const double v = curseur.getValue();
    const bool bipolaire = estBipolaire();
    const float e = angleDe (v);
    const float f = bipolaire ? angleDe (0.0) : -demiArc;
    // The knob counts as at rest when the value angle is within 0.01 rad of the origin. Then no
    // value arc and no pointer glow are drawn.
    const bool auRepos = std::abs (e - f) < 0.01f;
    const juce::Colour couleurArc = variante == 1 ? p.accentClair : p.accent;
    // The glow colour always comes from the dark palette, whatever palette is active.
    const juce::Colour lueur = variante == 1 ? paletteSombre.accentClair : paletteSombre.accent;
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle bout = juce::PathStrokeType::rounded;

    auto arc = [&] (float de, float a)
    {
        juce::Path chemin;
        chemin.addCentredArc (c.x, c.y, R, R, 0.0f, de, a, true);
        return chemin;
    };
    auto ligne = [&] (juce::Point<float> a, juce::Point<float> b, float epaisseur)
    { g.drawLine (a.x, a.y, b.x, b.y, epaisseur); };

    // 1. Caption.
    g.setColour (p.textePrincipal);
    g.setFont (police (grand ? 15.0f : 11.0f));
    g.drawText (titre, 0, 0, getWidth(), juce::jmin (getHeight(), grand ? 20 : 16),
                juce::Justification::centred, true);

    // 2. Track.
    g.setColour (p.pisteBouton);
    g.strokePath (arc (-demiArc, demiArc), juce::PathStrokeType (grand ? 7.0f : 4.0f, joint, bout));

    // 3. Value arc, from the origin (0 on a bipolar knob, else the start) to the value.
    if (! auRepos)
    {
        // jmin/jmax order the angles, so a bipolar value below zero still gives a valid arc from
        // value to origin.
        const auto valeur = arc (juce::jmin (e, f), juce::jmax (e, f));
        // On the large knob, two wider translucent strokes under the arc form a glow.
        if (grand)
        {
            g.setColour (avecAlpha (couleurArc, 26));
            g.strokePath (valeur, juce::PathStrokeType (22.0f, joint, bout));
            g.setColour (avecAlpha (couleurArc, 46));
            g.strokePath (valeur, juce::PathStrokeType (13.0f, joint, bout));
        }
        g.setColour (couleurArc);
        g.strokePath (valeur, juce::PathStrokeType (grand ? 7.0f : 4.0f, joint, bout));
    }

    // 4. Ticks. Ticks of one kind never overlap, so one filled path of line
    // segments draws what one drawLine per tick would, at a fraction of the cost.
    {
        const int N = grand ? 20 : 10;
        const float debutTic = R + (grand ? 9.0f : 5.0f);
        juce::Path majeurs, mineurs;
        for (int i = 0; i <= N; ++i)
        {
            // N intervals give N + 1 ticks. With N = 20, ticks sit every 13.5° from −135° to
            // +135°.
            const float angle = (float) i * 1.5f * pi / (float) N - demiArc;
            // Majors are the two ends, plus the centre tick (i = N/2, angle 0) on a bipolar knob.
            const bool majeur = i == 0 || i == N || (bipolaire && i == N / 2);
            const float finTic = R + (majeur ? (grand ? 16.0f : 10.0f) : (grand ? 13.0f : 8.0f));
            const auto a = placerSurCercle (c, angle, debutTic), b = placerSurCercle (c, angle, finTic);
            (majeur ? majeurs : mineurs).addLineSegment ({ a, b }, majeur ? 1.6f : 1.0f);
        }
        g.setColour (p.texteSecondaire);
        g.fillPath (majeurs);
        g.setColour (doserAlpha (p.texteDiscret, 0.5f));
        g.fillPath (mineurs);
    }

    // 5. End labels, below the arc's ends, pushed outwards.
    {
        const float D = R + (grand ? 20.0f : 12.0f);
        const float B = grand ? 14.0f : 8.0f;
        const float W = grand ? 60.0f : 44.0f;
        g.setColour (p.texteDiscret);
        g.setFont (policeSimple (grand ? 11.0f : 9.0f, juce::Font::bold));
        // sin(−135°) and cos(−135°) are both about −0.707. The left label thus sits at c.x −
        // 0.707D − B and c.y + 0.707D + 7, below and left of the arc's start; the right one
        // mirrors it.
        const juce::Point<float> gauche (c.x + D * std::sin (-demiArc) - B, c.y - D * std::cos (-demiArc) + 7.0f);
        const juce::Point<float> droite (c.x + D * std::sin (demiArc) + B, c.y - D * std::cos (demiArc) + 7.0f);
        g.drawText (texteMin, juce::Rectangle<float> (W, 13.0f).withCentre (gauche), juce::Justification::centred, false);
        g.drawText (texteMax, juce::Rectangle<float> (W, 13.0f).withCentre (droite), juce::Justification::centred, false);
    }

    // 6. Cap shadow.
    g.setColour (p.ombreBouton);
    // The shadow is 7.5% wider than the cap and shifted down by 0.14r.
    g.fillEllipse (juce::Rectangle<float> (2.15f * r, 2.15f * r).withCentre ({ c.x, c.y + 0.14f * r }));

    // 7. Cap.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF323D38), c.x - r, c.y - r,
                                             juce::Colour (0xFF040605), c.x + r, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    // 8. Machined grooves, alternately brighter and fainter (two paths, as the ticks).
    {
        const int K = grand ? 72 : 36;
        juce::Path pairs, impairs;
        for (int j = 0; j < K; ++j)
        {
            // K grooves evenly around the cap. Even and odd indices go to separate paths, so two
            // fills alternate their brightness.
            const float angle = (float) j * 2.0f * pi / (float) K;
            (j % 2 == 0 ? pairs : impairs)
                .addLineSegment ({ placerSurCercle (c, angle, 0.84f * r), placerSurCercle (c, angle, 0.985f * r) }, 1.0f);
        }
        g.setColour (avecAlpha (juce::Colours::white, 28));
        g.fillPath (pairs);
        g.setColour (avecAlpha (juce::Colours::white, 8));
        g.fillPath (impairs);
    }

    // 9. Inner cap.
    const float rho = 0.78f * r;
    g.setColour (avecAlpha (juce::Colours::black, 178));
    g.drawEllipse (c.x - rho, c.y - rho, 2.0f * rho, 2.0f * rho, 1.2f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3B4741), c.x - 0.35f * rho, c.y - 0.45f * rho,
                                             juce::Colour (0xFF0A0F0C), c.x + 0.6f * rho, c.y + 0.7f * rho, true));
    g.fillEllipse (c.x - rho, c.y - rho, 2.0f * rho, 2.0f * rho);

    // 10. Highlight.
    g.setColour (avecAlpha (juce::Colours::white, 20));
    g.fillEllipse (juce::Rectangle<float> (0.9f * rho, 0.5f * rho).withCentre ({ c.x - 0.3f * rho, c.y - 0.45f * rho }));

    // 11. Pointer.
    const auto a = placerSurCercle (c, e, 0.24f * r);
    // The pointer runs along the value angle from 0.24r to 0.92r. It gets a glow on the large knob
    // when not at rest, then a black copy offset 0.8 px as a shadow, then the line itself.
    const auto b = placerSurCercle (c, e, 0.92f * r);
    if (grand && ! auRepos)
    {
        g.setColour (avecAlpha (lueur, 89));
        ligne (a, b, 7.0f);
    }
    const juce::Point<float> decalage (0.8f, 0.8f);
    g.setColour (avecAlpha (juce::Colours::black, 128));
    ligne (a + decalage, b + decalage, grand ? 3.6f : 2.4f);
    g.setColour (auRepos ? juce::Colour (0xFFF0F6F3) : lueur.interpolatedWith (juce::Colours::white, 0.45f));
    ligne (a, b, grand ? 3.2f : 2.2f);

    // 12. Value text.
    const float y0 = c.y + R + (grand ? 28.0f : 17.0f);
    const float h0 = grand ? 24.0f : 15.0f;
    g.setColour (variante == 1 ? p.textePrincipal : couleurArc);
    g.setFont (policeParDefaut (grand ? 21.0f : 12.0f, juce::Font::bold));
    // Without a formateur the value text is empty.
    g.drawText (formateur ? formateur (v) : juce::String(),
                juce::Rectangle<float> (c.x - largeur / 2.0f, y0 - h0 / 2.0f, largeur, h0),
                juce::Justification::centred, true);

    // 13. Hint line.
    if (aide.isNotEmpty())
    {
        g.setColour (p.texteDiscret);
        g.setFont (policeSimple (grand ? 11.5f : 10.0f, juce::Font::plain));
        // The hint box is 20 px wider than the component, centred on the knob, starting 14 or 8 px
        // below the value text's centre.
        g.drawText (aide, juce::Rectangle<float> (c.x - (largeur + 20.0f) / 2.0f, y0 + (grand ? 14.0f : 8.0f),
                                                  largeur + 20.0f, 14.0f),
                    juce::Justification::centred, true);
    }
}
