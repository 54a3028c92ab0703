// A stop request ends a decision promptly wherever it falls: inside the
// listening analysis, inside a render of the serial search or of the render
// team. "Promptly" is counted in CPU time, which a loaded machine does not
// stretch: once the stop is raised, the decision may spend only a small part
// of what the stage it interrupted costs whole. Without a stop, the stop's
// checks change nothing: the same measurements and settings, bit for bit.

#include "decision.h"
#include "mesureur.h"
#include "signaux.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>

using namespace dovrane::autoreglage;
using namespace dovrane::autoreglage::essais;

namespace {

constexpr double taux = 192000.0;

double secondes (clockid_t horloge)
{
    timespec t {};
    clock_gettime (horloge, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

double cpuDuFil() { return secondes (CLOCK_THREAD_CPUTIME_ID); }
double cpuDuProcessus() { return secondes (CLOCK_PROCESS_CPUTIME_ID); }

// A bass line typed by name, whose level crosses the target inside (0, 100):
// the search renders the whole capture again and again.
Enregistrement basse (double frequence, double duree)
{
    Enregistrement e = sinus (2, 55.0, frequence, -7.0, duree);
    const Enregistrement bruit = bruitBlanc (2, frequence, duree, 0.01, 5);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < e.longueur(); ++i)
            e.canaux[c][i] += bruit.canaux[c][i];
    return e;
}

bool memesBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

void comparerBilans (const Bilan& a, const Bilan& b, const std::string& nom)
{
    EXPECT_EQ (a.valide, b.valide) << nom;
    EXPECT_EQ (a.stereoValide, b.stereoValide) << nom;
    EXPECT_EQ (a.spectreValide, b.spectreValide) << nom;
    EXPECT_EQ (a.totalValide, b.totalValide) << nom;
    EXPECT_EQ (a.bandesStereoValide, b.bandesStereoValide) << nom;
    const double Bilan::* champs[] = { &Bilan::duree, &Bilan::sonieIntegree, &Bilan::sonieCourte,
                                       &Bilan::sonieMomentanee, &Bilan::creteVraie, &Bilan::ecartCreteSonie,
                                       &Bilan::plageSonie, &Bilan::coteMilieu, &Bilan::correlation,
                                       &Bilan::coteMilieuGraves, &Bilan::partBasMedium, &Bilan::partPresence };
    for (size_t k = 0; k < std::size (champs); ++k)
        EXPECT_TRUE (memesBits (a.*champs[k], b.*champs[k])) << nom << ", field " << k;
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_TRUE (memesBits (a.bandes[k], b.bandes[k])) << nom << ", band " << k;
        EXPECT_TRUE (memesBits (a.coteMilieuBandes[k], b.coteMilieuBandes[k])) << nom << ", side band " << k;
    }
}

void attendreArrete (const Resultat& r, const std::string& nom)
{
    EXPECT_EQ (r.erreur, texteArrete) << nom;
    EXPECT_TRUE (r.reglages.empty()) << nom;
    EXPECT_TRUE (r.resume.empty()) << nom;
}

} // namespace

