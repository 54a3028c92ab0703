// The knob: arcs from the right origin, the pointer at rest, the hint line,
// and the mouse as the inner slider handles it.

#include "outils_editeur.h"

namespace {

constexpr float pi = juce::MathConstants<float>::pi;

// A point on a knob's arc, in window coordinates.
juce::Point<float> surArc (VelmoraEditor::Bouton& b, float angleDegres, float rayon)
{
    // Adding the knob's position turns its local centre() into the parent's coordinates, which are
    // the coordinates of the snapshot that pixel() reads.
    const auto c = b.getPosition().toFloat() + b.centre();
    const float a = angleDegres * pi / 180.0f;
    // Angle 0 points straight up and positive angles turn clockwise, because screen y grows
    // downward. For example, at 90 degrees with radius 10 the point is (c.x + 10, c.y).
    return { c.x + rayon * std::sin (a), c.y - rayon * std::cos (a) };
}

} // namespace

TEST_F (EssaiEditeur, ArcDeDriveA0Et25Et100)
{
    auto& e = ouvrir();
    auto& b = *e.boutonDrive;
    const auto& p = paletteClaire;
    // Each case gives a drive, an angle on the arc and whether that point must be lit. At drive 25
    // the point at -75 is lit and the one at -50 is not, so the lit part ends between those two
    // angles.
    struct Cas { float drive; float angle; bool allume; };
    const Cas table[] = {
        { 0.0f, -120.0f, false }, { 0.0f, 120.0f, false },
        { 25.0f, -120.0f, true }, { 25.0f, -75.0f, true }, { 25.0f, -50.0f, false }, { 25.0f, 60.0f, false },
        { 100.0f, -120.0f, true }, { 100.0f, 0.0f, true }, { 100.0f, 125.0f, true },
    };
    for (const auto& c : table)
    {
        regler ("drive", c.drive);
        const auto image = instantane();
        const auto pt = surArc (b, c.angle, b.rayonArc());
        // Lit points must match the accent of the light palette, and unlit points the knob's track
        // colour, within procheDe's tolerance of 10.
        EXPECT_TRUE (procheDe (pixel (image, pt.x, pt.y), c.allume ? p.accent : p.pisteBouton, 10))
            << "Drive " << c.drive << " at " << c.angle << " degrees";
    }
    // Drive is left at 60 and a double-scale snapshot is saved as a PNG. Nothing is asserted on
    // this image.
    regler ("drive", 60.0f);
    enregistrerPng (instantane (2.0f), "bouton_drive_60@2x.png");
}

TEST_F (EssaiEditeur, ArcBipolaireDepuisLeCentreEtPointeurAuRepos)
{
    auto& e = ouvrir();
    const auto& p = paletteClaire;
    struct Cas { const char* id; VelmoraEditor::Bouton* bouton; float valeur; float angle; bool allume; };
    // For ton at +50 the point at +30 is lit and the one at -30 is not; at -50 it is the other way
    // round, so a bipolar arc grows from 0 degrees toward the value's side. Mix is checked at -120
    // instead.
    const Cas table[] = {
        { "ton", e.boutonTon.get(), 50.0f, 30.0f, true },  { "ton", e.boutonTon.get(), 50.0f, -30.0f, false },
        { "ton", e.boutonTon.get(), -50.0f, -30.0f, true }, { "ton", e.boutonTon.get(), -50.0f, 30.0f, false },
        { "sortie", e.boutonSortie.get(), 9.0f, 30.0f, true }, { "sortie", e.boutonSortie.get(), 9.0f, -30.0f, false },
        { "mix", e.boutonMix.get(), 50.0f, -120.0f, true },  // unipolar: from the start of the track
    };
    for (const auto& c : table)
    {
        regler (c.id, c.valeur);
        const auto image = instantane();
        const auto pt = surArc (*c.bouton, c.angle, c.bouton->rayonArc());
        // A knob whose variante is 1 draws its arc in accentClair rather than accent.
        const auto attendu = c.allume ? (c.bouton->variante == 1 ? p.accentClair : p.accent) : p.pisteBouton;
        EXPECT_TRUE (procheDe (pixel (image, pt.x, pt.y), attendu, 12)) << c.id << " " << c.valeur << " at " << c.angle;
    }

    // At its origin a bipolar knob draws no value arc and a near-white pointer;
    // moved, the pointer takes the green of the accent.
    regler ("ton", 0.0f);
    auto image = instantane();
    auto& ton = *e.boutonTon;
    for (float angle : { -20.0f, 20.0f })
    {
        const auto pt = surArc (ton, angle, ton.rayonArc());
        EXPECT_TRUE (procheDe (pixel (image, pt.x, pt.y), p.pisteBouton, 12)) << angle;
    }
    // The pointer is sampled at 0.6 of the cap radius along its angle: 0 degrees with ton at its
    // origin, and 135 degrees with ton at 100.
    auto pointeur = surArc (ton, 0.0f, 0.6f * ton.rayonCapuchon());
    EXPECT_TRUE (procheDe (pixel (image, pointeur.x, pointeur.y), juce::Colour (0xFFF0F6F3), 12));

    regler ("ton", 100.0f);
    image = instantane();
    pointeur = surArc (ton, 135.0f, 0.6f * ton.rayonCapuchon());
    EXPECT_TRUE (estVert (pixel (image, pointeur.x, pointeur.y))) << pixel (image, pointeur.x, pointeur.y).toDisplayString (true);
}

