// The render threads of the Drive search: what they hand back is the serial
// search's, a stop request ends them at the next render boundary, and a
// failing render ends the decision with its exception, every thread joined.
// Also built under ThreadSanitizer (tests_recherche_tsan).

#include "decision.h"
#include "signaux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace dovrane::autoreglage;
using namespace dovrane::autoreglage::essais;

namespace {

// Short, so that it stays quick under ThreadSanitizer; a bass typed by name,
// whose level crosses the target inside (0, 100): the search bisects.
Enregistrement capture()
{
    return sinus (2, 55.0, 44100.0, -6.0, 0.5);
}

} // namespace

TEST (EquipeRendus, MemeDecisionQueLaRechercheSerie)
{
    Enregistrement e = capture();
    OptionsCalcul serie;
    serie.fils = 1;
    const Resultat attendu = calculer (e.vue(), 44100.0, "Bass", serie);
    ASSERT_TRUE (attendu.erreur.empty());
    ASSERT_GT (attendu.reglages[1].valeur, 0.0f);
    ASSERT_LT (attendu.reglages[1].valeur, 100.0f);

    for (int fils : { 3, 8 })
    {
        std::atomic<int> rendus { 0 };
        OptionsCalcul options;
        options.fils = fils;
        options.avantRendu = [&] (double) { ++rendus; };
        const Resultat r = calculer (e.vue(), 44100.0, "Bass", options);
        EXPECT_EQ (r.resume, attendu.resume) << fils;
        ASSERT_EQ (r.reglages.size(), 8u);
        EXPECT_EQ (r.reglages[1].valeur, attendu.reglages[1].valeur) << fils;
        // Called from every thread of the team: at least the ends and the
        // halvings that decide the Drive.
        EXPECT_GE (rendus.load(), 8) << fils;
    }
}

TEST (EquipeRendus, ArretAuProchainRendu)
{
    Enregistrement e = capture();
    for (int fils : { 1, 3, 8 })
    {
        // Asked before anything runs: no render at all.
        std::atomic<bool> arret { true };
        std::atomic<int> rendus { 0 };
        OptionsCalcul options;
        options.fils = fils;
        options.arret = &arret;
        options.avantRendu = [&] (double) { ++rendus; };
        Resultat r = calculer (e.vue(), 44100.0, "Bass", options);
        EXPECT_EQ (r.erreur, texteArrete) << fils;
        EXPECT_TRUE (r.reglages.empty());
        EXPECT_TRUE (r.resume.empty());
        EXPECT_EQ (rendus.load(), 0) << fils;

        // Asked while the second render starts: the renders in flight end, no
        // other starts. Serial, that is the second render; on a team, the
        // first round, which holds one render per thread.
        arret = false;
        rendus = 0;
        options.avantRendu = [&] (double)
        {
            if (++rendus == 2)
                arret = true;
        };
        r = calculer (e.vue(), 44100.0, "Bass", options);
        EXPECT_EQ (r.erreur, texteArrete) << fils;
        if (fils == 1)
            EXPECT_EQ (rendus.load(), 2);
        else
            EXPECT_LE (rendus.load(), fils);
    }
}

TEST (EquipeRendus, UnRenduQuiEchoueTermineLaDecision)
{
    Enregistrement e = capture();
    for (int fils : { 1, 4 })
    {
        std::atomic<int> rendus { 0 };
        OptionsCalcul options;
        options.fils = fils;
        options.avantRendu = [&] (double)
        {
            if (++rendus == 3)
                throw std::runtime_error ("rendu");
        };
        EXPECT_THROW (calculer (e.vue(), 44100.0, "Bass", options), std::runtime_error) << fils;
    }
}
