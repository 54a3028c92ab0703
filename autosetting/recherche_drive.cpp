#include "recherche_drive.h"

#include <algorithm>
#include <cmath>

namespace dovrane::autoreglage {

bool NiveauxConnus::trouver (double drive, double& niveau) const noexcept
{
    for (const auto& [x, n] : valeurs)
        if (x == drive)
        {
            niveau = n;
            return true;
        }
    return false;
}

void NiveauxConnus::ajouter (double drive, double niveau)
{
    double deja = 0.0;
    if (! trouver (drive, deja))
        valeurs.emplace_back (drive, niveau);
}

namespace {

// Where the level crosses the target, as far as the known levels tell: a
// normal law around the crossing of the straight line between the nearest
// known levels either side of the target, its width a fiftieth of their
// distance (the level grows smoothly with the Drive: on a bass, the straight
// line over 12.5 % of Drive missed the crossing by 0.015), mixed with a
// uniform law over the search's interval, so that a wrong guess still leaves
// room for the other branches. Without levels either side, the uniform law
// alone.
class Croyance
{
public:
    Croyance (double bas, double haut) : debut (bas), fin (haut) {}

    void situer (double xBas, double nBas, double xHaut, double nHaut, double cible)
    {
        const double pente = nHaut - nBas;
        if (! (xHaut > xBas) || ! std::isfinite (pente) || pente == 0.0 || ! std::isfinite (cible))
            return;
        centre = std::clamp (xBas + (cible - nBas) * (xHaut - xBas) / pente, xBas, xHaut);
        ecart = 0.02 * (xHaut - xBas);
        masseNormale = repartition (fin) - repartition (debut);
        normale = ecart > 0.0 && masseNormale > 1e-12;
    }

    // The chance that the crossing lies in [a, b].
    double masse (double a, double b) const
    {
        const double uniforme = (b - a) / (fin - debut);
        if (! normale)
            return uniforme;
        return 0.8 * (repartition (b) - repartition (a)) / masseNormale + 0.2 * uniforme;
    }

private:
    double debut, fin;
    bool normale = false;
    double centre = 0.0, ecart = 0.0, masseNormale = 1.0;