TEST (ArretCalcul, PendantLEcouteOuUnRenduLaDecisionSArreteAussitot)
{
    // Six seconds, what the Auto captures.
    Enregistrement e = basse (taux, 6.0);
    const VueAudio vue = e.vue();

    // The process's first exception sets up the unwinder, which costs a few
    // milliseconds once: not what is measured here.
    try
    {
        throw std::runtime_error ("premiere");
    }
    catch (const std::runtime_error&)
    {
    }

    // What each stage costs whole, on one thread.
    double t0 = cpuDuFil();
    const Bilan bilan = analyserEcoute (vue, taux);
    const double coutEcoute = cpuDuFil() - t0;
    ASSERT_TRUE (bilan.valide);
    t0 = cpuDuFil();
    const double niveau = niveauApres (vue, taux, 1, 50.0, 50.0);
    const double coutRendu = cpuDuFil() - t0;
    ASSERT_GT (niveau, -200.0);

    // Raised while the listening analysis runs, half way in (past the
    // preparation of its filters and rings): a watcher reads the deciding
    // thread's CPU clock.
    {
        std::atomic<bool> arret { false };
        std::atomic<bool> fini { false };
        double cpuALArret = -1.0, cpuALaFin = -1.0;
        Resultat r;
        std::thread decideur ([&]
        {
            OptionsCalcul options;
            options.fils = 1;
            options.arret = &arret;
            r = calculer (vue, taux, "Bass", options);
            cpuALaFin = cpuDuFil();
            fini = true;
        });
        clockid_t horloge {};
        ASSERT_EQ (pthread_getcpuclockid (decideur.native_handle(), &horloge), 0);
        while (! fini.load())
        {
            if (! arret.load() && secondes (horloge) >= 0.5 * coutEcoute)
            {
                arret = true;
                cpuALArret = secondes (horloge);
            }
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        decideur.join();
        ASSERT_GE (cpuALArret, 0.0) << "the decision ended before the stop";
        attendreArrete (r, "listening analysis");
        const double apres = cpuALaFin - cpuALArret;
        std::cout << "  listening analysis " << 1000.0 * coutEcoute << " ms CPU, stop raised at "
                  << 1000.0 * cpuALArret << " ms, " << 1000.0 * apres << " ms CPU after it\n";
        EXPECT_LT (apres, 0.25 * coutEcoute);
    }

    // Raised as the first render of the search starts, serial and on a team:
    // no render may run to its end.
    for (int fils : { 1, 4 })
    {
        std::atomic<bool> arret { false };
        std::atomic<double> cpuALArret { -1.0 };
        OptionsCalcul options;
        options.fils = fils;
        options.arret = &arret;
        options.avantRendu = [&] (double)
        {
            if (! arret.exchange (true))
                cpuALArret = cpuDuProcessus();
        };
        const Resultat r = calculer (vue, taux, "Bass", options);
        const double apres = cpuDuProcessus() - cpuALArret.load();
        const std::string nom = "render, " + std::to_string (fils) + " threads";
        ASSERT_GE (cpuALArret.load(), 0.0) << nom;
        attendreArrete (r, nom);
        std::cout << "  " << nom << ": one render " << 1000.0 * coutRendu << " ms CPU, "
                  << 1000.0 * apres << " ms CPU after the stop\n";
        EXPECT_LT (apres, 0.25 * coutRendu) << nom;
    }
}

TEST (ArretCalcul, SansArretLeResultatNeChangePas)
{
    // The listening analysis reads the recording in pieces now: the same
    // measurements as one Mesureur fed the whole of it at once, with the
    // resampler (44.1 kHz) and without (192 kHz), mono and stereo.
    for (double frequence : { 44100.0, 192000.0 })
        for (int canaux : { 1, 2 })
        {
            Enregistrement e = basse (frequence, 1.5);
            e.canaux.resize (static_cast<size_t> (canaux));
            const VueAudio vue = e.vue();
            Mesureur m;
            m.preparer (frequence, canaux);
            m.ajouter (vue.canaux[0], canaux == 2 ? vue.canaux[1] : nullptr, vue.nombreEchantillons);
            const Bilan entier = m.bilan();
            comparerBilans (analyserEcoute (vue, frequence), entier,
                            std::to_string (frequence) + " Hz, " + std::to_string (canaux) + " channels");
        }

    // A stop that is never raised: the decision of no stop at all.
    Enregistrement e = basse (48000.0, 0.5);
    const VueAudio vue = e.vue();
    for (int fils : { 1, 3 })
    {
        OptionsCalcul sans;
        sans.fils = fils;
        const Resultat attendu = calculer (vue, 48000.0, "Bass", sans);
        ASSERT_TRUE (attendu.erreur.empty());
        std::atomic<bool> jamais { false };
        OptionsCalcul avec = sans;
        avec.arret = &jamais;
        const Resultat r = calculer (vue, 48000.0, "Bass", avec);
        EXPECT_EQ (r.resume, attendu.resume) << fils;
        EXPECT_EQ (r.erreur, attendu.erreur) << fils;
        ASSERT_EQ (r.reglages.size(), attendu.reglages.size()) << fils;
        for (size_t i = 0; i < r.reglages.size(); ++i)
            EXPECT_EQ (std::memcmp (&r.reglages[i].valeur, &attendu.reglages[i].valeur, sizeof (float)), 0)
                << fils << ", " << r.reglages[i].id;
    }
}
