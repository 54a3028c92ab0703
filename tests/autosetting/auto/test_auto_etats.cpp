// The Auto's state machine, driven through its timer callback: every
// transition, every message, apply with gestures, one level of undo, the
// worker's failures and destruction during an analysis.

#include "outils_auto.h"

#include <atomic>
#include <limits>

using namespace essai;

namespace {

const char* const pasPret = "Auto : le plugin n'est pas encore prêt : relance la lecture.";
const char* const rienEntendu =
    "Auto : je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto.";
const char* const calculEchoue = "Auto : le calcul a échoué.";

Resultat succes()
{
    Resultat r;
    r.reglages = { { "style", 2.0f }, { "drive", 37.5f }, { "coupeBas", 50.0f }, { "caractere", 0.0f },
                   { "ton", 0.0f },   { "mix", 100.0f },  { "sortie", 0.0f },    { "autoGain", 1.0f } };
    r.resume = "Basse → Tube, Drive 38 % : 4,8 % d'harmoniques, Low Cut 50 Hz, volume compensé";
    return r;
}

} // namespace

TEST_F (FixtureAuto, PretSeulementPrepareEtAvecAnalyse)
{
    EXPECT_FALSE (automate.estPret());
    automate.analyse = [] (const juce::AudioBuffer<float>&, double) { return Resultat(); };
    EXPECT_FALSE (automate.estPret()); // no preparation yet
    automate.preparer (48000.0, 2);
    EXPECT_TRUE (automate.estPret());
    EXPECT_EQ (automate.capacite(), 288000);

    AutoEssai sansAnalyse;
    sansAnalyse.preparer (48000.0, 2);
    EXPECT_FALSE (sansAnalyse.estPret());

    // What the button does when it is not ready.
    sansAnalyse.echouer (Auto::raisonPasPret());
    EXPECT_EQ (sansAnalyse.etat.load(), echec);
    EXPECT_EQ (sansAnalyse.lireMessage(), utf8 (pasPret));
}

TEST_F (FixtureAuto, DemarrerPuisArreter)
{
    automate.preparer (48000.0, 2);
    automate.publier ("ancien");
    automate.demarrer();
    EXPECT_EQ (automate.etat.load(), ecoute);
    EXPECT_TRUE (automate.enEcoute());
    EXPECT_TRUE (automate.isTimerRunning());
    EXPECT_EQ (automate.lireMessage(), juce::String());

    automate.capturer (bloc (2, 512, 0.5f));
    EXPECT_EQ (automate.captes(), 512);

    automate.arreter();
    EXPECT_EQ (automate.etat.load(), repos);
    EXPECT_FALSE (automate.enEcoute());
    EXPECT_FALSE (automate.isTimerRunning());
    EXPECT_EQ (automate.lireMessage(), utf8 ("Auto arrêté."));
    automate.capturer (bloc (2, 512, 0.5f));
    EXPECT_EQ (automate.captes(), 512);

    // A tick outside listening and computing only stops the timer.
    automate.startTimer (Auto::periodeMs);
    automate.timerCallback();
    EXPECT_FALSE (automate.isTimerRunning());
    EXPECT_EQ (automate.etat.load(), repos);

    // A new start restarts the count.
    automate.demarrer();
    EXPECT_EQ (automate.captes(), 0);
}