    double repartition (double x) const
    {
        return 0.5 * std::erfc ((centre - x) / (ecart * 1.4142135623730951));
    }
};

} // namespace

// Mirrors chercherDrive step for step; the two are checked against each other
// on many level laws. A wrong guess here only costs time: the serial search
// renders whatever it does not find, and the Drive it needs next always comes
// first.
std::vector<double> drivesAVenir (double cible, const NiveauxConnus& connus, int places)
{
    std::vector<double> lot;
    const size_t maximum = static_cast<size_t> (std::max (places, 0));
    const auto ajouter = [&] (double x)
    {
        double n = 0.0;
        if (lot.size() < maximum && ! connus.trouver (x, n) && std::find (lot.begin(), lot.end(), x) == lot.end())
            lot.push_back (x);
    };

    double g = 0.0, u = 0.0;
    const bool gConnu = connus.trouver (100.0, g);
    const bool uConnu = connus.trouver (0.0, u);
    if (gConnu && cible > g)
        return lot; // Drive 100 at the maximum, with the level already known
    ajouter (100.0);
    ajouter (0.0);

    // Only a level that grows with the Drive and crosses the target inside
    // (0, 100) is bisected; until both ends are known, guess that it is.
    bool croissant = true;
    const bool bornesConnues = gConnu && uConnu;
    if (bornesConnues)
    {
        croissant = g >= u;
        if ((croissant && u >= cible) || (! croissant && cible >= u))
            return lot; // Drive 0, whose level is known
        if ((croissant && cible >= g) || (! croissant && g >= cible))
            return lot; // Drive 100, whose level is known
    }

    // The halvings whose levels are known, as the serial search takes them.
    double bas = 0.0, haut = 100.0;
    int halvings = 0;
    for (; halvings < 11; ++halvings)
    {
        double fixe = 0.0;
        if (driveDetermine (bas, haut, halvings, fixe))
        {
            ajouter (fixe); // the remaining halvings cannot change the Drive
            return lot;
        }
        const double milieu = (bas + haut) * 0.5;
        double c = 0.0;
        if (! connus.trouver (milieu, c))
            break;
        if ((cible > c) == croissant)
            bas = milieu;
        else
            haut = milieu;
    }
    if (halvings == 11)
    {
        ajouter (std::round ((bas + haut) * 0.5 * 2.0) * 0.5);
        return lot;
    }

    // Between the nearest known levels either side of the target inside the
    // interval (its ends are among them once both ends are known).
    Croyance croyance (bas, haut);
    if (bornesConnues && croissant)
    {
        double xBas = bas, xHaut = haut, nBas = 0.0, nHaut = 0.0;
        bool avecBas = false, avecHaut = false;
        for (const auto& [x, n] : connus.liste())
        {
            if (x < bas || x > haut)
                continue;
            if (cible > n)
            {
                if (! avecBas || x > xBas)
                {
                    xBas = x;
                    nBas = n;
                    avecBas = true;
                }
            }
            else if (! avecHaut || x < xHaut)
            {
                xHaut = x;
                nHaut = n;
                avecHaut = true;
            }
        }
        if (avecBas && avecHaut)
            croyance.situer (xBas, nBas, xHaut, nHaut, cible);
    }

    // Best first: a node is needed when the crossing lies in its interval.
    // Equal chances (nothing known yet) go breadth first, left to right.
    struct Noeud
    {
        double chance;
        int ordre;
        double bas, haut;
        int halvings;
    };
    const auto avant = [] (const Noeud& a, const Noeud& b)
    {
        return a.chance < b.chance || (a.chance == b.chance && a.ordre > b.ordre);
    };
    std::vector<Noeud> tas;
    int ordre = 0;
    const auto pousser = [&] (double a, double b, int h)
    {
        tas.push_back ({ h == halvings ? 2.0 : croyance.masse (a, b), ordre++, a, b, h });
        std::push_heap (tas.begin(), tas.end(), avant);
    };
    pousser (bas, haut, halvings);
    while (! tas.empty() && lot.size() < maximum)
    {
        std::pop_heap (tas.begin(), tas.end(), avant);
        const Noeud n = tas.back();
        tas.pop_back();
        double fixe = 0.0;
        if (driveDetermine (n.bas, n.haut, n.halvings, fixe))
        {
            ajouter (fixe); // the last render, wherever the halvings left end
            continue;
        }
        const double milieu = (n.bas + n.haut) * 0.5;
        double c = 0.0;
        if (connus.trouver (milieu, c))
        {
            if ((cible > c) == croissant)
                pousser (milieu, n.haut, n.halvings + 1);
            else
                pousser (n.bas, milieu, n.halvings + 1);
        }
        else
        {
            ajouter (milieu);
            pousser (n.bas, milieu, n.halvings + 1);
            pousser (milieu, n.haut, n.halvings + 1);
        }
    }
    return lot;
}

void chercherDriveEnParallele (Decision& d, EquipeRendus& equipe)
{
    NiveauxConnus connus;
    for (;;)
    {
        const std::vector<double> lot = drivesAVenir (d.cible, connus, equipe.nombreFils());
        if (lot.empty())
            break;
        const std::vector<double> niveaux = equipe.rendre (lot);
        for (size_t i = 0; i < lot.size(); ++i)
        {
            // Every render reads the same audio: one that measured no number
            // ends the search now, not after the tree has been rendered out.
            if (! std::isfinite (niveaux[i]))
                throw MesureNonFinie();
            connus.ajouter (lot[i], niveaux[i]);
        }
    }

    // Every level the search asks for is known by now; one that is not is
    // rendered here, so the result cannot differ. The halvings that cannot
    // change the rounded Drive are left out.
    chercherDrive (d, [&] (double drive)
    {
        double n = 0.0;
        if (connus.trouver (drive, n))
            return n;
        return equipe.rendre ({ drive }).front();
    }, true);
}

} // namespace dovrane::autoreglage
