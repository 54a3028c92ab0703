// The host's keyboard after clicks in the plug-in's window: the built module's
// editor in a real window of the private X server, a host window that holds
// the X input focus, real presses and key strokes through XTest, and the host's
// own key handling as the judge. Once on the bare server and once under a
// window manager (openbox), whose focus rules differ.

#include "outils_fenetre.h"
#include "gestes_x.h"
#include "gestionnaire_fenetres.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using Fenetre = GestesX::Fenetre;

// What the host does with its keyboard: a DAW's transport takes the space bar.
struct ClavierDuHote : juce::KeyListener
{
    int espaces = 0;
    bool keyPressed (const juce::KeyPress& touche, juce::Component*) override
    {
        if (touche.getKeyCode() == juce::KeyPress::spaceKey)
            ++espaces;
        return true;
    }
};

class FenetreClavier : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (gestes.pret()) << "no XTest on " << affichageEssai;
        if (GetParam())
        {
            std::string erreur;
            ASSERT_TRUE (gestionnaire.demarrer (affichageEssai, erreur)) << erreur;
        }
    }

    void TearDown() override { gestionnaire.arreter(); }

    // Waits until the module has handled this many more presses, then, under
    // a window manager, until the manager's own answer to the click has
    // settled. The module's press handler asks the root window to activate
    // its own window after whatever focus request it makes: once that request
    // is seen, the focus is wherever the press left it. Bounds, not a pace:
    // each wait ends as soon as its condition holds, and they are wide, for a
    // machine whose cores are all busy. False, with what was seen, when the
    // presses never reached the module.
    bool attendreAppuis (int combien, std::string& vu)
    {
        const int avant = gestes.activationsVues (fenetreHote);
        if (! attendre ([&] { return gestes.activationsVues (fenetreHote) >= avant + combien; }, 20000))
        {
            vu = std::to_string (gestes.activationsVues (fenetreHote) - avant) + " of the " + std::to_string (combien)
                 + " activation requests a press makes came within 20 s; the focus is on " + ouEstLeFocus();
            return false;
        }
        if (GetParam())
            attendre ([&] { return gestes.focus() != fenetreHote; }, 5000);
        hote::pomper (50);
        return true;
    }

    // A real space bar, then whether the host's key handling got it.
    bool espaceAuHote()
    {
        const int avant = clavier.espaces;
        gestes.toucheEspace();
        return attendre ([&] { return clavier.espaces > avant; }, 10000);
    }

    std::string ouEstLeFocus()
    {
        const Fenetre f = gestes.focus();
        if (f == fenetreHoteClavier)
            return "the host's keyboard window";
        if (f == fenetreHote)
            return "the host's top-level window";
        if (gestes.contient (fenetreHote, f))
            return "a window inside the host's, not the host's own (the plug-in's)";
        return "window " + std::to_string (f) + ", outside the host's";
    }

    GestesX gestes { affichageEssai };
    GestionnaireFenetres gestionnaire;
    Fenetre fenetreHote = 0, fenetreHoteClavier = 0;
    ClavierDuHote clavier;
};

// Changed pixels between two pictures of the same zone.
int differences (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

} // namespace