TEST_F (FixtureAuto, SilenceJusquALaLimiteDeTempsEchoue)
{
    automate.analyse = [] (const juce::AudioBuffer<float>&, double) { return succes(); };
    ecouter (48000.0, 2, 0);
    for (int i = 0; i < 100; ++i)
        automate.capturer (bloc (2, 4096, 0.0009f));
    EXPECT_EQ (automate.captes(), 0);

    automate.horloge += 24999.0;
    automate.timerCallback();
    EXPECT_EQ (automate.etat.load(), ecoute);

    automate.horloge += 1.0; // 25 s reached
    automate.timerCallback();
    EXPECT_EQ (automate.etat.load(), echec);
    EXPECT_FALSE (automate.isTimerRunning());
    EXPECT_FALSE (automate.enEcoute());
    EXPECT_EQ (automate.lireMessage(), utf8 (rienEntendu));

    // A tick in echec only stops the timer; a new start is allowed from echec.
    automate.timerCallback();
    EXPECT_EQ (automate.etat.load(), echec);
    automate.demarrer();
    EXPECT_EQ (automate.etat.load(), ecoute);
    EXPECT_EQ (automate.lireMessage(), juce::String());
}

TEST_F (FixtureAuto, DeuxSecondesAudiblesAuMoins)
{
    // 88199 audible samples at 44100 Hz are one too few.
    automate.analyse = [] (const juce::AudioBuffer<float>&, double) { return succes(); };
    ecouter (44100.0, 2, 88199);
    automate.horloge += 25000.0;
    automate.timerCallback();
    EXPECT_EQ (automate.etat.load(), echec);
    EXPECT_EQ (automate.lireMessage(), utf8 (rienEntendu));

    // 88200 go on to the analysis, which gets exactly them.
    int recus = -1;
    double frequenceRecue = 0.0;
    float dernier = 0.0f;
    automate.analyse = [&] (const juce::AudioBuffer<float>& b, double f)
    {
        recus = b.getNumSamples();
        frequenceRecue = f;
        dernier = b.getSample (1, b.getNumSamples() - 1);
        return succes();
    };
    ecouter (44100.0, 2, 88199);
    automate.capturer (bloc (2, 1, -0.25f));
    automate.horloge += 25000.0;
    automate.timerCallback();
    EXPECT_EQ (automate.etat.load(), calcul);
    attendreResultat (automate);
    EXPECT_EQ (automate.etat.load(), applique);
    EXPECT_EQ (recus, 88200);
    EXPECT_EQ (frequenceRecue, 44100.0);
    EXPECT_EQ (dernier, -0.25f);
}

