// The logo: its three shapes in their design spaces, its measures, how the mark's
// gradient and opacities and the lettering's colour land, and its place in the header.

#include "outils_editeur.h"

#include <logo.h>

namespace {

int sousChemins (const juce::Path& p, int& fermes, int& cubiques)
{
    int n = 0;
    fermes = cubiques = 0;
    for (juce::Path::Iterator i (p); i.next();)
    {
        n += i.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
        fermes += i.elementType == juce::Path::Iterator::closePath ? 1 : 0;
        cubiques += i.elementType == juce::Path::Iterator::cubicTo ? 1 : 0;
    }
    return n;
}

void attendreRectangle (juce::Rectangle<float> lu, juce::Rectangle<float> attendu, float tolerance, const char* nom)
{
    EXPECT_NEAR (lu.getX(), attendu.getX(), tolerance) << nom;
    EXPECT_NEAR (lu.getY(), attendu.getY(), tolerance) << nom;
    EXPECT_NEAR (lu.getRight(), attendu.getRight(), tolerance) << nom;
    EXPECT_NEAR (lu.getBottom(), attendu.getBottom(), tolerance) << nom;
}

juce::Image logoSurNoir (float hauteur, float opacite, juce::Colour lettres, juce::Colour debut, juce::Colour fin,
                         juce::Rectangle<float>& bornes)
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil (mesurerLogo (hauteur)) + 40, (int) (hauteur * 2.0f) + 20, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    bornes = dessinerLogo (g, { 20.0f, (float) image.getHeight() * 0.5f }, hauteur, lettres, opacite, debut, fin);
    return image;
}

} // namespace

TEST (Logo, FormesDansLeursEspaces)
{
    const auto& c = cheminsLogo();
    EXPECT_EQ (&c, &cheminsLogo()) << "one record for the process";

    attendreRectangle (c.barres.getBounds().getUnion (c.points.getBounds()), { 4.5f, 10.0f, 91.0f, 80.0f }, 1e-3f, "mark");
    EXPECT_NEAR (c.barres.getBounds().getBottom(), 90.0f, 1e-3f) << "all bars end at the same bottom";
    EXPECT_LT (c.points.getBounds().getBottom(), c.barres.getBounds().getY()) << "the dots float above the bars";
    EXPECT_GT (c.points.getBounds().getX(), 30.0f) << "above the middle bars";
    EXPECT_LT (c.points.getBounds().getRight(), 70.0f);
    attendreRectangle (c.lettres.getBounds(), { 37.0f, -816.0f, 4585.0f, 832.0f }, 1e-3f, "lettering");

    struct Cas { const juce::Path* chemin; int contours; const char* nom; };
    for (const auto& t : { Cas { &c.barres, 9, "bars" }, Cas { &c.points, 3, "dots" }, Cas { &c.lettres, 14, "lettering" } })
    {
        int fermes = 0, cubiques = 0;
        EXPECT_EQ (sousChemins (*t.chemin, fermes, cubiques), t.contours) << t.nom;
        EXPECT_EQ (fermes, t.contours) << t.nom << ": every outline closed";
        if (t.chemin == &c.lettres)
        {
            EXPECT_EQ (cubiques, 0) << "straight segments and quadratic curves only";
        }
    }
}

TEST (Logo, MesuresAHauteur15)
{
    EXPECT_EQ (calculerUniteLogo (15.0f), 0.28125f);
    EXPECT_NEAR (mesurerLogo (15.0f), 25.59375f + 5.25f + 91.7f, 1e-4f);

    juce::Image image (juce::Image::ARGB, 300, 100, true);
    juce::Graphics g (image);
    const auto b = dessinerLogo (g, { 16.0f, 30.0f }, 15.0f, juce::Colours::white, 1.0f, juce::Colours::green, juce::Colours::lime);
    EXPECT_EQ (b.getX(), 16.0f);
    EXPECT_FLOAT_EQ (b.getY(), 30.0f - 11.25f);
    EXPECT_FLOAT_EQ (b.getHeight(), 22.5f);
    EXPECT_EQ (b.getWidth(), mesurerLogo (15.0f));

    // The returned width is mesurerLogo's at any height; tall lettering sets the top.
    for (float h : { 1.0f, 7.5f, 15.0f, 40.0f, 123.0f })
        EXPECT_EQ (dessinerLogo (g, { 3.0f, 50.0f }, h, juce::Colours::white, 1.0f, juce::Colours::red, juce::Colours::blue)
                       .getWidth(), mesurerLogo (h)) << h;
}

