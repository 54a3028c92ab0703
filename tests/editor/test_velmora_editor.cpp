// The window: layout, the 33 ms timer's steps, the status line, repaints only
// of what changed, the dark-mode follower and teardown.

#include "outils_editeur.h"

#include <pied.h>

using namespace dovrane::autoreglage;

namespace {

// Wraps UTF-8 bytes in a juce::String, so literals with non-ASCII characters compare exactly with
// the editor's strings.
juce::String u (const char* t) { return juce::String::fromUTF8 (t); }

// True only if one recorded rectangle contains the whole zone. A repaint that merely overlaps it
// does not count, and an empty list gives false.
bool couvre (const std::vector<juce::Rectangle<int>>& zones, juce::Rectangle<int> zone)
{
    for (const auto& z : zones)
        if (z.contains (zone))
            return true;
    return false;
}

} // namespace

// Pins the window at 1020 by 640 and every zone and child to exact pixels. Slider rows are
// relative to their knob, so Drive's slider at (50, 41) sits at (90, 357) in the window. The five
// small knobs step by their width of 108, so they touch.
TEST_F (EssaiEditeur, DispositionFixe)
{
    auto& e = ouvrir();
    EXPECT_EQ (e.getWidth(), 1020);
    EXPECT_EQ (e.getHeight(), 640);

    struct Attendu { juce::Rectangle<int> lu, attendu; const char* nom; };
    const Attendu table[] = {
        { e.zoneEntete, { 16, 12, 988, 36 }, "zoneEntete" },
        { e.zoneEcran, { 16, 56, 988, 240 }, "zoneEcran" },
        { e.zoneCarte, { 16, 306, 988, 252 }, "zoneCarte" },
        { e.zonePied, { 22, 564, 976, 18 }, "zonePied" },
        { e.ecran->getBounds(), { 16, 56, 988, 240 }, "ecran" },
        { e.boutonAuto->getBounds(), { 808, 14, 196, 32 }, "boutonAuto" },
        { e.boutonDrive->getBounds(), { 40, 316, 226, 236 }, "boutonDrive" },
        { e.selecteur->getBounds(), { 316, 318, 668, 72 }, "selecteur" },
        { e.boutonTon->getBounds(), { 316, 418, 108, 128 }, "boutonTon" },
        { e.boutonCaractere->getBounds(), { 424, 418, 108, 128 }, "boutonCaractere" },
        { e.boutonCoupeBas->getBounds(), { 532, 418, 108, 128 }, "boutonCoupeBas" },
        { e.boutonMix->getBounds(), { 640, 418, 108, 128 }, "boutonMix" },
        { e.boutonSortie->getBounds(), { 748, 418, 108, 128 }, "boutonSortie" },
        { e.interrupteur->getBounds(), { 862, 426, 122, 96 }, "interrupteur" },
        { e.boutonDrive->curseur.getBounds(), { 50, 41, 126, 126 }, "Drive's slider" },
        { e.boutonTon->curseur.getBounds(), { 25, 25, 58, 58 }, "a small knob's slider" },
    };
    for (const auto& t : table)
        EXPECT_EQ (t.lu, t.attendu) << t.nom;

    // The three shadow-casting cards follow the layout; the cache is dropped.
    ASSERT_EQ (e.fond->cartes.size(), 3u);
    // Card 2 tracks the Auto button: 808 is that button's x, and the same link is checked again
    // after a resize.
    EXPECT_EQ (e.fond->cartes[2].x, 808.0f);
    EXPECT_EQ (e.fond->cartes[2].rayon, 7.0f);
    EXPECT_FALSE (e.fond->cache.isValid());
    // A dummy image is installed so the next check shows that resized() itself invalidates the
    // cache, not merely that none was built yet.
    e.fond->cache = juce::Image (juce::Image::RGB, 4, 4, false);
    e.resized();
    EXPECT_FALSE (e.fond->cache.isValid()) << "every resized drops the cache";
    EXPECT_EQ (e.fond->cartes[2].x, (float) e.boutonAuto->getX());
    // Opening the editor starts the timer whose callback the later tests call by hand.
    EXPECT_TRUE (e.isTimerRunning());
}

