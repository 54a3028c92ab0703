/*
 * Builds the logo's SVG path texts from numbers alone. nombre writes each coordinate with at most
 * three decimals and no trailing zeros, point joins a pair, and polygone and barreArrondie build
 * closed outlines from those points. The mark places nine rounded bars and three dots on one
 * pitch. Each letter function draws its glyph with the left edge at the x it is given, and
 * cheminLettres moves x along by each letter's width plus a fixed gap.
 */
#include "formes_logo.h"

#include <initializer_list>
#include <utility>

namespace {

juce::String nombre (double v)
{
    // Three decimals first: 4.5 gives "4.500", which trims to "4.5", and 70.0 gives "70.000",
    // which trims to "70". The dot test keeps a whole number written without decimals from losing
    // its zeros. A tiny negative such as -0.0001 comes out as "-0.000" and trims to "-0", which is
    // written as "0".
    auto t = juce::String (v, 3);
    if (t.containsChar ('.'))
        t = t.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return t == "-0" ? juce::String ("0") : t;
}

juce::String point (double x, double y) { return nombre (x) + "," + nombre (y); }

// A closed outline of straight segments from a list of points.
juce::String polygone (std::initializer_list<std::pair<double, double>> points)
{
    juce::String s;
    bool premier = true;
    for (auto [x, y] : points)
    {
        // The first point opens the outline with M and each later point adds an L. An empty list
        // returns just " Z".
        s << (premier ? "M" : " L") << point (x, y);
        premier = false;
    }
    return s + " Z";
}

// A vertical bar of width w from y = haut to y = bas with half-round ends,
// clockwise. Each end is two cubic quarter circles rather than an SVG arc: the
// parser turns an arc into some sixty straight segments whatever the size it is
// drawn at, where a curve is flattened only as finely as the drawn size needs.
juce::String barreArrondie (double x, double w, double haut, double bas)
{
    // 0.5522847498 is the usual cubic handle for a quarter circle of radius 1. For w = 7, r = 3.5
    // and c ≈ 1.933. m is the bar's centre and d its right edge. The straight side runs from haut
    // + r down to bas - r, so the bar needs bas - haut ≥ w. The dots, 10 or 14 long, meet this.
    const double r = w / 2.0, c = 0.5522847498 * r, m = x + r, d = x + w;
    juce::String e;
    e << "M" << point (x, haut + r)
      << " C" << point (x, haut + r - c) << " " << point (m - c, haut) << " " << point (m, haut)
      << " C" << point (m + c, haut) << " " << point (d, haut + r - c) << " " << point (d, haut + r)
      << " L" << point (d, bas - r)
      << " C" << point (d, bas - r + c) << " " << point (m + c, bas) << " " << point (m, bas)
      << " C" << point (m - c, bas) << " " << point (x, bas - r + c) << " " << point (x, bas - r) << " Z";
    return e;
}

// Bar i's left edge is 4.5 + 10.5·i, so bar 0 spans 4.5 to 11.5 and bar 8 ends at 4.5 + 84 + 7 =
// 95.5.
constexpr double largeurBarre = 7.0, pas = 10.5, gaucheMarque = 4.5, basMarque = 90.0;
constexpr double coupe = 30.0;                     // where the middle bars are cut
constexpr double hauts[9] = { 70, 54, 40, coupe, coupe, coupe, 40, 54, 70 };
// These are the tops of the dots above bars 3 to 5. All three end at y = 24, which leaves a gap of
// 6 above the cut at 30.
constexpr double hautsPoints[3] = { 14, 10, 14 };  // the crest that was cut off
constexpr double basPoints = 24.0;

// Because y grows downwards, the cap line lies at -800 above the baseline at 0.
constexpr double epaisseur = 128.0; // vertical stems
constexpr double hautCap = -800.0;

juce::String lettreD (double x)
{
    // The outer outline has quadratic corners of radius 280 on the right. The second subpath is
    // the counter, inset by the stem width and traced the other way round.
    const double w = 560, r = 280, s = epaisseur;
    juce::String e;
    e << "M" << point (x, 0) << " L" << point (x, hautCap) << " L" << point (x + w - r, hautCap)
      << " Q" << point (x + w, hautCap) << " " << point (x + w, hautCap + r)
      << " L" << point (x + w, -r) << " Q" << point (x + w, 0) << " " << point (x + w - r, 0) << " Z";
    e << " M" << point (x + s, -s) << " L" << point (x + w - r, -s)
      << " Q" << point (x + w - s, -s) << " " << point (x + w - s, -r)
      << " L" << point (x + w - s, hautCap + r) << " Q" << point (x + w - s, hautCap + s) << " "
      << point (x + w - r, hautCap + s) << " L" << point (x + s, hautCap + s) << " Z";
    return e;
}

juce::String lettreO (double x)
{
    // h is half the width, so the top and the bottom are full half-rounds. The counter is inset by
    // 128 across and 120 down, which gives ri = (600 − 256) / 2 = 172.
    const double w = 600, h = w / 2, haut = -816, bas = 16;
    const double ex = epaisseur, ey = 120;
    const double hi = haut + ey, bi = bas - ey, gi = x + ex, di = x + w - ex, ri = (di - gi) / 2;
    juce::String e;
    e << "M" << point (x + h, haut) << " Q" << point (x + w, haut) << " " << point (x + w, haut + h)
      << " L" << point (x + w, bas - h) << " Q" << point (x + w, bas) << " " << point (x + h, bas)
      << " Q" << point (x, bas) << " " << point (x, bas - h) << " L" << point (x, haut + h)
      << " Q" << point (x, haut) << " " << point (x + h, haut) << " Z";
    e << " M" << point (x + h, hi) << " Q" << point (gi, hi) << " " << point (gi, hi + ri)
      << " L" << point (gi, bi - ri) << " Q" << point (gi, bi) << " " << point (x + h, bi)
      << " Q" << point (di, bi) << " " << point (di, bi - ri) << " L" << point (di, hi + ri)
      << " Q" << point (di, hi) << " " << point (x + h, hi) << " Z";
    return e;
}

juce::String lettreV (double x)
{
    // Inner edges parallel to the outer ones: slope 230 / 800.
    const double pente = 230.0 / 800.0, sommet = -800.0 + 160.0 / pente;
    return polygone ({ { x, hautCap }, { x + 140, hautCap }, { x + 300, sommet }, { x + 460, hautCap },
                       { x + 600, hautCap }, { x + 370, 0 }, { x + 230, 0 } });
}

juce::String lettreR (double x)
{
    const double s = epaisseur;
    juce::String e;
    e << "M" << point (x, 0) << " L" << point (x, hautCap) << " L" << point (x + 330, hautCap)
      << " Q" << point (x + 540, hautCap) << " " << point (x + 540, -590)
      << " Q" << point (x + 540, -400) << " " << point (x + 390, -384)
      << " L" << point (x + 560, 0) << " L" << point (x + 418, 0) << " L" << point (x + 238, -376)
      << " L" << point (x + s, -376) << " L" << point (x + s, 0) << " Z";
    e << " M" << point (x + s, -504) << " L" << point (x + 320, -504)
      << " Q" << point (x + 412, -504) << " " << point (x + 412, -588)
      << " Q" << point (x + 412, hautCap + s) << " " << point (x + 320, hautCap + s)
      << " L" << point (x + s, hautCap + s) << " Z";
    return e;
}

juce::String lettreA (double x)
{
    // Legs of slope 235 / 800, 140 wide across; the bar from -290 to -170.
    const double w = 620, pente = 235.0 / 800.0, jambe = 140;
    // interieur(y) is the inner edge's distance from each side at height y: interieur(-170) = 140
    // + 0.29375·170 ≈ 189.9. pointe is where the two inner edges meet at w/2, near y = -578.7. The
    // triangle is the counter; the band between -290 and -170 stays filled as the bar.
    const auto interieur = [&] (double y) { return jambe + pente * -y; };
    const double pointe = -(w / 2 - jambe) / pente;
    return polygone ({ { x, 0 }, { x + 235, hautCap }, { x + w - 235, hautCap }, { x + w, 0 },
                       { x + w - jambe, 0 }, { x + w - interieur (-170), -170 }, { x + interieur (-170), -170 },
                       { x + jambe, 0 } })
         + " " + polygone ({ { x + interieur (-290), -290 }, { x + w - interieur (-290), -290 }, { x + w / 2, pointe } });
}

juce::String lettreN (double x)
{
    return polygone ({ { x, 0 }, { x, hautCap }, { x + 140, hautCap }, { x + 452, -250 }, { x + 452, hautCap },
                       { x + 580, hautCap }, { x + 580, 0 }, { x + 440, 0 }, { x + epaisseur, -550 },
                       { x + epaisseur, 0 } });
}

juce::String lettreE (double x)
{
    // g = x + 176 leaves a 48-unit gap after the stem, so each arm is its own outline. The middle
    // arm is 60 shorter and spans -460 to -340.
    const double s = epaisseur, g = x + s + 48, w = 480;
    const auto bras = [&] (double droite, double haut, double bas)
    { return polygone ({ { g, haut }, { droite, haut }, { droite, bas }, { g, bas } }); };
    return polygone ({ { x, hautCap }, { x + s, hautCap }, { x + s, 0 }, { x, 0 } }) + " "
         + bras (x + w, hautCap, hautCap + 120) + " " + bras (x + w - 60, -460, -340) + " " + bras (x + w, -120, 0);
}

} // namespace

