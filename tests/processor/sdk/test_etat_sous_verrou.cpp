//==============================================================================
// A preset loaded the way DAWs load one: the component's setState, then the
// controller's setComponentState with the same bytes, on the host's thread.
// Each host keeps the values it read (as DAWs do) and must hold the preset's
// afterwards. Ardour 7.3 holds its own non-recursive lock around the whole
// load and its restartComponent takes that lock again: a plug-in that asks it
// to restart from within the load froze it for good. The lock here waits two
// seconds at most, so that such a call fails the test instead of hanging it.
#include "hote_velmora.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace Steinberg;
using hotesdk::ParamID;

namespace
{
// A host's lock that is not recursive: taking it on the thread that holds it
// waits, as a plain mutex would, but only up to the time-out.
class VerrouHote
{
public:
    bool prendre (std::chrono::milliseconds delai)
    {
        std::unique_lock<std::mutex> garde (m);
        if (! libere.wait_for (garde, delai, [this] { return ! pris; }))
            return false;
        pris = true;
        return true;
    }

    void rendre()
    {
        {
            std::lock_guard<std::mutex> garde (m);
            pris = false;
        }
        libere.notify_all();
    }

private:
    std::mutex m;
    std::condition_variable libere;
    bool pris = false;
};

// The preset's values (Tape, Drive 80 %, ...) and the values it replaces.
const std::pair<const char*, double> preset[] = {
    { "Style", 0.4 }, { "Drive", 0.8 }, { "Tone", 0.3 }, { "Mix", 0.5 }, { "Auto Gain", 0.0 },
};
const std::pair<const char*, double> avant[] = {
    { "Style", 0.6 }, { "Drive", 0.1 }, { "Tone", 0.7 }, { "Mix", 1.0 }, { "Auto Gain", 1.0 },
};

struct Hote
{
    const char16_t* nom;
    bool verrouAutourDuChargement;  // its restartComponent takes the same lock
    bool relitSiAccepte;            // reads every value again when setComponentState answers kResultOk
    const char* quoi;
};

const Hote hotes[] = {
    { u"Ardour", true, true, "Ardour 7.3" },
    // JUCE's hosting, Qtractor: they read a preset's values only when asked.
    { u"Velmora SDK test host", false, false, "a host that reads the values again only when asked" },
};
} // namespace

TEST (EtatSousVerrou, PresetChargeSansBloquerEtValeursRelues)
{
    for (const auto& h : hotes)
    {
        SCOPED_TRACE (h.quoi);
        // Declared before the host, which may call its handler until it goes.
        VerrouHote verrou;
        bool redemarrageBloque = false;
        std::map<ParamID, double> lues;  // what the host shows: the values it read last

        hotesdk::Hote hote (std::make_shared<hotesdk::Module> (bundleVelmora()), h.nom);
        ASSERT_TRUE (hote.pret()) << hote.erreur();

        for (const auto& [titre, valeur] : preset)
            ASSERT_EQ (hote.regler (hote.identifiant (titre), valeur), kResultOk) << titre;
        const auto etatPreset = hote.lireEtat();
        for (const auto& [titre, valeur] : avant)
            ASSERT_EQ (hote.regler (hote.identifiant (titre), valeur), kResultOk) << titre;

        const auto lireTout = [&] {
            for (const auto id : hote.identifiants())
                lues[id] = hote.valeur (id);
        };
        lireTout();

        hote.gestionnaire().surRedemarrage ([&] (int32 drapeaux) {
            if ((drapeaux & Vst::kParamValuesChanged) == 0)
                return;
            if (h.verrouAutourDuChargement && ! verrou.prendre (std::chrono::seconds (2)))
            {
                redemarrageBloque = true;
                return;
            }
            lireTout();
            if (h.verrouAutourDuChargement)
                verrou.rendre();
        });
        hote.gestionnaire().effacer();

        if (h.verrouAutourDuChargement)
        {
            ASSERT_TRUE (verrou.prendre (std::chrono::milliseconds (0)));
        }
        EXPECT_EQ (hote.poserEtat (etatPreset), kResultOk);
        const auto reponse = hote.poserEtatControleur (etatPreset);
        if (h.verrouAutourDuChargement)
            verrou.rendre();
        if (h.relitSiAccepte && reponse == kResultOk)
            lireTout();

        EXPECT_FALSE (redemarrageBloque)
            << "restartComponent, called within the state load, waited for the lock the host holds around it: "
               "Ardour 7.3 freezes there for good";
        for (const auto& [titre, valeur] : preset)
        {
            const auto id = hote.identifiant (titre);
            EXPECT_NEAR (lues[id], valeur, 1e-6) << titre << ": the host kept the value it had before the preset";
            EXPECT_NEAR (hote.valeur (id), valeur, 1e-6) << titre;
        }
        EXPECT_EQ (hote.lireEtat(), etatPreset);

        // A call the plug-in would make later, from a thread of its own.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        hote.gestionnaire().surRedemarrage ({});
        for (const auto& appel : hote.gestionnaire().appels())
            EXPECT_EQ (appel.fil, std::this_thread::get_id()) << "a call to the host from \"" << appel.nomFil << "\"";
    }
}