// composerTextesPied is checked as a free function first. The link flag appends a suffix, a
// message splits the text into a right part, a badge and the message, and a failure drops the
// badge. Whole strings are compared, so the badge's two trailing spaces matter.
TEST_F (EssaiEditeur, TextesDeLaLigneDEtat)
{
    const auto lien = u (" \xc2\xb7 reli\xc3\xa9 \xc3\xa0 Quillane");
    const auto fixe = u ("Sans aliasing (sous \xe2\x88\x92" "90 dB) : la courbe tourne 16 fois plus vite que le projet "
                         "\xc2\xb7 latence 2,2 ms (compens\xc3\xa9" "e par le logiciel)");

    auto t = composerTextesPied (16, 104, 48000.0, false, repos, {});
    EXPECT_FALSE (t.avecMessage);
    EXPECT_EQ (t.ligne, fixe);

    t = composerTextesPied (16, 104, 48000.0, true, repos, {});
    EXPECT_EQ (t.ligne, fixe + lien);

    // The first argument appears as the count in the sentence: 8 gives "tourne 8 fois".
    t = composerTextesPied (8, 102, 0.0, false, repos, {});
    EXPECT_TRUE (t.ligne.contains ("tourne 8 fois")) << t.ligne;
    EXPECT_TRUE (t.ligne.contains ("latence 2,2 ms")) << "no sample rate shows 2,2 ms";

    // At 192000 the latency reads 0,5 ms instead of 2,2, and with a message the link suffix moves
    // into the right part.
    t = composerTextesPied (4, 99, 192000.0, true, applique, "Auto : Basse");
    EXPECT_TRUE (t.avecMessage);
    EXPECT_EQ (t.droite, "latence 0,5 ms" + lien);
    EXPECT_EQ (t.badge, "AUTO  ");
    EXPECT_EQ (t.message, "Auto : Basse");
    EXPECT_FALSE (t.echec);

    t = composerTextesPied (16, 104, 48000.0, false, echec, "Auto : rien");
    EXPECT_EQ (t.droite, "latence 2,2 ms");
    EXPECT_TRUE (t.badge.isEmpty()) << "no badge after a failure";
    EXPECT_TRUE (t.echec);

    // The window's own reading of the processor.
    auto& e = ouvrir();
    EXPECT_EQ (e.textesPied().ligne, fixe);
}

// The timer compares the current link state and message with what it last drew, so only a real
// change at tick time requests a repaint.
TEST_F (EssaiEditeur, MinuterieNeRepeintQueCeQuiChange)
{
    auto& e = ouvrir();
    e.setVisible (true);
    // A few ticks first, so the initial state is shown before counting starts.
    for (int i = 0; i < 3; ++i)
        e.timerCallback();
    // The counter records each repaint rectangle. The component owns it, which is why it is
    // released with nullptr at the end.
    auto* compteur = new CompteurRepeints();
    e.setCachedComponentImage (compteur);
    compteur->zones.clear(); // installing it repaints

    e.timerCallback();
    EXPECT_TRUE (compteur->zones.empty()) << "nothing changed, nothing repainted";

    // A link that comes up and goes down again between two ticks: nothing.
    processeur->membre.connecte = true;
    processeur->membre.connecte = false;
    // Only the value at tick time is compared with relieAffiche, so the brief toggle leaves no
    // trace.
    e.timerCallback();
    EXPECT_TRUE (compteur->zones.empty());

    // A link change: the status line, once.
    processeur->membre.connecte = true;
    e.timerCallback();
    EXPECT_EQ (compteur->zones.size(), 1u);
    EXPECT_TRUE (couvre (compteur->zones, e.zonePied));
    EXPECT_TRUE (e.relieAffiche);
    e.timerCallback();
    EXPECT_EQ (compteur->zones.size(), 1u);
    processeur->membre.connecte = false;
    e.timerCallback();
    EXPECT_EQ (compteur->zones.size(), 2u);

    // A message: once; the same text again: nothing; an empty one after it: once.
    compteur->zones.clear();
    processeur->autoReglage.publier ("Auto : essai");
    e.timerCallback();
    EXPECT_EQ (compteur->zones.size(), 1u);
    EXPECT_EQ (e.messageAuto, "Auto : essai");
    // Identical text published again is not a change, because the comparison is by text, not by
    // publication.
    processeur->autoReglage.publier ("Auto : essai");
    e.timerCallback();
    EXPECT_EQ (compteur->zones.size(), 1u);
    // An empty message differs from the shown one, so it repaints and clears messageAuto.
    processeur->autoReglage.publier ({});
    e.timerCallback();
    EXPECT_EQ (compteur->zones.size(), 2u);
    EXPECT_TRUE (e.messageAuto.isEmpty());

    e.setCachedComponentImage (nullptr);
}

