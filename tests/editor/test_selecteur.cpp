// The style selector and the auto-gain switch: what they show, and one
// complete gesture per change the mouse asks for.

#include "outils_editeur.h"

// Sets "style" to three choices and checks that only the chosen segment's pill is green while the
// others show the zone background. It then checks hover fill and repaint counts, and finally the
// rounding and clamping of received values.
TEST_F (EssaiEditeur, SegmentChoisiEtSurvol)
{
    auto& e = ouvrir();
    auto& s = *e.selecteur;
    const auto& p = paletteClaire;
    for (int choisi : { 0, 3, 5 })
    {
        // The value goes through the parameter rather than the selector, so s.choisi matching it
        // shows that the selector follows the parameter's report.
        regler ("style", (float) choisi);
        EXPECT_EQ (s.choisi, choisi);
        const auto image = s.createComponentSnapshot (s.getLocalBounds());
        for (int i = 0; i < 6; ++i)
        {
            // Inside the segment's pill, clear of its name.
            const auto z = s.zoneSegment (i);
            // Row 27, 5 pixels in from the segment's left edge, lands on the pill's fill clear of
            // its name; the tolerance of 3 absorbs blending.
            const auto c = image.getPixelAt ((int) z.getX() + 5, 27);
            if (i == choisi)
                EXPECT_TRUE (estVert (c)) << "segment " << i << ": " << c.toDisplayString (true);
            else
                EXPECT_TRUE (procheDe (c, p.fondZone, 3)) << "segment " << i;
        }
    }

    // Hover: filled only on another segment than the selected one; moving within
    // a segment repaints nothing, crossing into another repaints once.
    regler ("style", 0.0f);
    // Repaints of a component that is not visible do not reach its cached image, so the counter
    // would record nothing without this.
    e.setVisible (true);
    // setCachedComponentImage hands ownership of the counter to the selector; the raw pointer is
    // kept only to read the recorded zones until the image is removed below.
    auto* compteur = new CompteurRepeints();
    s.setCachedComponentImage (compteur);
    compteur->zones.clear(); // installing it repaints
    const auto milieu = [&] (int i) { return s.zoneSegment (i).getCentre(); };
    // Entering segment 2 from no hover must give exactly one repaint zone.
    s.mouseMove (evenementSouris (s, milieu (2)));
    EXPECT_EQ (s.survol, 2);
    EXPECT_EQ (compteur->zones.size(), 1u);
    // An offset of (10, 3) from the centre stays inside segment 2, so the count must not grow.
    s.mouseMove (evenementSouris (s, milieu (2) + juce::Point<float> (10.0f, 3.0f)));
    EXPECT_EQ (compteur->zones.size(), 1u);
    s.mouseMove (evenementSouris (s, milieu (4)));
    EXPECT_EQ (compteur->zones.size(), 2u);
    // Removing the cached image deletes the counter, so compteur must not be touched after this
    // line.
    s.setCachedComponentImage (nullptr);

    auto image = s.createComponentSnapshot (s.getLocalBounds());
    // Hover fill: the zone border at alpha 178 (178 / 255 ≈ 0.7) over the zone background.
    const auto attendu = p.fondZone.overlaidWith (p.bordZone.withAlpha ((juce::uint8) 178));
    EXPECT_TRUE (procheDe (image.getPixelAt ((int) s.zoneSegment (4).getX() + 5, 27), attendu, 3));
    s.mouseMove (evenementSouris (s, milieu (0)));
    image = s.createComponentSnapshot (s.getLocalBounds());
    // Segment 0 is both selected and hovered, and it must stay green rather than take the hover
    // fill.
    EXPECT_TRUE (estVert (image.getPixelAt ((int) s.zoneSegment (0).getX() + 5, 27))) << "the selection wins";
    // A point at (-5, -5) lies outside the selector, and -1 means no segment is hovered.
    s.mouseExit (evenementSouris (s, { -5.0f, -5.0f }));
    EXPECT_EQ (s.survol, -1);

    // The value it is given is rounded and clamped.
    s.recevoirValeur (2.6f);
    // With six segments, 2.6 rounds to 3, 7 clamps to the last index 5 and -3 clamps to 0.
    EXPECT_EQ (s.choisi, 3);
    s.recevoirValeur (7.0f);
    EXPECT_EQ (s.choisi, 5);
    s.recevoirValeur (-3.0f);
    EXPECT_EQ (s.choisi, 0);
}