juce::String cheminBarres()
{
    juce::StringArray parties;
    for (int i = 0; i < 9; ++i)
        parties.add (barreArrondie (gaucheMarque + pas * i, largeurBarre, hauts[i], basMarque));
    return parties.joinIntoString (" ");
}

juce::String cheminPoints()
{
    juce::StringArray parties;
    // Adding 3 to the index puts the three dots over bars 3 to 5, the ones cut at coupe.
    for (int i = 0; i < 3; ++i)
        parties.add (barreArrondie (gaucheMarque + pas * (i + 3), largeurBarre, hautsPoints[i], basPoints));
    return parties.joinIntoString (" ");
}

juce::String cheminLettres()
{
    // Advance widths 560, 600, 600, 560, 620, 580, 480 with 97.5 between letters:
    // 37 + 4585 = 4622 at the E's right edge.
    const double largeurs[7] = { 560, 600, 600, 560, 620, 580, 480 };
    // Each entry here pairs by index with the width in largeurs.
    juce::String (*const lettres[7]) (double) = { lettreD, lettreO, lettreV, lettreR, lettreA, lettreN, lettreE };
    juce::StringArray parties;
    double x = 37.0;
    for (int i = 0; i < 7; ++i)
    {
        parties.add (lettres[i] (x));
        x += largeurs[i] + 97.5;
    }
    return parties.joinIntoString (" ");
}
