// Several editors of the module open at once in one host, as on a DAW's
// tracks: every view attached to a window of the host, and one run loop of
// the host serving them all. Destroying one editor, or one whole instance,
// must leave the others alive: they repaint while audio plays (their timer
// runs), they answer a real click and a real drag (XTest) and the host hears
// of the changes; a third editor opened afterwards works as well, and once the
// last view is gone nothing of the module is left registered with the loop.
// Under the AddressSanitizer build of the module, a call into a destroyed
// editor fails the test too.

#include "editeurs_sdk.h"

#include <iostream>

using namespace editeursdk;
using hotesdk::BoucleHote;
using hotesdk::Hote;
using hotesdk::VueHote;

namespace
{
// Three editors side by side on the 2100 x 1340 screen.
constexpr Point places[] = { { 0, 0 }, { 1060, 0 }, { 0, 680 } };

struct Piste
{
    std::unique_ptr<Hote> hote;
    std::unique_ptr<VueHote> vue;
    const char* nom;
};

struct Cas
{
    const char* nom;
    bool premiere;         // the editor opened first goes (else the second)
    bool instanceEntiere;  // its whole instance goes with it (else the view alone)
    bool troisiemeDAbord;  // of the two left at the end, the third is closed first
};

void PrintTo (const Cas& c, std::ostream* flux)
{
    *flux << c.nom;
}

const Cas cas[] = {
    { "VuePremiere", true, false, false },
    { "VueSeconde", false, false, true },
    { "InstancePremiere", true, true, true },
    { "InstanceSeconde", false, true, false },
};

class EditeursPartages : public ::testing::TestWithParam<Cas>
{
protected:
    void SetUp() override { ASSERT_TRUE (gestes.pret()) << "no XTest on " << affichageEssai; }

    void ouvrir (Piste& piste, Point place)
    {
        piste.hote = std::make_unique<Hote> (module);
        ASSERT_TRUE (piste.hote->pret()) << piste.hote->erreur();
        ASSERT_EQ (piste.hote->preparer (48000.0, 512, 2), Steinberg::kResultOk);
        piste.vue = std::make_unique<VueHote> (piste.hote->controleur(), boucle, affichageEssai, place.x, place.y);
        ASSERT_TRUE (piste.vue->ouverte()) << piste.vue->erreur();
        ASSERT_TRUE (attendrePeinture (boucle, gestes, *piste.vue)) << piste.nom << ": the editor never painted";
        jouer (*piste.hote);
    }

    // The editor still lives: its display moves with the audio, a click on
    // TAPE and a drag on Drive reach its parameters and the host's handler.
    void verifierVivant (Piste& piste, bool avecGestes)
    {
        SCOPED_TRACE (piste.nom);
        int mouvement = 0;
        EXPECT_TRUE (boucle.tournerJusqua ([&] { return (mouvement = mouvementAffichage (boucle, gestes, *piste.vue, 300)) > 100; },
                                           10000))
            << "its display no longer moves while audio plays (" << mouvement << " pixels changed)";
        if (! avecGestes)
            return;

        auto& hote = *piste.hote;
        const auto style = hote.identifiant ("Style"), drive = hote.identifiant ("Drive");
        const auto& v = *piste.vue;
        gestes.cliquer (v.x() + tape.x, v.y() + tape.y);
        EXPECT_TRUE (boucle.tournerJusqua ([&] { return std::abs (dernierEnvoi (hote, style) - styleTape) < 1e-6; }, 10000))
            << "a click on TAPE did not reach the host (last Style sent: " << dernierEnvoi (hote, style) << ")";
        EXPECT_NEAR (hote.valeur (style), styleTape, 1e-6);

        const double driveAvant = hote.valeur (drive);
        gestes.glisser (v.x() + capDrive.x, v.y() + capDrive.y, 0, -80);
        EXPECT_TRUE (boucle.tournerJusqua ([&] { return dernierEnvoi (hote, drive) > driveAvant + 0.1; }, 10000))
            << "a drag up on Drive did not reach the host (from " << driveAvant << ", last sent "
            << dernierEnvoi (hote, drive) << ")";
        EXPECT_GT (hote.valeur (drive), driveAvant + 0.1);

        // And its timer goes on after the gestures.
        EXPECT_TRUE (boucle.tournerJusqua ([&] { return mouvementAffichage (boucle, gestes, *piste.vue, 300) > 100; }, 10000))
            << "its display stopped after the gestures";
    }

    // A DAW closing an editor: the view goes, then, for a whole instance,
    // the audio stops and the instance goes.
    void fermer (Piste& piste, bool instanceEntiere)
    {
        piste.vue.reset();
        if (instanceEntiere)
            piste.hote.reset();
    }

    std::shared_ptr<hotesdk::Module> module = std::make_shared<hotesdk::Module> (bundleVelmora());
    BoucleHote boucle;
    GestesX gestes { affichageEssai };
};
} // namespace

TEST_P (EditeursPartages, LesAutresEditeursVivent)
{
    const auto& c = GetParam();
    ASSERT_TRUE (module->charge()) << module->erreur();
    Piste premiere { {}, {}, "the first editor" }, seconde { {}, {}, "the second editor" },
        troisieme { {}, {}, "the third editor" };
    ASSERT_NO_FATAL_FAILURE (ouvrir (premiere, places[0]));
    ASSERT_NO_FATAL_FAILURE (ouvrir (seconde, places[1]));
    const auto enregistres = boucle.descripteurs();
    ASSERT_GT (enregistres, 0u) << "the module registered nothing with the host's run loop";
    verifierVivant (premiere, false);
    verifierVivant (seconde, false);

    auto& partie = c.premiere ? premiere : seconde;
    auto& restante = c.premiere ? seconde : premiere;
    fermer (partie, c.instanceEntiere);
    boucle.tourner (200);
    EXPECT_EQ (boucle.descripteurs(), enregistres) << "with an editor still open, its registrations went";
    verifierVivant (restante, true);

    // A third editor, opened after one of the two was destroyed.
    ASSERT_NO_FATAL_FAILURE (ouvrir (troisieme, places[2]));
    verifierVivant (troisieme, true);
    verifierVivant (restante, false);

    // The two left closed in both orders over the cases; each time the other
    // one still lives, and once the last view is gone nothing is left.
    auto& avant = c.troisiemeDAbord ? troisieme : restante;
    auto& apres = c.troisiemeDAbord ? restante : troisieme;
    fermer (avant, true);
    boucle.tourner (200);
    EXPECT_EQ (boucle.descripteurs(), enregistres);
    verifierVivant (apres, false);
    apres.vue.reset();
    EXPECT_EQ (boucle.descripteurs(), 0u) << "the last view is gone, the module is still registered";
    EXPECT_EQ (boucle.minuteries(), 0u);
    // Nothing calls back once everything is gone, and the loop turns on.
    const long appels = boucle.appelsDescripteurs();
    boucle.tourner (200);
    EXPECT_EQ (boucle.appelsDescripteurs(), appels);
    apres.hote.reset();
    partie.hote.reset();
    boucle.tourner (100);
}

INSTANTIATE_TEST_SUITE_P (Sdk, EditeursPartages, ::testing::ValuesIn (cas),
                          [] (const ::testing::TestParamInfo<Cas>& parametre) { return std::string (parametre.param.nom); });