TEST_F (FixtureAuto, TamponPleinFinitAuPremierTop)
{
    std::atomic<bool> lache { false };
    int recus = 0, canaux = 0;
    automate.analyse = [&] (const juce::AudioBuffer<float>& b, double)
    {
        recus = b.getNumSamples();
        canaux = b.getNumChannels();
        while (! lache.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return succes();
    };
    ecouter (48000.0, 2, 288000 + 5000);
    EXPECT_EQ (automate.captes(), 288000);
    EXPECT_FALSE (automate.enEcoute()); // full: capture already off

    automate.timerCallback(); // no time has passed
    EXPECT_EQ (automate.etat.load(), calcul);
    EXPECT_TRUE (automate.isTimerRunning());

    // No result yet: the tick keeps waiting.
    automate.timerCallback();
    EXPECT_EQ (automate.etat.load(), calcul);

    lache.store (true);
    attendreResultat (automate);
    EXPECT_EQ (automate.etat.load(), applique);
    EXPECT_EQ (recus, 288000);
    EXPECT_EQ (canaux, 2);
}

TEST_F (FixtureAuto, SuccesAppliqueAvecGestesPuisAnnule)
{
    Gestes gestes;
    processeur.addListener (&gestes);
    processeur.tourner ("drive", 60.0f);
    processeur.tourner ("style", 4.0f);
    processeur.tourner ("mix", 70.0f);
    gestes.evenements.clear();

    automate.analyse = [] (const juce::AudioBuffer<float>&, double) { return succes(); };
    ecouter (48000.0, 2, 96000);
    automate.horloge += 25000.0;
    automate.timerCallback();
    attendreResultat (automate);

    ASSERT_EQ (automate.etat.load(), applique);
    EXPECT_FALSE (automate.isTimerRunning());
    EXPECT_EQ (automate.lireMessage(), utf8 ("Basse → Tube, Drive 38 % : 4,8 % d'harmoniques, Low Cut 50 Hz, volume compensé"));
    EXPECT_EQ (processeur.plain ("style"), 2.0f);
    EXPECT_NEAR (processeur.plain ("drive"), 37.5f, 1e-4f);
    EXPECT_NEAR (processeur.plain ("coupeBas"), 50.0f, 1e-3f);
    EXPECT_EQ (processeur.plain ("mix"), 100.0f);
    EXPECT_EQ (processeur.plain ("autoGain"), 1.0f);

    // One complete gesture per parameter, in the result's order.
    std::vector<std::string> attendus;
    for (const char* id : { "style", "drive", "coupeBas", "caractere", "ton", "mix", "sortie", "autoGain" })
    {
        attendus.push_back (std::string ("debut ") + id);
        attendus.push_back (std::string ("valeur ") + id);
        attendus.push_back (std::string ("fin ") + id);
    }
    EXPECT_EQ (gestes.evenements, attendus);

    // A tick in applique changes nothing but the timer.
    automate.startTimer (Auto::periodeMs);
    automate.timerCallback();
    EXPECT_EQ (automate.etat.load(), applique);
    EXPECT_FALSE (automate.isTimerRunning());

    // The user moves a knob after the Auto; undo puts back the values from before the Auto.
    processeur.tourner ("drive", 80.0f);
    automate.annuler();
    EXPECT_EQ (automate.etat.load(), repos);
    EXPECT_EQ (automate.lireMessage(), utf8 ("Réglages d'avant l'Auto remis."));
    EXPECT_NEAR (processeur.plain ("drive"), 60.0f, 1e-4f);
    EXPECT_EQ (processeur.plain ("style"), 4.0f);
    EXPECT_EQ (processeur.plain ("mix"), 70.0f);
    EXPECT_NEAR (processeur.plain ("coupeBas"), 10.0f, 1e-3f);

    // One level only: a second undo applies nothing.
    processeur.tourner ("drive", 80.0f);
    gestes.evenements.clear();
    automate.annuler();
    EXPECT_TRUE (gestes.evenements.empty());
    EXPECT_NEAR (processeur.plain ("drive"), 80.0f, 1e-4f);
    processeur.removeListener (&gestes);
}

TEST_F (FixtureAuto, AppliquerBorneArrondiEtIgnoreLesInconnus)
{
    automate.parametres = &processeur.arbre;
    automate.appliquer ({ { "inconnu", 3.0f }, { "drive", 37.57f }, { "coupeBas", 5000.0f },
                          { "style", 7.0f }, { "sortie", -30.0f }, { "autoGain", 0.0f } });
    EXPECT_NEAR (processeur.plain ("drive"), 37.6f, 1e-4f);
    EXPECT_NEAR (processeur.plain ("coupeBas"), 1000.0f, 1e-3f);
    EXPECT_EQ (processeur.plain ("style"), 5.0f);
    EXPECT_NEAR (processeur.plain ("sortie"), -18.0f, 1e-4f);
    EXPECT_EQ (processeur.plain ("autoGain"), 0.0f);

    // Without a parameter tree nothing happens.
    AutoEssai seul;
    seul.appliquer ({ { "drive", 1.0f } });
    EXPECT_NEAR (processeur.plain ("drive"), 37.6f, 1e-4f);
}

TEST_F (FixtureAuto, AppliquerSauteUneValeurNaN)
{
    // NaN, which an analysis could return, has no meaning for any parameter:
    // it was clamped to NaN and became the parameter's value. It is skipped now,
    // with no gesture; an infinity is clamped to the range's end as any value
    // beyond it is.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    automate.parametres = &processeur.arbre;
    processeur.tourner ("drive", 60.0f);
    processeur.tourner ("style", 3.0f);
    Gestes gestes;
    processeur.addListener (&gestes);
    automate.appliquer ({ { "drive", nan }, { "style", nan }, { "autoGain", nan }, { "coupeBas", nan },
                          { "ton", inf }, { "mix", -inf }, { "sortie", 1.0f } });
    processeur.removeListener (&gestes);

    EXPECT_NEAR (processeur.plain ("drive"), 60.0f, 1e-4f);
    EXPECT_EQ (processeur.plain ("style"), 3.0f);
    EXPECT_EQ (processeur.plain ("autoGain"), 1.0f);
    EXPECT_NEAR (processeur.plain ("coupeBas"), 10.0f, 1e-3f);
    EXPECT_EQ (processeur.plain ("ton"), 100.0f);
    EXPECT_EQ (processeur.plain ("mix"), 0.0f);
    EXPECT_NEAR (processeur.plain ("sortie"), 1.0f, 1e-4f);
    for (auto* p : processeur.getParameters())
        EXPECT_TRUE (p->getValue() >= 0.0f && p->getValue() <= 1.0f) << p->getName (64) << " reads " << p->getValue();
    const std::vector<std::string> attendus = { "debut ton", "valeur ton", "fin ton", "debut mix", "valeur mix", "fin mix",
                                                "debut sortie", "valeur sortie", "fin sortie" };
    EXPECT_EQ (gestes.evenements, attendus);
}

TEST_F (FixtureAuto, EchecsDuCalcul)
{
    struct Cas { Auto::FonctionAnalyse analyse; const char* message; };
    const Cas cas[] = {
        { [] (const juce::AudioBuffer<float>&, double) -> Resultat { throw std::runtime_error ("x"); }, calculEchoue },
        { Auto::FonctionAnalyse(), calculEchoue }, // an empty function throws as well
        { [] (const juce::AudioBuffer<float>&, double)
          {
              Resultat r;
              r.erreur = "je n'ai pas assez entendu : relance la lecture";
              return r;
          },
          "Auto : je n'ai pas assez entendu : relance la lecture." },
    };
    for (const auto& c : cas)
    {
        processeur.tourner ("drive", 12.0f);
        automate.analyse = c.analyse;
        ecouter (48000.0, 1, 96000);
        automate.horloge += 25000.0;
        automate.timerCallback();
        attendreResultat (automate);
        EXPECT_EQ (automate.etat.load(), echec);
        EXPECT_FALSE (automate.isTimerRunning());
        EXPECT_EQ (automate.lireMessage(), utf8 (c.message));
        EXPECT_NEAR (processeur.plain ("drive"), 12.0f, 1e-4f); // nothing applied
    }
}

TEST_F (FixtureAuto, FilImpossibleDevientUnEchec)
{
    automate.analyse = [] (const juce::AudioBuffer<float>&, double) { return succes(); };
    automate.filImpossible = true;
    ecouter (48000.0, 2, 96000);
    automate.horloge += 25000.0;
    EXPECT_NO_THROW (automate.timerCallback());
    EXPECT_EQ (automate.etat.load(), echec);
    EXPECT_FALSE (automate.isTimerRunning());
    EXPECT_EQ (automate.lireMessage(), utf8 (calculEchoue));

    // The next attempt works normally.
    automate.filImpossible = false;
    ecouter (48000.0, 2, 96000);
    automate.horloge += 25000.0;
    automate.timerCallback();
    attendreResultat (automate);
    EXPECT_EQ (automate.etat.load(), applique);
}

TEST_F (FixtureAuto, ArretPendantLeCalculPuisNouvelleEcoute)
{
    // A stop during calcul (not offered by the button, but possible through the
    // API) must not let the old worker's result or input mix with the next run.
    std::atomic<int> appels { 0 };
    automate.analyse = [&] (const juce::AudioBuffer<float>& b, double)
    {
        ++appels;
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        Resultat r = succes();
        r.resume = std::to_string (b.getNumSamples());
        return r;
    };
    ecouter (48000.0, 2, 96000);
    automate.horloge += 25000.0;
    automate.timerCallback();
    ASSERT_EQ (automate.etat.load(), calcul);
    automate.arreter();

    ecouter (48000.0, 2, 100000);
    automate.horloge += 25000.0;
    automate.timerCallback();
    attendreResultat (automate);
    EXPECT_EQ (automate.etat.load(), applique);
    EXPECT_EQ (automate.lireMessage(), juce::String ("100000"));
    EXPECT_EQ (appels.load(), 2);
}

TEST_F (FixtureAuto, InactifLeResultatAttendLaReprise)
{
    // The host deactivates the plug-in while the worker computes: the result
    // that arrives then moves no parameter and no gesture reaches the host
    // until the plug-in is active again; then it is applied as usual.
    Gestes gestes;
    processeur.addListener (&gestes);
    std::atomic<bool> rendu { false };
    automate.analyse = [&] (const juce::AudioBuffer<float>&, double)
    {
        rendu.store (true);
        return succes();
    };
    ecouter (48000.0, 2, 96000);
    automate.horloge += 25000.0;
    automate.suspendre();
    automate.timerCallback();
    ASSERT_EQ (automate.etat.load(), calcul);
    while (! rendu.load())
        std::this_thread::yield();
    for (int i = 0; i < 50; ++i)
    {
        automate.timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (automate.etat.load(), calcul);
    EXPECT_TRUE (automate.isTimerRunning());
    EXPECT_TRUE (gestes.evenements.empty());
    EXPECT_NEAR (processeur.plain ("drive"), 25.0f, 1e-4f);

    automate.reprendre();
    attendreResultat (automate);
    EXPECT_EQ (automate.etat.load(), applique);
    EXPECT_NEAR (processeur.plain ("drive"), 37.5f, 1e-4f);
    EXPECT_EQ (gestes.evenements.size(), 24u);
    processeur.removeListener (&gestes);
}

TEST_F (FixtureAuto, TermineAucunTopNAgitPlus)
{
    // Once the owner's destruction has begun, a result ready or not is never
    // applied and the timer never runs again.
    std::atomic<bool> rendu { false };
    automate.analyse = [&] (const juce::AudioBuffer<float>&, double)
    {
        rendu.store (true);
        return succes();
    };
    ecouter (48000.0, 2, 96000);
    automate.horloge += 25000.0;
    automate.timerCallback();
    ASSERT_EQ (automate.etat.load(), calcul);
    while (! rendu.load())
        std::this_thread::yield();
    automate.terminer();
    EXPECT_TRUE (automate.arretDemande().load());
    EXPECT_FALSE (automate.isTimerRunning());
    for (int i = 0; i < 20; ++i)
    {
        automate.timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (automate.etat.load(), calcul);
    EXPECT_FALSE (automate.isTimerRunning());
    EXPECT_NEAR (processeur.plain ("drive"), 25.0f, 1e-4f);
}

TEST (AutoDestruction, AttendLAnalyseEnCours)
{
    juce::ScopedJuceInitialiser_GUI initialiseur;
    std::atomic<bool> commence { false }, fini { false };
    {
        AutoEssai a;
        a.analyse = [&] (const juce::AudioBuffer<float>& b, double)
        {
            commence.store (true);
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            // Reads the copy to the end, which must still exist.
            float somme = 0.0f;
            for (int i = 0; i < b.getNumSamples(); ++i)
                somme += b.getSample (0, i);
            fini.store (somme > 0.0f);
            return succes();
        };
        a.preparer (48000.0, 1);
        a.demarrer();
        a.capturer (bloc (1, 96000, 0.5f));
        a.horloge += 25000.0;
        a.timerCallback();
        ASSERT_EQ (a.etat.load(), calcul);
        while (! commence.load())
            std::this_thread::yield();
    }
    EXPECT_TRUE (fini.load());
}