// The follower polls the theme on its own tick count, and tics is reset so the 30th call is the
// one that polls. modeTheme is global, so its old value is restored at the end.
TEST_F (EssaiEditeur, SuiviDuThemeAuTrentiemeTic)
{
    const int avant = modeTheme;
    modeTheme = 1;
    auto& e = ouvrir();
    e.setVisible (true);
    auto* compteur = new CompteurRepeints();
    e.setCachedComponentImage (compteur);
    compteur->zones.clear();
    e.tics = 0;

    modeTheme = 2; // the system turns dark; no notification comes
    for (int i = 0; i < 29; ++i)
        e.timerCallback();
    EXPECT_FALSE (e.suivi.dernierEtat) << "checked only every 30 ticks";
    e.timerCallback();
    EXPECT_TRUE (e.suivi.dernierEtat);
    // Detecting the change runs appliquerPalette, which repaints the whole window, yet the active
    // palette and the tooltip colours stay those of paletteClaire.
    EXPECT_TRUE (couvre (compteur->zones, e.getLocalBounds())) << "appliquerPalette repaints the window";
    EXPECT_EQ (&lirePaletteActive(), &paletteClaire) << "and keeps the light palette";
    EXPECT_EQ (e.apparence.findColour (juce::TooltipWindow::backgroundColourId), paletteClaire.fondInfobulle);
    EXPECT_EQ (e.apparence.findColour (juce::TooltipWindow::textColourId), paletteClaire.textePrincipal);
    EXPECT_EQ (e.apparence.findColour (juce::TooltipWindow::outlineColourId), paletteClaire.bordZone);

    e.setCachedComponentImage (nullptr);
    modeTheme = avant;
}

TEST_F (EssaiEditeur, TextesEtInfobullesAuxBonnesPlaces)
{
    auto& e = ouvrir();
    e.setVisible (true);
    // The tooltip window asks the component under the pointer: over a knob's cap
    // that is the inner slider.
    for (auto* b : { e.boutonDrive.get(), e.boutonTon.get(), e.boutonCaractere.get(), e.boutonCoupeBas.get(),
                     e.boutonMix.get(), e.boutonSortie.get() })
    {
        // Slider bounds are relative to the knob, so the knob's position is added. For Drive, (40,
        // 316) plus the slider centre (113, 104) gives (153, 420).
        const auto centre = b->getBounds().getPosition() + b->curseur.getBounds().getCentre();
        auto* sous = e.getComponentAt (centre);
        ASSERT_EQ (sous, &b->curseur) << b->titre;
        // What the tooltip window reads from it (it shows only for a foreground process).
        auto* client = dynamic_cast<juce::TooltipClient*> (sous);
        ASSERT_NE (client, nullptr);
        EXPECT_EQ (client->getTooltip(), b->getTooltip()) << b->titre;
        EXPECT_TRUE (b->getTooltip().isNotEmpty());
    }
    EXPECT_EQ (e.boutonSortie->getTooltip(), "Output : le volume de sortie.");
    EXPECT_TRUE (e.boutonDrive->getTooltip().startsWith (u ("Drive : combien le son est pouss\xc3\xa9")));
    EXPECT_TRUE (e.selecteur->getTooltip().endsWith (u ("moins de bits et une fr\xc3\xa9quence plus basse.")));
    EXPECT_TRUE (e.interrupteur->getTooltip().contains (u ("\xc2\xab mieux \xc2\xbb")));
    EXPECT_TRUE (e.boutonAuto->getTooltip().startsWith ("Auto : lance la lecture et clique."));

    // Captions and end labels, byte for byte.
    EXPECT_EQ (e.boutonSortie->texteMin, u ("\xe2\x88\x92" "18"));
    EXPECT_EQ (e.boutonCoupeBas->texteMax, "1k");
    EXPECT_EQ (e.boutonDrive->aide, "plus haut : plus de saturation");
    EXPECT_TRUE (e.boutonTon->aide.isEmpty());
}

