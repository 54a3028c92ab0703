/*
 * Parses three embedded SVG path strings once into a shared CheminsLogo and draws the logo from
 * them at a requested height. dessinerLogo places the mark through dessinerMarque at the scale
 * calculerUniteLogo gives, then the lettering at H / 750 to its right after a 0.35 H gap.
 * mesurerLogo repeats the same width sum without drawing, so the two must change together. Each
 * draw copies the cached paths before transforming them, so the shared shapes stay in design
 * units.
 */
#include "logo.h"

#include <ressources_velmora.h>

namespace {

juce::Path lireChemin (const char* donnees, int taille)
{
    return juce::Drawable::parseSVGPath (juce::String::fromUTF8 (donnees, taille).trim());
}

} // namespace

const CheminsLogo& cheminsLogo()
{
    // Built on the first call only; later calls return the same parsed paths.
    static const CheminsLogo chemins {
        lireChemin (ressources::logo_barres_txt, ressources::logo_barres_txtSize),
        lireChemin (ressources::logo_points_txt, ressources::logo_points_txtSize),
        lireChemin (ressources::logo_lettres_txt, ressources::logo_lettres_txtSize),
    };
    return chemins;
}

float calculerUniteLogo (float hauteur)
{
    // At H = 15 this gives 0.28125 pixels per mark unit, so the mark's 80 units of height come to
    // 22.5 pixels, that is 1.5 H.
    return hauteur * 1.5f / 80.0f;
}

float mesurerLogo (float hauteur)
{
    // At H = 15: 91 × 0.28125 = 25.59 for the bars, plus a 5.25 gap, plus 4585 × 0.02 = 91.7 for
    // the lettering, about 122.5 pixels in all.
    return 91.0f * calculerUniteLogo (hauteur) + 0.35f * hauteur + 4585.0f * (hauteur / 750.0f);
}

void dessinerMarque (juce::Graphics& g, const juce::AffineTransform& transformation, float opacite,
                     juce::Colour debut, juce::Colour fin)
{
    // Copies, because applyTransform changes the path it is called on.
    auto barres = cheminsLogo().barres;
    auto points = cheminsLogo().points;
    barres.applyTransform (transformation);
    points.applyTransform (transformation);

    // One gradient over the union of both transformed shapes, so bars and dots share the same
    // colour ramp from bottom-left to top-right.
    const auto u = barres.getBounds().getUnion (points.getBounds());
    const juce::ColourGradient degrade (debut, u.getX(), u.getBottom(), fin, u.getRight(), u.getY(), false);

    g.setGradientFill (degrade);
    g.setOpacity (opacite);
    g.fillPath (barres);
    g.setGradientFill (degrade);
    g.setOpacity (0.38f * opacite);
    g.fillPath (points);
}

juce::Rectangle<float> dessinerLogo (juce::Graphics& g, juce::Point<float> ancre, float hauteur,
                                     juce::Colour couleurLettres, float opacite,
                                     juce::Colour debut, juce::Colour fin)
{
    const float u = calculerUniteLogo (hauteur), k = hauteur / 750.0f;
    const float x = ancre.x, yc = ancre.y;

    // Subtracting 4.5 u puts the bars' left edge on ancre.x, and subtracting 50 u puts the mark's
    // centre line on ancre.y.
    dessinerMarque (g, juce::AffineTransform::scale (u).translated (x - 4.5f * u, yc - 50.0f * u), opacite, debut, fin);

    auto lettres = cheminsLogo().lettres;
    const float ligneDeBase = yc + 0.5f * hauteur;
    // The lettering starts at x = 37 in its own units, so subtracting 37 k makes it begin right
    // after the mark and the 0.35 H gap; its baseline sits 0.5 H below the centre line.
    lettres.applyTransform (juce::AffineTransform::scale (k).translated (x + 91.0f * u + 0.35f * hauteur - 37.0f * k,
                                                                         ligneDeBase));
    // A negative opacity draws nothing rather than wrapping the alpha byte round.
    const int alpha = juce::jlimit (0, 255, juce::roundToInt ((float) couleurLettres.getAlpha() * opacite));
    // For example, an alpha of 255 at opacity 0.5 gives 127.5, which rounds to 128.
    g.setColour (couleurLettres.withAlpha ((juce::uint8) alpha));
    g.fillPath (lettres);

    // The top is the higher of the lettering's top (816 units above the baseline) and the mark's
    // top (0.75 H above the centre); the bottom likewise takes the lower edge. The width matches
    // mesurerLogo.
    const float haut = juce::jmin (ligneDeBase - 816.0f * k, yc - 0.75f * hauteur);
    const float bas = juce::jmax (ligneDeBase + 16.0f * k, yc + 0.75f * hauteur);
    return { x, haut, 91.0f * u + 0.35f * hauteur + 4585.0f * k, bas - haut };
}