// Drawn large on black: the lettering starts 0.35 H right of the mark and sits on
// the baseline yc + H / 2; the gradient runs from the bottom-left to the top-right;
// the dots are fainter than the bars; an opacity of 0.5 halves the lettering.
TEST (Logo, CouleursEtPlaces)
{
    const float h = 80.0f, u = calculerUniteLogo (h);
    juce::Rectangle<float> b;
    const auto image = logoSurNoir (h, 1.0f, juce::Colours::white, juce::Colours::red, juce::Colours::blue, b);
    enregistrerPng (image, "logo_80.png");
    const float x = 20.0f, yc = (float) image.getHeight() * 0.5f;

    // Bars: bottom-left bar reddish, bottom of the right bar halfway, top middle bluish.
    const auto gauche = image.getPixelAt ((int) (x + 3.5f * u), (int) (yc + 38.0f * u));
    const auto haut = image.getPixelAt ((int) (x + 45.5f * u), (int) (yc - 18.0f * u));
    EXPECT_GT (gauche.getRed(), 2 * gauche.getBlue()) << gauche.toDisplayString (true);
    EXPECT_GT (haut.getBlue(), haut.getRed()) << haut.toDisplayString (true);
    // The middle dot (y 10..24 in mark units) at 0.38 of the bars' opacity.
    const auto point = image.getPixelAt ((int) (x + 45.5f * u), (int) (yc - 33.0f * u));
    const int eclatPoint = point.getRed() + point.getBlue();
    EXPECT_NEAR (eclatPoint, 0.38f * 255.0f, 16.0f) << point.toDisplayString (true);

    // Lettering: ink between the start and the end, on the baseline, none below it.
    const float debutLettres = x + 91.0f * u + 0.35f * h, ligne = yc + 0.5f * h;
    const auto encre = [&image] (float x0, float x1, float y0, float y1)
    {
        int n = 0;
        for (int y = (int) y0; y < (int) y1; ++y)
            for (int xx = (int) x0; xx < (int) x1; ++xx)
                n += image.getPixelAt (xx, y).getBrightness() > 0.5f ? 1 : 0;
        return n;
    };
    EXPECT_EQ (encre (x + 91.0f * u + 1.0f, debutLettres - 1.0f, ligne - 40.0f, ligne - 10.0f), 0) << "the gap";
    EXPECT_GT (encre (debutLettres, debutLettres + 6.0f, ligne - 40.0f, ligne - 10.0f), 60) << "the D's stem";
    EXPECT_GT (encre (debutLettres, b.getRight(), ligne - 3.0f, ligne), 100) << "letters stand on the baseline";
    EXPECT_EQ (encre (debutLettres, b.getRight(), ligne + 2.0f, b.getBottom()), 0) << "nothing hangs below";
    EXPECT_EQ (encre (b.getRight() + 1.0f, (float) image.getWidth(), 0.0f, (float) image.getHeight()), 0)
        << "nothing past the returned width";
    const auto tige = image.getPixelAt ((int) debutLettres + 3, (int) (ligne - 30.0f));
    EXPECT_TRUE (procheDe (tige, juce::Colours::white, 2));

    const auto moitie = logoSurNoir (h, 0.5f, juce::Colours::white, juce::Colours::red, juce::Colours::blue, b);
    EXPECT_NEAR (moitie.getPixelAt ((int) debutLettres + 3, (int) (ligne - 30.0f)).getRed(), 128, 2);
    const auto pointMoitie = moitie.getPixelAt ((int) (x + 45.5f * u), (int) (yc - 33.0f * u));
    EXPECT_NEAR (pointMoitie.getRed() + pointMoitie.getBlue(), 0.19f * 255.0f, 10.0f) << "dots at 0.19";
}

// In the window the header shows the green mark at (16, 30) and the light
// lettering after it, from the dark palette, on the dark picture; the subtitle
// starts after the logo.
TEST_F (EssaiEditeur, EnteteMontreLeLogo)
{
    ouvrir();
    const float echelle = 3.0f;
    const auto image = instantane (echelle);
    enregistrerPng (image.getClippedImage ({ 0, 0, 820 * 3, 60 * 3 }), "entete@3x.png");

    const float u = calculerUniteLogo (15.0f);
    int vert = 0, clair = 0, ailleurs = 0;
    for (float y = 18.0f; y < 42.0f; y += 1.0f / echelle)
        for (float x = 16.0f; x < 154.0f; x += 1.0f / echelle)
        {
            const auto c = pixel (image, x, y, echelle);
            const bool estVert = c.getGreen() > 150 && c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 40;
            const bool estClair = c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
            if (x < 16.0f + 91.0f * u)
                vert += estVert ? 1 : 0;
            else if (x > 16.0f + 91.0f * u + 5.25f && x < 16.0f + mesurerLogo (15.0f) && y > 21.0f && y < 38.0f)
                clair += estClair ? 1 : 0;
            else
                ailleurs += (estVert || estClair) ? 1 : 0;
        }
    EXPECT_GT (vert, 600) << "the mark";
    EXPECT_GT (clair, 1500) << "the lettering";
    EXPECT_LT (ailleurs, 20) << "nothing bright around the logo up to the subtitle";
    // The lettering is the dark palette's, not the light palette's near-black.
    EXPECT_EQ (paletteSombre.logoLettres, juce::Colour (0xFFFFFFFF));
}