TEST_F (EssaiEditeur, FermetureDuranteUneAnalyse)
{
    auto& e = ouvrir();
    // (98, 16) is the centre of the 196 by 32 Auto button.
    cliquer (*e.boutonAuto, { 98.0f, 16.0f });
    ASSERT_EQ (processeur->autoReglage.etat.load(), ecoute);
    jouerSinus (6.5);
    // At most 20 manual ticks are allowed to leave the listening state, which must land in calcul.
    for (int i = 0; i < 20 && processeur->autoReglage.etat.load() == ecoute; ++i)
        processeur->autoReglage.timerCallback();
    ASSERT_EQ (processeur->autoReglage.etat.load(), calcul);
    // The window goes while the worker computes: its timer stops first, the
    // processor carries on and still applies the result.
    editeur.reset();
    // Polls up to 600 times with 50 ms sleeps, about 30 seconds, driving the processor's own timer
    // by hand.
    for (int i = 0; i < 600 && processeur->autoReglage.etat.load() == calcul; ++i)
    {
        juce::Thread::sleep (50);
        processeur->autoReglage.timerCallback();
    }
    EXPECT_EQ (processeur->autoReglage.etat.load(), applique);
}

// Renders the default state and a played state at scales 1 and 2 and saves them as PNG files.
// Scale 2 doubles both sides, giving 2040 by 1280.
TEST_F (EssaiEditeur, InstantanesDesEtatsPrincipaux)
{
    auto& e = ouvrir();
    auto defaut1 = instantane (1.0f);
    auto defaut2 = instantane (2.0f);
    EXPECT_EQ (defaut1.getWidth(), 1020);
    EXPECT_EQ (defaut2.getWidth(), 2040);
    EXPECT_EQ (defaut2.getHeight(), 1280);
    enregistrerPng (defaut1, "editeur_defaut.png");
    enregistrerPng (defaut2, "editeur_defaut@2x.png");

    // The status line's fixed sentence draws, light on the dark background.
    int encre = 0;
    // Scans the first 300 columns of the 18-row status line, 5400 pixels, counting those brighter
    // than 0.5. More than 100 means the sentence was drawn.
    for (int y = e.zonePied.getY(); y < e.zonePied.getBottom(); ++y)
        for (int x = e.zonePied.getX(); x < e.zonePied.getX() + 300; ++x)
            encre += defaut1.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
    EXPECT_GT (encre, 100);

    // The same at scale 2 lands on the same places.
    const auto drive = e.boutonDrive->getBounds().getCentre();
    // Samples one pixel 60 above Drive's centre (153, 434), at (153.5, 374), at scale 1, and
    // compares it with the same logical point at scale 2 within a tolerance of 24.
    EXPECT_TRUE (procheDe (pixel (defaut1, (float) drive.x + 0.5f, (float) drive.y - 60.0f),
                           pixel (defaut2, (float) drive.x + 0.5f, (float) drive.y - 60.0f, 2.0f), 24));

    regler ("style", 4.0f);
    regler ("drive", 80.0f);
    regler ("autoGain", 0.0f);
    processeur->membre.connecte = true;
    // Runs 30 slices of 0.033, 0.99 in all, each followed by a tick so the display follows the
    // audio.
    for (int tic = 0; tic < 30; ++tic) // a second of audio, with the timer's ticks between
    {
        jouerSinus (0.033);
        e.timerCallback();
    }
    enregistrerPng (instantane (1.0f), "editeur_apres_audio.png");
    enregistrerPng (instantane (2.0f), "editeur_apres_audio@2x.png");
    processeur->membre.connecte = false;
}
