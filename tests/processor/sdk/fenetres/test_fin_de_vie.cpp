// The end of an instance's life while its automatic setting has a result
// coming, as when a musician deletes the plug-in from a DAW's mixer during
// "CALCUL…": the Auto is started by a real click on its button, the editor is
// closed (from then on the module's own message thread, not the host's, ticks
// the Auto's timer), six seconds of a bass line are played, and the host
// tears the instance down right as the worker hands its result over. The host
// must get no parameter change once setActive (false) has returned, and
// nothing may crash; the ThreadSanitizer and AddressSanitizer builds of the
// module must report nothing. Many times, at moments spread over the tick
// that takes the result, and with either half of the plug-in let go first.

#include "editeurs_sdk.h"

#include <chrono>
#include <iostream>
#include <thread>

using namespace editeursdk;
using hotesdk::Appel;
using hotesdk::BoucleHote;
using hotesdk::Hote;
using hotesdk::VueHote;

namespace
{
using horloge = std::chrono::steady_clock;

// The lowest rate the analysis takes as it is: its computation, a quarter of
// 48 kHz's, runs many times under the sanitizers.
constexpr double frequence = 12000.0;
constexpr int tailleBloc = 2048;
constexpr int nombreFois = 12;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// A DAW's component handler takes its time with a change (it records the
// automation, redraws its own controls): 3 ms for every call that comes from
// a thread other than the host's, so that a tick applying a result is still
// at it while the host goes on with its teardown. The calls are recorded by
// the host's own handler.
class GestionnaireLent : public Steinberg::Vst::IComponentHandler
{
public:
    explicit GestionnaireLent (hotesdk::Gestionnaire& g) : enregistreur (g) {}
    virtual ~GestionnaireLent() = default;

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override { return lent (enregistreur.beginEdit (id)); }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override
    {
        return lent (enregistreur.performEdit (id, v));
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override { return lent (enregistreur.endEdit (id)); }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 drapeaux) override
    {
        return enregistreur.restartComponent (drapeaux);
    }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID demande, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (demande, Steinberg::Vst::IComponentHandler::iid)
            || Steinberg::FUnknownPrivate::iidEqual (demande, Steinberg::FUnknown::iid))
        {
            *obj = static_cast<Steinberg::Vst::IComponentHandler*> (this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::tresult lent (Steinberg::tresult r)
    {
        if (std::this_thread::get_id() != filHote)
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        return r;
    }

    hotesdk::Gestionnaire& enregistreur;
    const std::thread::id filHote = std::this_thread::get_id();
};
#pragma GCC diagnostic pop

bool attendreFils (const std::function<bool (long)>& condition, int millisecondes)
{
    const auto fin = horloge::now() + std::chrono::milliseconds (millisecondes);
    while (! condition (lireStatut ("Threads:")))
    {
        if (horloge::now() > fin)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}
} // namespace

TEST (FinDeVieSdk, UnResultatQuiArrivePendantLaDestructionNAtteintPasLHote)
{
    GestesX gestes (affichageEssai);
    ASSERT_TRUE (gestes.pret()) << "no XTest on " << affichageEssai;
    auto module = std::make_shared<hotesdk::Module> (bundleVelmora());
    ASSERT_TRUE (module->charge()) << module->erreur();
    BoucleHote boucle;
    // Another track's instance lives all along: the module's own message
    // thread, which the component of each instance keeps running, then
    // outlives any one of them, as in a project of several tracks.
    auto autrePiste = std::make_unique<Hote> (module);
    ASSERT_TRUE (autrePiste->pret()) << autrePiste->erreur();

    int avantLaFin = 0, enAttente = 0;
    std::string figures;
    for (int fois = 0; fois < nombreFois; ++fois)
    {
        SCOPED_TRACE ("destruction " + std::to_string (fois));
        std::unique_ptr<GestionnaireLent> lent; // outlives the instance
        auto hote = std::make_unique<Hote> (module);
        ASSERT_TRUE (hote->pret()) << hote->erreur();
        lent = std::make_unique<GestionnaireLent> (hote->gestionnaire());
        hote->controleur().setComponentHandler (lent.get());
        ASSERT_EQ (hote->preparer (frequence, tailleBloc, 2), Steinberg::kResultOk);

        // The Auto started by a click in the editor, then the editor closed.
        {
            VueHote vue (hote->controleur(), boucle, affichageEssai, 40, 40);
            ASSERT_TRUE (vue.ouverte()) << vue.erreur();
            ASSERT_TRUE (attendrePeinture (boucle, gestes, vue)) << "the editor never painted";
            ASSERT_FALSE (autoAllume (gestes, vue));
            ASSERT_TRUE (cliquerAuto (boucle, gestes, vue)) << "the click on Auto did not start listening";
        }
        ASSERT_EQ (boucle.descripteurs(), 0u) << "no editor is open: the module's own thread must tick";
        const long fils = lireStatut ("Threads:");

        // The capture fills; at the next tick the worker starts, with its
        // render team; the result is handed over when they are all gone.
        hote->gestionnaire().effacer();
        jouerBasse (*hote, frequence, tailleBloc);
        ASSERT_TRUE (attendreFils ([&] (long n) { return n > fils; }, 20000)) << "the computation never started";
        const auto debut = horloge::now();
        ASSERT_TRUE (attendreFils ([&] (long n) { return n <= fils; }, 300000)) << "the computation never ended";
        const double calculMs = std::chrono::duration<double, std::milli> (horloge::now() - debut).count();

        // The module's first call once the computation ended comes from the
        // tick that takes the result, as it starts to send it.
        auto attendrePremierAppel = [&] (int millisecondes)
        {
            const auto limite = horloge::now() + std::chrono::milliseconds (millisecondes);
            while (hote->gestionnaire().nombre() == 0 && horloge::now() < limite)
                std::this_thread::sleep_for (std::chrono::microseconds (50));
        };
        size_t aLaFin = 0;
        auto desactiver = [&]
        {
            hote->suspendre();
            aLaFin = hote->gestionnaire().nombre();
        };
        switch (fois % 3)
        {
            case 0:
                // The whole teardown the moment that tick starts: it runs
                // while the tick applies.
                attendrePremierAppel (10000);
                desactiver();
                hote->fermer();
                break;
            case 1:
                // setActive (false) and the component gone at once; the
                // controller, which holds the plug-in's last reference, goes
                // the moment the tick starts, if it comes: the plug-in is
                // destroyed on the host's thread while the tick applies.
                desactiver();
                hote->fermer (Hote::Ordre::composantDAbord, [&] { attendrePremierAppel (300); });
                break;
            default:
                // setActive (false) soon after the result, over the 100 ms in
                // which the tick comes, then a pause before the rest of the
                // teardown, as some DAWs leave one.
                std::this_thread::sleep_for (std::chrono::milliseconds ((fois * 37) % 110));
                desactiver();
                std::this_thread::sleep_for (std::chrono::milliseconds (120));
                hote->fermer (fois % 2 == 0 ? Hote::Ordre::controleurDAbord : Hote::Ordre::composantDAbord);
                break;
        }

        const auto appels = hote->gestionnaire().appels();
        bool applique = false;
        for (size_t i = 0; i < appels.size(); ++i)
            if (appels[i].genre == Appel::Genre::edition)
            {
                EXPECT_LT (i, aLaFin) << "a parameter change reached the host after setActive (false)";
                // The setup: with no editor open, the tick that applies runs on
                // the module's own thread, not on the host's.
                EXPECT_NE (appels[i].fil, std::this_thread::get_id());
                applique = applique || i < aLaFin;
            }
        (applique ? avantLaFin : enAttente) += 1;
        figures += " " + std::to_string ((int) calculMs) + (applique ? "a" : "p");
        hote.reset();
    }
    autrePiste.reset();
    std::cout << "  " << nombreFois << " destructions (computation in ms; a: result applied before the host's "
              << "setActive (false), p: still pending then):" << figures << "\n";
    // The test is worth something only if some destructions came while the
    // result was pending.
    EXPECT_GT (enAttente, 0);
}
