// What the numbers cannot show, read back from the display's pixels: the
// meters' bars, the lit part of the curve, a harmonic bar, the hint bubble and
// the automatic-gain readout. Coordinates are the display's own (988 × 240).

#include "outils_editeur.h"

#include <courbes.h>
#include <textes.h>

namespace {

constexpr double pi = juce::MathConstants<double>::pi;

// Pixels of a rectangle within a tolerance of a colour, and their horizontal extent.
struct Encre
{
    int nombre = 0, gauche = 1 << 20, droite = -1;
};

Encre encreDans (const juce::Image& image, juce::Rectangle<int> zone, juce::Colour couleur, int tolerance = 28)
{
    Encre e;
    for (int y = zone.getY(); y < zone.getBottom(); ++y)
        for (int x = zone.getX(); x < zone.getRight(); ++x)
            if (procheDe (image.getPixelAt (x, y), couleur, tolerance))
            {
                ++e.nombre;
                e.gauche = std::min (e.gauche, x);
                e.droite = std::max (e.droite, x);
            }
    return e;
}

// The smallest channel distance to a colour within a 3 × 3 neighbourhood.
int ecartAutour (const juce::Image& image, float x, float y, juce::Colour couleur)
{
    int meilleur = 255;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto c = image.getPixelAt ((int) std::floor (x) + dx, (int) std::floor (y) + dy);
            meilleur = std::min (meilleur, std::max ({ std::abs (c.getRed() - couleur.getRed()),
                                                       std::abs (c.getGreen() - couleur.getGreen()),
                                                       std::abs (c.getBlue() - couleur.getBlue()) }));
        }
    return meilleur;
}

} // namespace

class PanneauxEcran : public EssaiEditeur
{
protected:
    VelmoraEditor::Ecran& ecran() { return *editeur->ecran; }

    juce::Image image() { return ecran().createComponentSnapshot (ecran().getLocalBounds(), true, 1.0f); }

    void sinus (double secondes, float amplitude, double hz = 1000.0)
    {
        jouerSignal (secondes, [&] (int64_t n) {
            return amplitude * (float) std::sin (2.0 * pi * hz * (double) n / frequence);
        });
    }

    // Audio and refreshes in 33 ms steps.
    void avancer (int tics, float amplitude)
    {
        for (int i = 0; i < tics; ++i)
        {
            if (amplitude > 0.0f)
                sinus (0.033, amplitude);
            ecran().rafraichir();
        }
    }

    const Palette& p() const { return *paletteActive; }
};

TEST_F (PanneauxEcran, BarresDesMetresAMoins20)
{
    regler ("mix", 0.0f);
    ouvrir();
    avancer (20, 0.1f);
    ASSERT_NEAR (ecran().rmsEntreeDb, -20.0f, 0.05f);
    ASSERT_NEAR (ecran().rmsSortieDb, -20.0f, 0.05f);
    const auto im = image();

    // y(-20) = 184 - 40/66 · 150 ≈ 93.1; the peak line covers 92 ... 94.
    struct Sonde { float x; juce::Colour couleur; const char* nom; };
    for (const Sonde s : { Sonde { 910.0f, p().signalEntree, "IN" }, Sonde { 938.0f, p().accent, "OUT" } })
    {
        SCOPED_TRACE (s.nom);
        EXPECT_TRUE (procheDe (im.getPixelAt ((int) s.x, 97), s.couleur, 10)) << "the bar's top";
        EXPECT_TRUE (procheDe (im.getPixelAt ((int) s.x, 89), p().fondZone, 4)) << "above the bar: the empty meter";
        EXPECT_TRUE (procheDe (im.getPixelAt ((int) s.x, 93), s.couleur.brighter (0.4f), 12)) << "the peak line";
        EXPECT_FALSE (procheDe (im.getPixelAt ((int) s.x, 180), s.couleur, 20)) << "fades towards the bottom";
    }
    enregistrerPng (im, "ecran_metres_moins20.png");
}

