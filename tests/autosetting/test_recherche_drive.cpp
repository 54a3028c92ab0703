// The Drive search's plan of what to render ahead, on injected level laws:
// rendering each round's Drives and then replaying the serial search over
// them must give the serial search's decision with nothing left to render,
// and in far fewer rounds when there are places for several renders.

#include "recherche_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace dovrane::autoreglage;

namespace {

bool memesBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

struct Deroulement
{
    Decision d;
    int tours = 0;          // rounds of renders
    int rendus = 0;         // renders in all, speculative ones included
    int rendusApres = 0;    // renders the replay still had to make itself
    size_t plusGrandLot = 0;
};

// The parallel search's loop without threads: each round evaluates the plan.
Deroulement derouler (double cible, const std::function<double (double)>& loi, int places)
{
    Deroulement r;
    r.d.cible = cible;
    NiveauxConnus connus;
    for (;;)
    {
        const auto lot = drivesAVenir (cible, connus, places);
        if (lot.empty())
            break;
        ++r.tours;
        r.plusGrandLot = std::max (r.plusGrandLot, lot.size());
        for (double x : lot)
        {
            double deja = 0.0;
            EXPECT_FALSE (connus.trouver (x, deja)) << "Drive " << x << " planned twice";
            connus.ajouter (x, loi (x));
            ++r.rendus;
        }
        if (r.tours > 20)
            break;
    }
    chercherDrive (r.d, [&] (double x)
    {
        double n = 0.0;
        if (connus.trouver (x, n))
            return n;
        ++r.rendusApres;
        return loi (x);
    }, true);
    return r;
}

} // namespace

TEST (DrivesAVenir, MemeDecisionQueLaRechercheSerieSansRienRendreEnPlus)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Loi { const char* nom; double cible; std::function<double (double)> f; };
    const Loi lois[] = {
        { "croisement a 37.3", -30.0, [] (double x) { return -30.0 + (x - 37.3) * 0.4; } },
        { "croisement pres de 0", -30.0, [] (double x) { return -30.0 + (x - 0.01) * 0.4; } },
        { "croisement pres de 100", -30.0, [] (double x) { return -30.0 + (x - 99.99) * 0.4; } },
        { "croisement sur un milieu", -30.0, [] (double x) { return -60.0 + 0.5 * x; } },
        { "croisement entre deux pas de 0.5", -26.0, [] (double x) { return -26.0 + (x - 41.26) * 0.3; } },
        { "palier a la cible", -30.0, [] (double x) { return x < 40.0 ? -40.0 : (x <= 60.0 ? -30.0 : -20.0); } },
        { "courbe", -27.0, [] (double x) { return -80.0 + 60.0 * std::sqrt (x / 100.0); } },
        { "cible atteinte des 0", -30.0, [] (double x) { return -20.0 + 0.1 * x; } },
        { "cible egale au niveau a 0", -30.0, [] (double x) { return -30.0 + 0.1 * x; } },
        { "jamais atteinte", -30.0, [] (double x) { return -60.0 + 0.2 * x; } },
        { "atteinte juste a 100", -30.0, [] (double x) { return -50.0 + 0.2 * x; } },
        { "decroissant", -40.0, [] (double x) { return -10.0 - 0.2 * x; } },
        { "decroissant sous la cible a 0", -5.0, [] (double x) { return -10.0 - 0.2 * x; } },
        { "silence", -30.0, [] (double) { return -200.0; } },
        { "NaN partout", -30.0, [nan] (double) { return nan; } },
        { "NaN au milieu", -30.0, [nan] (double x) { return x > 30.0 && x < 45.0 ? nan : -50.0 + 0.4 * x; } },
        { "non monotone", -30.0, [] (double x) { return -45.0 + 0.3 * x + 8.0 * std::sin (x * 0.7); } },
    };

    for (const auto& loi : lois)
    {
        // A level that is no number ends the search, serial, shortened or
        // replayed after the plan's rounds (which still come to an end).
        if (std::string (loi.nom).rfind ("NaN", 0) == 0)
        {
            Decision d;
            d.cible = loi.cible;
            EXPECT_THROW (chercherDrive (d, loi.f), MesureNonFinie) << loi.nom;
            EXPECT_THROW (chercherDrive (d, loi.f, true), MesureNonFinie) << loi.nom;
            for (int places = 1; places <= 8; ++places)
                EXPECT_THROW (derouler (loi.cible, loi.f, places), MesureNonFinie) << loi.nom << ", " << places;
            continue;
        }
        std::vector<double> demandes;
        Decision serie;
        serie.cible = loi.cible;
        chercherDrive (serie, [&] (double x) { demandes.push_back (x); return loi.f (x); });
        // The serial search may ask twice for a Drive (0 or 100 at the end).
        std::vector<double> distincts;
        for (double x : demandes)
            if (std::find (distincts.begin(), distincts.end(), x) == distincts.end())
                distincts.push_back (x);

        // Leaving out the halvings that cannot change the rounded Drive gives
        // the same decision with fewer renders.
        std::vector<double> abregees;
        Decision abregee;
        abregee.cible = loi.cible;
        chercherDrive (abregee, [&] (double x) { abregees.push_back (x); return loi.f (x); }, true);
        EXPECT_TRUE (memesBits (abregee.drive, serie.drive)) << loi.nom;
        EXPECT_TRUE (memesBits (abregee.niveau, serie.niveau)) << loi.nom;
        EXPECT_EQ (abregee.driveAuMaximum, serie.driveAuMaximum) << loi.nom;
        EXPECT_LE (abregees.size(), demandes.size()) << loi.nom;

        for (int places = 1; places <= 8; ++places)
        {
            const std::string cas = std::string (loi.nom) + ", " + std::to_string (places) + " places";
            const Deroulement r = derouler (loi.cible, loi.f, places);
            EXPECT_TRUE (memesBits (r.d.drive, serie.drive)) << cas;
            EXPECT_TRUE (memesBits (r.d.niveau, serie.niveau)) << cas;
            EXPECT_EQ (r.d.driveAuMaximum, serie.driveAuMaximum) << cas;
            EXPECT_EQ (r.rendusApres, 0) << cas;
            EXPECT_LE (r.plusGrandLot, static_cast<size_t> (places)) << cas;
            // Each round holds the Drive the search needs next, so there are
            // never more rounds than serial renders.
            EXPECT_LE (r.tours, static_cast<int> (distincts.size())) << cas;
            // Even where the guess is poor (steps, a wavy level), the
            // breadth left to other branches keeps the rounds few.
            if (places == 4)
            {
                EXPECT_LE (r.tours, 6) << cas;
            }
            if (places == 8)
            {
                EXPECT_LE (r.tours, 5) << cas;
            }
            if (places == 1)
            {
                // One place is the shortened search itself, render for render.
                std::vector<double> uniques;
                for (double x : abregees)
                    if (std::find (uniques.begin(), uniques.end(), x) == uniques.end())
                        uniques.push_back (x);
                EXPECT_EQ (r.tours, static_cast<int> (uniques.size())) << cas;
                EXPECT_EQ (r.rendus, static_cast<int> (uniques.size())) << cas;
            }
        }
    }
}