TEST_F (EssaiEditeur, SeulDriveAUneLigneDAide)
{
    auto& e = ouvrir();
    const auto image = instantane();
    // Counts dark pixels (brightness under 0.6) in a 14-row band across the knob's width, below
    // its arc. A large knob starts the band 28 + 14 pixels past the arc and a small one 17 + 8
    // pixels past it. For example, a large knob centred at y 100 with arc radius 50 scans rows 192
    // to 205.
    auto encreSous = [&] (VelmoraEditor::Bouton& b)
    {
        const auto c = b.getPosition().toFloat() + b.centre();
        const float y0 = c.y + b.rayonArc() + (b.grand ? 28.0f : 17.0f);
        const float haut = y0 + (b.grand ? 14.0f : 8.0f);
        int encre = 0;
        for (int y = (int) haut; y < (int) haut + 14; ++y)
            for (int x = b.getX(); x < b.getRight(); ++x)
                encre += image.getPixelAt (x, y).getBrightness() < 0.6f ? 1 : 0;
        return encre;
    };
    // Drive must show more than 40 inked pixels there, and every other knob exactly none.
    EXPECT_GT (encreSous (*e.boutonDrive), 40);
    for (auto* b : { e.boutonTon.get(), e.boutonCaractere.get(), e.boutonCoupeBas.get(), e.boutonMix.get(),
                     e.boutonSortie.get() })
        EXPECT_EQ (encreSous (*b), 0) << b->titre;
}