TEST_F (PanneauxEcran, PartieAllumeeDeLaCourbe)
{
    regler ("style", 3.0f);
    regler ("drive", 60.0f);
    ouvrir();
    ecran().rafraichir();
    const auto r = processeur->lireReglages();
    const auto c = reglagesStyle (r.style, r.drive, r.caractere, processeur->moteur.facteur.load() * frequence);
    double M = 1e-9;
    for (int i = 0; i <= 360; ++i)
        M = std::max (M, std::abs (c.valeur (2.0 * i / 360.0 - 1.0)));
    const double u = 0.92 / M;
    const auto surCourbe = [&] (double e) { return juce::Point<float> ((float) (106.0 + 90.0 * e), (float) (124.0 - 90.0 * u * c.valeur (e))); };

    // Silence: the whole curve at alpha 0.75, nothing lit.
    auto im = image();
    EXPECT_GT (ecartAutour (im, surCourbe (0.25).x, surCourbe (0.25).y, p().accentClair), 30);
    EXPECT_LT (ecartAutour (im, surCourbe (0.25).x, surCourbe (0.25).y, p().accent), 70);

    // Input at 0.5: the curve inside ±0.5 is lit, the rest faint.
    ecran().niveauEntree = 0.5f;
    im = image();
    for (const double e : { -0.4, -0.1, 0.25, 0.45 })
        EXPECT_LE (ecartAutour (im, surCourbe (e).x, surCourbe (e).y, p().accentClair), 16) << "lit at " << e;
    for (const double e : { -0.8, 0.7, 0.9 })
        EXPECT_GT (ecartAutour (im, surCourbe (e).x, surCourbe (e).y, p().accentClair), 60) << "not lit at " << e;
    // The end dot at +0.5 is a filled circle of diameter 6.
    const auto point = surCourbe (0.5);
    EXPECT_TRUE (procheDe (im.getPixelAt ((int) point.x + 1, (int) point.y + 1), p().accentClair, 16));
    enregistrerPng (im, "ecran_courbe_allumee.png");
}

TEST_F (PanneauxEcran, BarreDeLHarmonique2SelonLeCaractere)
{
    regler ("style", 0.0f);
    regler ("drive", 50.0f);
    ouvrir();

    // Bar 2 centred at x ≈ 265.4 on the plot 52 ... 196; level L at 196 - (L + 90)/90 · 144.
    struct Cas { float caractere; bool barre; };
    for (const Cas cas : { Cas { 0.0f, true }, Cas { -100.0f, false } })
    {
        SCOPED_TRACE (testing::Message() << "character " << cas.caractere);
        regler ("caractere", cas.caractere);
        ecran().rafraichir();
        const float L = ecran().harmoniquesDb[2];
        const auto im = image();
        if (cas.barre)
        {
            ASSERT_GT (L, -60.0f);
            const float haut = 196.0f - (L + 90.0f) / 90.0f * 144.0f;
            EXPECT_TRUE (procheDe (im.getPixelAt (265, (int) haut + 2), p().accent, 14)) << "bar 2's top";
            EXPECT_TRUE (procheDe (im.getPixelAt (265, (int) haut - 3), p().ecranHaut, 10)) << "above bar 2";
        }
        else
        {
            ASSERT_EQ (L, -100.0f);
            for (int y = 60; y < 196; y += 8)
                EXPECT_GT (ecartAutour (im, 265.0f, (float) y, p().accent), 80) << "no bar at y " << y;
        }
        // The number is drawn either way.
        EXPECT_GT (encreDans (im, { 256, 199, 20, 12 }, p().accent, 90).nombre, 6);
    }
}

TEST_F (PanneauxEcran, BulleDIndicationApparaitEtSEnVa)
{
    ouvrir();
    // The bubble: 44 high around the spectrum's centre (657, 124), text in texteSecondaire.
    const juce::Rectangle<int> texte { 500, 106, 314, 36 };
    const auto encreTexte = [&] { return encreDans (image(), texte, p().texteSecondaire, 20).nombre; };

    avancer (3, 0.0f);
    ASSERT_FALSE (ecran().actif());
    EXPECT_GT (encreTexte(), 80) << "the hint at start";
    const auto im = image();
    EXPECT_TRUE (procheDe (im.getPixelAt (657, 102), p().bordZone, 12)) << "the bubble's outline";

    avancer (10, 0.3f);
    ASSERT_TRUE (ecran().actif());
    EXPECT_LT (encreTexte(), 10) << "gone while audio plays";

    // Audio stops: the output meter falls to -59 dB (about 66 refreshes) and the
    // input level decays below 0.0001 (about 110): then the hint is back.
    int tics = 0;
    while (ecran().actif() && tics < 400)
    {
        avancer (1, 0.0f);
        ++tics;
    }
    EXPECT_GT (tics, 100);
    EXPECT_LT (tics, 130);
    EXPECT_GT (encreTexte(), 80) << "back after " << tics << " still refreshes";
}