TEST_P (FenetreClavier, LeClavierResteAuHoteApresLesClics)
{
    auto instance = charger();
    ASSERT_NE (instance, nullptr);
    auto editeur = ouvrir (*instance, { 60, 40 });
    ASSERT_NE (editeur, nullptr);
    // A host that keeps its keyboard, as the DAW of the report does: JUCE's
    // host would otherwise hand the X focus to the embedded window whenever
    // its own window gets it (its embedding component takes the keyboard
    // focus and passes it on through XEmbed).
    for (auto* enfant : editeur->getChildren())
        enfant->setWantsKeyboardFocus (false);
    editeur->addKeyListener (&clavier);
    fenetreHote = (Fenetre) (juce::pointer_sized_uint) editeur->getPeer()->getNativeHandle();

    // The window shown and painted, where the server put it (a window manager
    // may place it elsewhere than asked).
    int ox = 0, oy = 0;
    std::string vuPeinture = "the window never had an origin on the screen";
    auto peinte = [&]
    {
        if (! gestes.origine (fenetreHote, ox, oy))
            return false;
        // Under a window manager, the window shows once the manager has
        // taken it (and placed it); until then it is not mapped.
        if (! gestes.visible (fenetreHote))
        {
            vuPeinture = "the host's window not mapped, at (" + std::to_string (ox) + ", " + std::to_string (oy) + ")";
            return false;
        }
        const auto ecran = lireEcran ({ ox + 280, oy + 540, 1, 1 });
        if (! ecran.isValid())
        {
            vuPeinture = "the screen could not be read";
            return false;
        }
        const float clarte = ecran.getPixelAt (0, 0).getBrightness();
        vuPeinture = "the window at (" + std::to_string (ox) + ", " + std::to_string (oy)
                     + "), the card's pixel of brightness " + std::to_string (clarte);
        return clarte > 0.9f;
    };
    ASSERT_TRUE (attendre (peinte, 30000)) << "the editor never painted its knob card within 30 s: " << vuPeinture;
    // The host's keyboard window: the 1 × 1 input-only child that JUCE's host,
    // like GTK's, keeps beside the embedded window, so that its keys reach it
    // wherever the pointer is, over the plug-in's window too.
    ASSERT_TRUE (attendre ([&] { return (fenetreHoteClavier = gestes.enfantSansImage (fenetreHote)) != 0; }, 10000))
        << "the host has no keyboard window";

    // The host holds the keyboard, as a DAW whose window was just activated:
    // under a window manager, once the manager has made it the active window.
    if (GetParam())
    {
        // Asked again each second while waiting: a request openbox read
        // before it managed the window is dropped.
        juce::uint32 demande = 0;
        ASSERT_TRUE (attendre ([&]
                               {
                                   if (gestes.fenetreActive() == fenetreHote)
                                       return true;
                                   if (juce::Time::getMillisecondCounter() - demande >= 1000)
                                   {
                                       gestes.demanderActivation (fenetreHote);
                                       demande = juce::Time::getMillisecondCounter();
                                   }
                                   return false;
                               },
                               30000))
            << "openbox never activated the host's window within 30 s; active: window " << gestes.fenetreActive()
            << ", the host's " << fenetreHote << "; the focus is on " << ouEstLeFocus();
        hote::pomper (100);
    }
    // Given until it stays: under a window manager, the manager's own answer
    // to the activation may still be on its way.
    ASSERT_TRUE (attendre ([&]
                           {
                               gestes.donnerFocus (fenetreHoteClavier);
                               hote::pomper (50);
                               return gestes.focus() == fenetreHoteClavier;
                           },
                           20000))
        << "the host's keyboard window did not keep the focus within 20 s; the focus is on " << ouEstLeFocus();

    // Points of the editor, in its own coordinates.
    const juce::Point<int> carte (280, 540), capDrive (153, 420), tube (486, 356), ton (370, 472);
    auto a = [&] (juce::Point<int> p) { return juce::Point<int> (ox + p.x, oy + p.y); };

    // With the pointer resting over the plug-in, before any click.
    gestes.deplacer (a (carte).x, a (carte).y);
    hote::pomper (50);
    ASSERT_TRUE (espaceAuHote()) << "the setup: the host does not get its own keys; the focus is on "
                                 << ouEstLeFocus();

    auto* drive = hote::parametre (*instance, "Drive");
    auto* style = hote::parametre (*instance, "Style");
    ASSERT_TRUE (drive != nullptr && style != nullptr);
    const float driveDefaut = drive->getDefaultValue();
    ASSERT_NEAR (drive->getValue(), driveDefaut, 0.005f) << "Drive starts at its default";
    ASSERT_NEAR (style->getValue(), 0.0f, 0.005f) << "the style starts at Warm";

    // Every press, then what it must still do to its parameter.
    struct Geste
    {
        const char* nom;
        std::function<void()> faire;
        int appuis;
        juce::AudioProcessorParameter* parametre;
        float attendu; // normalised
        bool sousGestionnaire; // also under a window manager
    };
    // Past the window's top edge: the server's implicit grab keeps the motion
    // coming to the knob, which ends at the top of its range.
    auto glisserDrive = [&] { gestes.glisser (a (capDrive).x, a (capDrive).y, 0, -(capDrive.y + juce::jmin (oy, 30))); };
    const Geste gestesDuMusicien[] = {
        { "a click on the knob card's background", [&] { gestes.cliquer (a (carte).x, a (carte).y); }, 1, drive,
          driveDefaut, true },
        { "a click on the Drive knob", [&] { gestes.cliquer (a (capDrive).x, a (capDrive).y); }, 1, drive, driveDefaut,
          true },
        { "a drag of Drive up past the window's edge", glisserDrive, 1, drive, 1.0f, true },
        { "a double-click on Drive", [&] { gestes.doubleCliquer (a (capDrive).x, a (capDrive).y); }, 2, drive,
          driveDefaut, true },
        { "another drag of Drive", glisserDrive, 1, drive, 1.0f, true },
        // A window manager keeps alt with the left button for moving windows.
        { "an alt-click on Drive", [&] { gestes.cliquerAvecAlt (a (capDrive).x, a (capDrive).y); }, 1, drive,
          driveDefaut, false },
        { "a click on the style selector's TUBE", [&] { gestes.cliquer (a (tube).x, a (tube).y); }, 1, style, 0.2f,
          true },
    };
    for (const auto& geste : gestesDuMusicien)
    {
        if (GetParam() && ! geste.sousGestionnaire)
            continue;
        geste.faire();
        std::string vu;
        EXPECT_TRUE (attendreAppuis (geste.appuis, vu)) << geste.nom << ": " << vu;
        EXPECT_TRUE (attendre ([&] { return std::abs (geste.parametre->getValue() - geste.attendu) < 0.005f; }, 10000))
            << geste.nom << ": " << geste.parametre->getName (32) << " at " << geste.parametre->getValue() << ", not "
            << geste.attendu;
        EXPECT_TRUE (espaceAuHote()) << "after " << geste.nom
                                     << " the space bar no longer reaches the host; the focus is on " << ouEstLeFocus();
    }

    // A tooltip still shows over a knob after the clicks: the zone above and
    // right of the pointer, where it opens, changes.
    const juce::Rectangle<int> zoneInfobulle (a (ton).x, a (ton).y - 140, 600, 136);
    gestes.deplacer (a (carte).x, a (carte).y);
    hote::pomper (700);
    const auto sansInfobulle = lireEcran (zoneInfobulle);
    gestes.deplacer (a (ton).x, a (ton).y);
    int changes = 0;
    attendre ([&] { return (changes = differences (sansInfobulle, lireEcran (zoneInfobulle))) > 4000; }, 20000);
    EXPECT_GT (changes, 4000) << "no tooltip over Tone within 20 s (changed pixels in the zone where it opens)";
    enregistrer (lireEcran ({ ox, oy, 1020, 640 }), GetParam() ? "clavier_infobulle_openbox.png" : "clavier_infobulle.png");
    EXPECT_TRUE (espaceAuHote()) << "with a tooltip open, the focus is on " << ouEstLeFocus();

    editeur->removeKeyListener (&clavier);
    editeur.reset();
    hote::pomper (50);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Fenetre, FenetreClavier, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& cas)
                          { return std::string (cas.param ? "SousOpenbox" : "SansGestionnaire"); });
