// The Auto button: captions, countdown and progress bar, what a click does in
// each state, and a whole automatic setting started from it.

#include "outils_editeur.h"

using namespace dovrane::autoreglage;

namespace {

// Builds the expected captions from UTF-8 literals, because several of them contain non-ASCII
// bytes.
juce::String u (const char* t) { return juce::String::fromUTF8 (t); }


} // namespace

TEST (BoutonAuto, Libelles)
{
    // The caption depends on the state, the progress and the count of captured blocks. Listening
    // with nothing captured shows a prompt. Listening at progress 1.0 already shows the computing
    // caption, and rest and failure share "AUTO". The countdown fits rounding up six times the
    // remaining fraction: 6 × (1 − 0.99) = 0.06 shows 1 s.
    struct Cas { int etat; float progres; int captes; const char* texte; };
    const Cas table[] = {
        { ecoute, 0.0f, 0, "LANCE LA LECTURE\xe2\x80\xa6" },
        { ecoute, 0.0001f, 5, "\xc3\x89" "COUTE\xe2\x80\xa6 6 s" },
        { ecoute, 0.5f, 10, "\xc3\x89" "COUTE\xe2\x80\xa6 3 s" },
        { ecoute, 0.99f, 10, "\xc3\x89" "COUTE\xe2\x80\xa6 1 s" },
        { ecoute, 1.0f, 10, "CALCUL\xe2\x80\xa6" },
        { calcul, 1.0f, 10, "CALCUL\xe2\x80\xa6" },
        { applique, 0.0f, 0, "ANNULER L'AUTO" },
        { repos, 0.0f, 0, "AUTO" },
        { echec, 0.0f, 0, "AUTO" },
    };
    for (const auto& c : table)
        EXPECT_EQ (VelmoraEditor::BoutonAuto::composerLibelle (c.etat, c.progres, c.captes), u (c.texte)) << c.texte;
}

TEST_F (EssaiEditeur, EtatsDuBoutonAuto)
{
    auto& e = ouvrir();
    auto& b = *e.boutonAuto;
    auto& a = processeur->autoReglage;
    const auto& p = paletteClaire;
    // The snapshot holds the button alone, so every pixel coordinate below is local to the button.
    auto image = [&] { return b.createComponentSnapshot (b.getLocalBounds()); };
    const int yc = 16;
    const float w1 = (float) b.getWidth() - 1.0f, h1 = (float) b.getHeight() - 1.0f;
    // The bar's row is 4.25 pixels above the last row. For a height of 32 that is (int) 26.75 =
    // 26.
    const int yBarre = (int) (h1 - 5.5f + 1.25f);
    // Maps a fill fraction to a column between 34.5 and 10 pixels short of the right edge. For a
    // 200-pixel-wide button, xBarre (0.5) = 34.5 + 155 × 0.5, which gives 112.
    const auto xBarre = [&] (float fraction) { return (int) (34.5f + (w1 - 44.0f) * fraction); };

    // At rest: "AUTO", the light off, the outline in accent.
    EXPECT_EQ (b.libelle, "AUTO");
    auto im = image();
    EXPECT_TRUE (procheDe (im.getPixelAt (18, yc), p.voyantEteint, 3));
    EXPECT_TRUE (estVert (im.getPixelAt (98, 0))) << "outline in the accent";
    EXPECT_TRUE (procheDe (im.getPixelAt (100, 28), p.fondZone, 3));
    enregistrerPng (im, "auto_repos.png");

    // Listening, nothing heard yet.
    cliquer (b, { 98.0f, 16.0f });
    ASSERT_EQ (a.etat.load(), ecoute);
    EXPECT_EQ (b.libelle, u ("LANCE LA LECTURE\xe2\x80\xa6"));
    im = image();
    EXPECT_TRUE (procheDe (im.getPixelAt (xBarre (0.1f), yBarre), p.bordZone, 3)) << "the bar starts empty";

    // Half the capture: three seconds left, the bar half full.
    jouerSinus (3.0);
    // The label and progress reach the button only on the editor's timer tick.
    e.timerCallback();
    EXPECT_EQ (b.libelle, u ("\xc3\x89" "COUTE\xe2\x80\xa6 3 s"));
    EXPECT_NEAR (b.dernierProgres, 0.5f, 0.02f);
    im = image();
    EXPECT_TRUE (procheDe (im.getPixelAt (xBarre (0.3f), yBarre), p.accent, 3));
    EXPECT_TRUE (procheDe (im.getPixelAt (xBarre (0.75f), yBarre), p.bordZone, 3));
    EXPECT_TRUE (estVert (im.getPixelAt (18, yc))) << "the light pulses in the accent";
    enregistrerPng (instantane(), "editeur_ecoute.png");

    // While listening or computing it repaints on every tick (the pulse).
    EXPECT_TRUE (b.rafraichir());
    EXPECT_TRUE (b.rafraichir());

    // A click while listening stops.
    cliquer (b, { 98.0f, 16.0f });
    EXPECT_EQ (a.etat.load(), repos);
    EXPECT_EQ (b.libelle, "AUTO");
    EXPECT_FALSE (b.rafraichir()) << "at rest it repaints only on a change";

    // A press inside released outside does nothing.
    b.mouseDown (evenementSouris (b, { 98.0f, 16.0f }));
    b.mouseUp (evenementSouris (b, { 98.0f, 40.0f }, { 98.0f, 16.0f }));
    b.mouseUp (evenementSouris (b, { -1.0f, 16.0f }, { 98.0f, 16.0f }));
    EXPECT_EQ (a.etat.load(), repos);

    // A click while computing changes nothing but refreshes and calls back.
    int clics = 0;
    b.auClic = [&] { ++clics; };
    // The state is forced to computing and then put back to rest, so the hover check that follows
    // starts at rest.
    a.etat = calcul;
    cliquer (b, { 98.0f, 16.0f });
    EXPECT_EQ (a.etat.load(), calcul);
    EXPECT_EQ (clics, 1);
    EXPECT_EQ (b.libelle, u ("CALCUL\xe2\x80\xa6"));
    a.etat = repos;

    // Hover at rest: the body turns bordZone.
    b.mouseEnter (evenementSouris (b, { 98.0f, 16.0f }));
    EXPECT_TRUE (procheDe (image().getPixelAt (100, 28), p.bordZone, 3));
    // Leaving the button clears the hover state so it does not carry past this test.
    b.mouseExit (evenementSouris (b, { 98.0f, 60.0f }));
}