TEST_F (PanneauxEcran, LectureDuGainAutomatique)
{
    ouvrir();
    const juce::Rectangle<int> lecture { 866, 202, 112, 13 };
    const auto largeur = [] (const char* t) { return policeParDefaut (10.5f, juce::Font::bold).getStringWidthFloat (t); };

    ecran().rafraichir();
    ASSERT_TRUE (processeur->lireReglages().autoGain);
    auto im = image();
    auto encre = encreDans (im, lecture, p().accentClair);
    EXPECT_GT (encre.nombre, 20) << "AUTO 0,0 dB in accentClair";
    EXPECT_NEAR (encre.droite - encre.gauche + 1, largeur ("AUTO 0,0 dB"), 3.0f);
    EXPECT_NEAR ((encre.droite + encre.gauche) / 2.0f, 922.0f, 2.0f) << "centred";

    regler ("autoGain", 0.0f);
    ecran().gainAutoAffiche = 4.0f; // whatever it holds
    im = image();
    EXPECT_EQ (encreDans (im, lecture, p().accentClair).nombre, 0);
    encre = encreDans (im, lecture, p().texteDiscret, 20);
    EXPECT_GT (encre.nombre, 20) << "AUTO GAIN OFF in texteDiscret";
    EXPECT_NEAR (encre.droite - encre.gauche + 1, largeur ("AUTO GAIN OFF"), 3.0f);
    EXPECT_NEAR ((encre.droite + encre.gauche) / 2.0f, 922.0f, 2.0f);
}

// The meters' red: a bar whose RMS is above -1 dB starts its gradient in
// alerte, a held peak above 0 dB is drawn in alerte; below, the meter's colour.
TEST_F (PanneauxEcran, RougeDesMetres)
{
    ouvrir();
    ecran().rafraichir();
    const auto yDe = [] (float L) { return 184.0f - juce::jlimit (0.0f, 1.0f, (L + 60.0f) / 66.0f) * 150.0f; };
    struct Cas { float rms, crete; bool barreRouge, creteRouge; };
    const Cas table[] = {
        { -0.5f, -70.0f, true, false }, { -1.5f, -70.0f, false, false }, { 6.0f, -70.0f, true, false },
        { -30.0f, 0.1f, false, true },  { -30.0f, 0.0f, false, false },
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE (testing::Message() << "RMS " << c.rms << ", peak " << c.crete);
        ecran().rmsEntreeDb = c.rms;
        ecran().creteEntreeDb = c.crete;
        const auto im = image();
        const int haut = (int) std::ceil (yDe (c.rms)) + 1;
        EXPECT_EQ (procheDe (im.getPixelAt (910, haut), p().alerte, 12), c.barreRouge) << "the bar's top at y " << haut;
        if (! c.barreRouge)
        {
            EXPECT_TRUE (procheDe (im.getPixelAt (910, haut), p().signalEntree, 12));
        }
        if (c.crete > -60.0f)
        {
            const int y = (int) std::floor (yDe (c.crete));
            EXPECT_EQ (procheDe (im.getPixelAt (910, y), p().alerte, 12), c.creteRouge) << "the peak line at y " << y;
            if (! c.creteRouge)
            {
                EXPECT_TRUE (procheDe (im.getPixelAt (910, y), p().signalEntree.brighter (0.4f), 12));
            }
        }
    }
    // At -60 or below no bar at all: the empty meter down to its bottom.
    ecran().rmsEntreeDb = -60.0f;
    ecran().creteEntreeDb = -70.0f;
    EXPECT_TRUE (procheDe (image().getPixelAt (910, 182), p().fondZone, 4));
}

// "ajouté : …" above the spectrum only while audio plays.
TEST_F (PanneauxEcran, PourcentageAjouteSeulementActif)
{
    ouvrir();
    const juce::Rectangle<int> zone { 688, 17, 150, 14 };
    ecran().rafraichir();
    ASSERT_FALSE (ecran().actif());
    EXPECT_EQ (encreDans (image(), zone, p().accentClair).nombre, 0);
    avancer (10, 0.3f);
    ASSERT_TRUE (ecran().actif());
    const auto im = image();
    EXPECT_GT (encreDans (im, zone, p().accentClair).nombre, 20);
    // The thin strokes of the final "%" are antialiased: a looser match for the extent.
    EXPECT_GE (encreDans (im, zone, p().accentClair, 110).droite, 834) << "right-aligned on the panel's right edge";
}