TEST_F (EssaiEditeur, DoubleClicRetourAuDefaut)
{
    auto& e = ouvrir();
    struct Cas { const char* id; VelmoraEditor::Bouton* bouton; float autre; float defaut; };
    const Cas table[] = {
        { "drive", e.boutonDrive.get(), 80.0f, 25.0f }, { "ton", e.boutonTon.get(), -40.0f, 0.0f },
        { "caractere", e.boutonCaractere.get(), 60.0f, 0.0f }, { "coupeBas", e.boutonCoupeBas.get(), 300.0f, 10.0f },
        { "mix", e.boutonMix.get(), 20.0f, 100.0f }, { "sortie", e.boutonSortie.get(), -7.5f, 0.0f },
    };
    // The listener counts gesture starts and ends on the processor, so each reset can be checked
    // to open and close exactly one gesture.
    CompteurGestes gestes;
    processeur->addListener (&gestes);
    for (const auto& c : table)
    {
        regler (c.id, c.autre);
        const int debuts = gestes.debuts;
        auto& s = c.bouton->curseur;
        const auto centre = s.getLocalBounds().getCentre().toFloat();
        // A click count of 2 at the slider's centre is what makes this event a double-click.
        s.mouseDoubleClick (evenementSouris (s, centre, centre, 2));
        EXPECT_FLOAT_EQ (valeur (c.id), c.defaut) << c.id;
        EXPECT_EQ (gestes.debuts, debuts + 1) << c.id << ": one gesture";
        // Equal counts mean no gesture is left open after the reset.
        EXPECT_EQ (gestes.fins, gestes.debuts);
    }
    // Alt-click resets too.
    regler ("drive", 70.0f);
    auto& s = e.boutonDrive->curseur;
    const auto centre = s.getLocalBounds().getCentre().toFloat();
    // The left button is held together with alt, so the press and release form an alt-click.
    const juce::ModifierKeys alt (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    s.mouseDown (evenementSouris (s, centre, centre, 1, alt));
    s.mouseUp (evenementSouris (s, centre, centre, 1, alt));
    EXPECT_FLOAT_EQ (valeur ("drive"), 25.0f);
    processeur->removeListener (&gestes);
}

TEST_F (EssaiEditeur, GlisserCouvreLaPlage)
{
    auto& e = ouvrir();
    CompteurGestes gestes;
    processeur->addListener (&gestes);

    struct Cas { const char* id; VelmoraEditor::Bouton* bouton; float depart; float pixels; float attendu; };
    // These cases pin the drag scale. Drive covers its 100 over 320 pixels upward, so 160 pixels
    // gives 50. Mix's 100 and ton's 200-wide span each take 240 pixels, so 120 pixels lifts ton
    // from -100 to 0.
    const Cas table[] = {
        { "drive", e.boutonDrive.get(), 0.0f, 320.0f, 100.0f },
        { "drive", e.boutonDrive.get(), 0.0f, 160.0f, 50.0f },
        { "drive", e.boutonDrive.get(), 100.0f, -320.0f, 0.0f },
        { "mix", e.boutonMix.get(), 0.0f, 240.0f, 100.0f },
        { "ton", e.boutonTon.get(), -100.0f, 240.0f, 100.0f },
        { "ton", e.boutonTon.get(), -100.0f, 120.0f, 0.0f },
    };
    for (const auto& c : table)
    {
        regler (c.id, c.depart);
        const int debuts = gestes.debuts;
        auto& s = c.bouton->curseur;
        const juce::Point<float> depart (s.getWidth() / 2.0f, s.getHeight() / 2.0f);
        s.mouseDown (evenementSouris (s, depart));
        for (int pas = 1; pas <= 8; ++pas)
        {
            // The drag moves in eight equal steps. Y is subtracted, so a positive pixel count
            // drags upward; each event also carries depart as the press position.
            const auto ici = depart - juce::Point<float> (0.0f, c.pixels * (float) pas / 8.0f);
            s.mouseDrag (evenementSouris (s, ici, depart, 1, juce::ModifierKeys::leftButtonModifier, true));
        }
        const auto fin = depart - juce::Point<float> (0.0f, c.pixels);
        s.mouseUp (evenementSouris (s, fin, depart, 1, juce::ModifierKeys::leftButtonModifier, true));
        // The 0.11 tolerance allows for rounding at the end of a drag.
        EXPECT_NEAR (valeur (c.id), c.attendu, 0.11f) << c.id << " by " << c.pixels << " px";
        EXPECT_EQ (gestes.debuts, debuts + 1) << "one gesture per drag";
        EXPECT_EQ (gestes.fins, gestes.debuts);
    }
    processeur->removeListener (&gestes);

    // Outside the cap's square the knob takes no clicks.
    auto& d = *e.boutonDrive;
    // These points sit 8 and 190 pixels below the knob's top, centred horizontally. The knob and
    // its slider must both let them through to another component.
    const auto legende = d.getPosition() + juce::Point<int> (d.getWidth() / 2, 8);
    const auto valeurTexte = d.getPosition() + juce::Point<int> (d.getWidth() / 2, 190);
    for (auto pt : { legende, valeurTexte })
    {
        auto* sous = e.getComponentAt (pt);
        EXPECT_NE (sous, &d.curseur);
        EXPECT_NE (sous, &d);
    }
}

TEST_F (EssaiEditeur, LeBoutonSuitLeParametre)
{
    auto& e = ouvrir();
    // Host automation, a loaded state and the automatic setting all reach the slider.
    regler ("drive", 42.0f);
    EXPECT_DOUBLE_EQ (e.boutonDrive->curseur.getValue(), 42.0);
    regler ("coupeBas", 250.0f);
    EXPECT_NEAR (e.boutonCoupeBas->curseur.getValue(), 250.0, 0.5);
    // Besides following the parameter, the formatter shows a whole number of hertz: 250 becomes
    // "250 Hz".
    EXPECT_EQ (e.boutonCoupeBas->formateur (e.boutonCoupeBas->curseur.getValue()), "250 Hz");
}