TEST_F (EssaiEditeur, EchecSurUnProcesseurPasPret)
{
    // A processor the host has not prepared: no capture, so the click fails.
    editeur.reset();
    processeur = std::make_unique<VelmoraProcessor>();
    auto& e = ouvrir();
    auto& b = *e.boutonAuto;
    cliquer (b, { 98.0f, 16.0f });
    auto& a = processeur->autoReglage;
    EXPECT_EQ (a.etat.load(), echec);
    EXPECT_EQ (a.lireMessage(), u ("Auto : le plugin n'est pas encore pr\xc3\xaat : relance la lecture."));
    EXPECT_EQ (b.libelle, "AUTO");
    const auto im = b.createComponentSnapshot (b.getLocalBounds());
    const auto bord = im.getPixelAt (98, 0);
    // Amber is checked by channel order: red above green by more than 40, and green above blue by
    // more than 30.
    EXPECT_TRUE (bord.getRed() > bord.getGreen() + 40 && bord.getGreen() > bord.getBlue() + 30)
        << "amber outline: " << bord.toDisplayString (true);

    // The message reaches the editor and its footer only on a tick. The footer then flags the
    // failure and shows no badge.
    e.timerCallback();
    EXPECT_EQ (e.messageAuto, a.lireMessage());
    const auto pied = e.textesPied();
    EXPECT_TRUE (pied.echec);
    EXPECT_TRUE (pied.badge.isEmpty());
    enregistrerPng (instantane(), "editeur_echec.png");
    enregistrerPng (instantane (2.0f), "editeur_echec@2x.png");
}

TEST_F (EssaiEditeur, AutoDepuisLeBoutonJusquAuBout)
{
    auto& e = ouvrir();
    auto& b = *e.boutonAuto;
    auto& a = processeur->autoReglage;
    // All eight parameters are recorded, so the undo click can be checked against every one of
    // them.
    const std::vector<const char*> ids { "style", "drive", "ton", "caractere", "coupeBas", "mix", "sortie", "autoGain" };
    regler ("drive", 70.0f);
    regler ("mix", 80.0f);
    std::vector<float> avant;
    for (auto* id : ids)
        avant.push_back (valeur (id));

    cliquer (b, { 98.0f, 16.0f });
    ASSERT_EQ (a.etat.load(), ecoute);
    // Playing a little over six seconds ends the capture, so the next tick shows the computing
    // caption.
    jouerSinus (6.2, 0.4f, 110.0);
    e.timerCallback();
    EXPECT_EQ (b.libelle, u ("CALCUL\xe2\x80\xa6"));

    CompteurGestes gestes;
    processeur->addListener (&gestes);
    // Polls for up to 1200 × 25 ms, that is 30 s, running both timers until the setting is applied
    // or fails.
    for (int i = 0; i < 1200 && a.etat.load() != applique && a.etat.load() != echec; ++i)
    {
        a.timerCallback();
        e.timerCallback();
        juce::Thread::sleep (25);
    }
    ASSERT_EQ (a.etat.load(), applique) << a.lireMessage();
    // Each of the eight parameters is written inside its own gesture.
    EXPECT_EQ (gestes.debuts, 8) << "eight settings, one gesture each";
    EXPECT_EQ (gestes.fins, 8);
    e.timerCallback();
    EXPECT_EQ (b.libelle, "ANNULER L'AUTO");
    EXPECT_TRUE (e.messageAuto.contains ("Drive")) << e.messageAuto;
    EXPECT_EQ (e.messageAuto, a.lireMessage());
    EXPECT_FALSE (e.textesPied().echec);
    // The badge text is compared exactly, including its two trailing spaces.
    EXPECT_EQ (e.textesPied().badge, "AUTO  ");

    // Applied: the selection gradient, the light in texteSurSelection.
    const auto im = b.createComponentSnapshot (b.getLocalBounds());
    EXPECT_TRUE (estVert (im.getPixelAt (100, 28)));
    EXPECT_TRUE (procheDe (im.getPixelAt (18, 16), paletteClaire.texteSurSelection, 6));
    enregistrerPng (instantane(), "editeur_applique.png");
    enregistrerPng (instantane (2.0f), "editeur_applique@2x.png");

    // The knobs show what was applied.
    EXPECT_DOUBLE_EQ (e.boutonDrive->curseur.getValue(), valeur ("drive"));
    // The style selector follows the applied style just as the knobs do.
    EXPECT_EQ (e.selecteur->choisi, (int) valeur ("style"));

    // One click puts everything back.
    cliquer (b, { 98.0f, 16.0f });
    EXPECT_EQ (a.etat.load(), repos);
    EXPECT_EQ (b.libelle, "AUTO");
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_FLOAT_EQ (valeur (ids[i]), avant[i]) << ids[i];
    processeur->removeListener (&gestes);
}
