// What the window paints under its children besides the picture: the knob
// card (gradient, glow behind Drive, outline, grooves) and the status line's
// colours, badge and right part.

#include "outils_editeur.h"

#include <pied.h>

using namespace dovrane::autoreglage;

namespace {

// The window's own painting only, without its children.
juce::Image peindreSeul (VelmoraEditor& e)
{
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (image);
    e.paint (g);
    return image;
}

juce::Colour carteA (float y, float ky, float kh)
{
    return paletteClaire.carteHaut.interpolatedWith (paletteClaire.carteBas, (y + 0.5f - ky) / kh);
}

// Counts the pixels of a zone that a predicate accepts.
template <typename Predicat>
int compter (const juce::Image& image, juce::Rectangle<int> zone, Predicat accepte)
{
    int n = 0;
    for (int y = zone.getY(); y < zone.getBottom(); ++y)
        for (int x = zone.getX(); x < zone.getRight(); ++x)
            n += accepte (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

bool estVertVif (juce::Colour c) { return c.getGreen() > 120 && c.getGreen() > c.getRed() + 60 && c.getGreen() > c.getBlue() + 30; }
bool estAmbre (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 80 && c.getGreen() > c.getBlue() + 20; }
bool estClair (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150; }

} // namespace

TEST_F (EssaiEditeur, CarteDesBoutons)
{
    auto& e = ouvrir();
    const auto image = peindreSeul (e);
    const float ky = (float) e.zoneCarte.getY(), kh = (float) e.zoneCarte.getHeight();
    const auto& p = paletteClaire;

    struct Sonde { int x, y; juce::Colour attendu; const char* nom; };
    const Sonde sondes[] = {
        { 600, 330, carteA (330, ky, kh), "card gradient near the top" },
        { 600, 540, carteA (540, ky, kh), "card gradient near the bottom" },
        { 153, 412, carteA (412, ky, kh).overlaidWith (p.accent.withAlpha ((juce::uint8) 18)), "glow at the Drive centre" },
        { 153, 548, carteA (548, ky, kh), "no glow 136 pixels below it" },
        { 16, 432, carteA (432, ky, kh).overlaidWith (p.bordCarte), "outline" },
        { 292, 450, carteA (450, ky, kh).overlaidWith (p.rainureVerticale), "vertical groove" },
        { 293, 450, carteA (450, ky, kh).overlaidWith (p.rainureClaire), "its light edge" },
        { 292, 320, carteA (320, ky, kh), "the vertical groove stops 20 pixels from the top" },
        { 600, 406, carteA (406, ky, kh).overlaidWith (p.rainureHorizontale), "horizontal groove" },
        { 600, 407, carteA (407, ky, kh).overlaidWith (p.rainureClaire), "its light edge" },
        { 990, 406, carteA (406, ky, kh), "the horizontal groove ends 24 pixels from the right" },
    };
    for (const auto& s : sondes)
        EXPECT_TRUE (procheDe (image.getPixelAt (s.x, s.y), s.attendu, 2)) << s.nom;
}

// Light text on the dark picture, from the dark palette: the badge in its accent
// green, the message light and bold, or amber after a failure with no badge; the
// right part keeps its width however long the message.
TEST (LignePied, CouleursEtPlaces)
{
    const juce::Rectangle<int> zone (0, 0, 700, 18);
    const auto peindre = [&zone] (const TextesPied& t)
    {
        juce::Image image (juce::Image::ARGB, zone.getWidth(), zone.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF06140D));
        dessinerTextesPied (g, t, zone);
        return image;
    };
    const juce::Rectangle<int> gauche (0, 0, 40, 18), droite (560, 0, 140, 18);

    const auto ok = peindre (composerTextesPied (16, 104, 48000.0, true, applique, "Auto : Voix lead, Tube, Drive 42 %"));
    EXPECT_GT (compter (ok, gauche, estVertVif), 15) << "the AUTO badge in accent green";
    EXPECT_GT (compter (ok, { 50, 0, 200, 18 }, estClair), 150) << "the message, light";
    EXPECT_GT (compter (ok, droite, [] (juce::Colour c) { return c.getBrightness() > 0.4f; }), 40) << "latency and link";
    EXPECT_EQ (compter (ok, { 50, 0, 500, 18 }, estAmbre), 0);

    const auto rate = peindre (composerTextesPied (16, 104, 48000.0, true, echec, "Auto : pas assez de son"));
    EXPECT_EQ (compter (rate, { 0, 0, 560, 18 }, estVertVif), 0) << "no badge after a failure";
    EXPECT_GT (compter (rate, { 0, 0, 150, 18 }, estAmbre), 40) << "the message in amber";

    // A message far too long for the line: the right part is the same pixels.
    juce::String long_;
    for (int i = 0; i < 20; ++i)
        long_ << "Auto : une phrase bien trop longue ";
    const auto serre = peindre (composerTextesPied (16, 104, 48000.0, true, applique, long_));
    int differents = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 600; x < 700; ++x)
            differents += serre.getPixelAt (x, y) != ok.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differents, 0);
    enregistrerPng (serre, "pied_message_long.png");
}