TEST (DrivesAVenir, ToursDUneBissectionComplete)
{
    // Thirteen serial renders: 100, 0, eleven midpoints (the chosen Drive,
    // 37.5, is one of them). Nothing is known before the first round, which
    // takes the ends and the first halvings breadth first; from then on the
    // known levels tell where the crossing is, and a round follows it several
    // halvings deep.
    for (const auto& loi : { std::function<double (double)> ([] (double x) { return -30.0 + (x - 37.3) * 0.4; }),
                             std::function<double (double)> ([] (double x) { return -80.0 + 60.0 * std::sqrt (x / 100.0); }) })
    {
        struct Cas { int places; int toursAuPlus; };
        for (const Cas c : { Cas { 1, 14 }, Cas { 2, 7 }, Cas { 3, 5 }, Cas { 4, 4 }, Cas { 8, 3 } })
            EXPECT_LE (derouler (-30.0, loi, c.places).tours, c.toursAuPlus) << c.places << " places";
    }

    NiveauxConnus connus;
    EXPECT_EQ (drivesAVenir (-30.0, connus, 8), (std::vector<double> { 100.0, 0.0, 50.0, 25.0, 75.0, 12.5, 37.5, 62.5 }));
    EXPECT_EQ (drivesAVenir (-30.0, connus, 1), (std::vector<double> { 100.0 }));
    EXPECT_TRUE (drivesAVenir (-30.0, connus, 0).empty());

    // Known: the level crosses -30 at 60 on a straight line. The next Drive
    // first, then deeper along the guessed crossing rather than breadth first.
    for (double x : { 0.0, 100.0, 50.0 })
        connus.ajouter (x, -60.0 + 0.5 * x);
    const auto lot = drivesAVenir (-30.0, connus, 4);
    EXPECT_EQ (lot, (std::vector<double> { 75.0, 62.5, 56.25, 59.375 }));
}