// Each press on an unselected segment's centre must set "style" to that index in exactly one
// complete gesture. Presses on the selected segment, on the descriptions or on the title change
// nothing.
TEST_F (EssaiEditeur, UnGesteParSegmentPresse)
{
    auto& e = ouvrir();
    auto& s = *e.selecteur;
    regler ("style", 0.0f);
    CompteurGestes gestes;
    // The listener counts gesture begins, ends and value changes from the processor; it is removed
    // at the end, before gestes leaves scope.
    processeur->addListener (&gestes);

    for (int i : { 3, 1, 5, 0 })
    {
        // Counts are compared with their value just before each press, since earlier presses
        // already added gestures.
        const int debuts = gestes.debuts;
        s.mouseDown (evenementSouris (s, s.zoneSegment (i).getCentre()));
        EXPECT_FLOAT_EQ (valeur ("style"), (float) i);
        EXPECT_EQ (s.choisi, i) << "shown from the parameter's report";
        EXPECT_EQ (gestes.debuts, debuts + 1);
        // Equal begin and end counts after a bare mouseDown show that the gesture is closed within
        // the press, with no mouseUp needed.
        EXPECT_EQ (gestes.fins, gestes.debuts);
    }
    // The segment already selected, the descriptions, the title: nothing.
    const int debuts = gestes.debuts, changements = gestes.changements;
    // After the loop segment 0 is already selected, so pressing it again must not start a gesture.
    s.mouseDown (evenementSouris (s, s.zoneSegment (0).getCentre()));
    // At segment 3's x, y values 60, 54 and 8 fall outside the pill, on the descriptions and the
    // title.
    s.mouseDown (evenementSouris (s, { s.zoneSegment (3).getCentreX(), 60.0f }));
    s.mouseDown (evenementSouris (s, { s.zoneSegment (3).getCentreX(), 54.0f }));
    s.mouseDown (evenementSouris (s, { s.zoneSegment (3).getCentreX(), 8.0f }));
    EXPECT_EQ (gestes.debuts, debuts);
    EXPECT_EQ (gestes.changements, changements);
    EXPECT_FLOAT_EQ (valeur ("style"), 0.0f);
    processeur->removeListener (&gestes);
}

// Checks the light's colour on and off, that only a press followed by a release inside the box
// toggles "autoGain", and that a direct parameter change updates the switch.
TEST_F (EssaiEditeur, InterrupteurVoyantEtBascule)
{
    auto& e = ouvrir();
    auto& s = *e.interrupteur;
    const auto& p = paletteClaire;
    CompteurGestes gestes;
    processeur->addListener (&gestes);

    ASSERT_TRUE (s.actif);
    auto image = instantane();
    // The light sits at (18, 56) in the switch's coordinates; adding the switch's position gives
    // the point to read in the window snapshot.
    const auto voyant = s.getPosition().toFloat() + juce::Point<float> (18.0f, 56.0f);
    EXPECT_TRUE (procheDe (pixel (image, voyant.x, voyant.y), p.accent, 4));

    // A release inside the box toggles, once, through the parameter.
    s.mouseDown (evenementSouris (s, { 60.0f, 56.0f }));
    s.mouseUp (evenementSouris (s, { 60.0f, 56.0f }));
    // The toggle goes through the parameter, which drops to 0, and actif follows it.
    EXPECT_FLOAT_EQ (valeur ("autoGain"), 0.0f);
    EXPECT_FALSE (s.actif);
    EXPECT_EQ (gestes.debuts, 1);
    EXPECT_EQ (gestes.fins, 1);
    image = instantane();
    EXPECT_TRUE (procheDe (pixel (image, voyant.x, voyant.y), p.voyantEteint, 4));

    // Released outside the box (title, caption, beside it): nothing.
    for (juce::Point<float> pt : { juce::Point<float> (60.0f, 8.0f), { 60.0f, 80.0f }, { 1.0f, 56.0f },
                                   { (float) s.getWidth() - 1.0f, 56.0f }, { 60.0f, 72.0f } })
    {
        // Every press starts inside the box and only the release point varies: above (title),
        // below (caption), both edges, and y 72.
        s.mouseDown (evenementSouris (s, { 60.0f, 56.0f }));
        s.mouseUp (evenementSouris (s, pt, { 60.0f, 56.0f }));
    }
    // Still one gesture: none of the five outside releases began another or changed the value.
    EXPECT_EQ (gestes.debuts, 1);
    EXPECT_FLOAT_EQ (valeur ("autoGain"), 0.0f);

    // A full click inside the box turns it back on as the second gesture.
    cliquer (s, { 60.0f, 56.0f });
    EXPECT_TRUE (s.actif);
    EXPECT_EQ (gestes.debuts, 2);

    // Host automation moves it too.
    regler ("autoGain", 0.0f);
    // The parameter is set directly, with no mouse event, and the switch must still show it off.
    EXPECT_FALSE (s.actif);
    processeur->removeListener (&gestes);
}
