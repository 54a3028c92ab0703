// A preset loaded with the plug-in's window open, as a musician does it in a
// DAW: TAPE clicked in the editor, the state saved as a preset, Style moved
// on by the host, then the preset loaded (chargement_verrouille.h) while the
// editor is attached to the host's run loop, so that the host's thread is
// JUCE's message thread too. A host that holds its own lock around the load,
// as Ardour does, must not be asked to restart within it; each host must hold
// the preset's values afterwards, and every call must come on its thread.

#include "chargement_verrouille.h"
#include "editeurs_sdk.h"

#include <chrono>

using namespace editeursdk;

TEST (PresetEditeurOuvert, ChargeSansBloquerEtValeursRelues)
{
    auto module = std::make_shared<hotesdk::Module> (bundleVelmora());
    ASSERT_TRUE (module->charge()) << module->erreur();
    hotesdk::BoucleHote boucle;
    GestesX gestes { affichageEssai };
    ASSERT_TRUE (gestes.pret()) << "no XTest on " << affichageEssai;

    for (const auto& c : hotesdk::hotesQuiChargent)
    {
        SCOPED_TRACE (c.quoi);
        hotesdk::Hote hote (module, c.nom);
        ASSERT_TRUE (hote.pret()) << hote.erreur();
        const auto style = hote.identifiant ("Style");
        hotesdk::VueHote vue (hote.controleur(), boucle, affichageEssai, 40, 40);
        ASSERT_TRUE (vue.ouverte()) << vue.erreur();
        ASSERT_TRUE (attendrePeinture (boucle, gestes, vue)) << "the editor never painted";

        gestes.cliquer (vue.x() + tape.x, vue.y() + tape.y);
        ASSERT_TRUE (boucle.tournerJusqua ([&] { return std::abs (dernierEnvoi (hote, style) - styleTape) < 1e-6; }, 10000))
            << "a click on TAPE did not reach the host";
        const auto etatPreset = hote.lireEtat();
        ASSERT_EQ (hote.regler (style, 0.6), Steinberg::kResultOk);  // CRUNCH
        boucle.tourner (100);

        hotesdk::MemoireHote memoire (hote, c.maniere);
        ASSERT_NEAR (memoire.lue (style), 0.6, 1e-6);
        hote.gestionnaire().effacer();
        memoire.charger (etatPreset);
        // The editor follows the restored values, and anything the plug-in
        // would ask later comes now.
        boucle.tourner (300);

        EXPECT_TRUE (memoire.composantAccepte());
        EXPECT_FALSE (memoire.redemarrageBloque())
            << "restartComponent, called within the state load, waited for the lock the host holds around it: "
               "Ardour 7.3 freezes there for good";
        EXPECT_NEAR (memoire.lue (style), styleTape, 1e-6) << "the host kept CRUNCH after the preset";
        EXPECT_NEAR (hote.valeur (style), styleTape, 1e-6);
        for (const auto& appel : hote.gestionnaire().appels())
            EXPECT_EQ (appel.fil, std::this_thread::get_id()) << "a call to the host from \"" << appel.nomFil << "\"";
        // The host stays the editor's: no edit reached it from the load.
        EXPECT_LT (dernierEnvoi (hote, style), 0.0) << "the load sent the host an edit of Style";
    }
}
