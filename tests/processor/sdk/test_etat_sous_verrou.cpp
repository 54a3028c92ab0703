//==============================================================================
// A preset loaded the way DAWs load one (chargement_verrouille.h), by hosts
// that keep the values they read: afterwards each must hold the preset's, and
// a host that holds its own lock around the load, as Ardour does, must not be
// asked to restart within it.
#include "chargement_verrouille.h"
#include "hote_velmora.h"

#include <chrono>
#include <thread>

using namespace Steinberg;

namespace
{
// The preset's values (Tape, Drive 80 %, ...) and the values it replaces.
const std::pair<const char*, double> preset[] = {
    { "Style", 0.4 }, { "Drive", 0.8 }, { "Tone", 0.3 }, { "Mix", 0.5 }, { "Auto Gain", 0.0 },
};
const std::pair<const char*, double> avant[] = {
    { "Style", 0.6 }, { "Drive", 0.1 }, { "Tone", 0.7 }, { "Mix", 1.0 }, { "Auto Gain", 1.0 },
};
} // namespace

TEST (EtatSousVerrou, PresetChargeSansBloquerEtValeursRelues)
{
    for (const auto& c : hotesdk::hotesQuiChargent)
    {
        SCOPED_TRACE (c.quoi);
        hotesdk::Hote hote (std::make_shared<hotesdk::Module> (bundleVelmora()), c.nom);
        ASSERT_TRUE (hote.pret()) << hote.erreur();

        for (const auto& [titre, valeur] : preset)
            ASSERT_EQ (hote.regler (hote.identifiant (titre), valeur), kResultOk) << titre;
        const auto etatPreset = hote.lireEtat();
        for (const auto& [titre, valeur] : avant)
            ASSERT_EQ (hote.regler (hote.identifiant (titre), valeur), kResultOk) << titre;

        hotesdk::MemoireHote memoire (hote, c.maniere);
        hote.gestionnaire().effacer();
        memoire.charger (etatPreset);

        EXPECT_TRUE (memoire.composantAccepte());
        EXPECT_FALSE (memoire.redemarrageBloque())
            << "restartComponent, called within the state load, waited for the lock the host holds around it: "
               "Ardour 7.3 freezes there for good";
        for (const auto& [titre, valeur] : preset)
        {
            const auto id = hote.identifiant (titre);
            EXPECT_NEAR (memoire.lue (id), valeur, 1e-6) << titre << ": the host kept the value it had before the preset";
            EXPECT_NEAR (hote.valeur (id), valeur, 1e-6) << titre;
        }
        EXPECT_EQ (hote.lireEtat(), etatPreset);

        // A call the plug-in would make later, from a thread of its own.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        for (const auto& appel : hote.gestionnaire().appels())
            EXPECT_EQ (appel.fil, std::this_thread::get_id()) << "a call to the host from \"" << appel.nomFil << "\"";
    }
}
