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

// Mirrors chercherDrive step for step; the two are checked against each other
// on many level laws. A wrong guess here would only cost time: the serial
// search renders whatever it does not find.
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
    if (gConnu && uConnu)
    {
        croissant = g >= u;
        if ((croissant && u >= cible) || (! croissant && cible >= u))
            return lot; // Drive 0, whose level is known
        if ((croissant && cible >= g) || (! croissant && g >= cible))
            return lot; // Drive 100, whose level is known
    }

    struct Noeud
    {
        double bas, haut;
        int halvings;
    };
    std::vector<Noeud> file { { 0.0, 100.0, 0 } };
    for (size_t tete = 0; tete < file.size() && lot.size() < maximum; ++tete)
    {
        const Noeud n = file[tete];
        if (n.halvings == 11)
        {
            ajouter (std::round ((n.bas + n.haut) * 0.5 * 2.0) * 0.5);
            continue;
        }
        const double milieu = (n.bas + n.haut) * 0.5;
        double c = 0.0;
        if (connus.trouver (milieu, c))
        {
            if ((cible > c) == croissant)
                file.push_back ({ milieu, n.haut, n.halvings + 1 });
            else
                file.push_back ({ n.bas, milieu, n.halvings + 1 });
        }
        else
        {
            ajouter (milieu);
            file.push_back ({ n.bas, milieu, n.halvings + 1 });
            file.push_back ({ milieu, n.haut, n.halvings + 1 });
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
            connus.ajouter (lot[i], niveaux[i]);
    }

    // Every level the search asks for is known by now; one that is not is
    // rendered here, on the caller's thread, so the result cannot differ.
    chercherDrive (d, [&] (double drive)
    {
        double n = 0.0;
        if (connus.trouver (drive, n))
            return n;
        return equipe.rendre ({ drive }).front();
    });
}

} // namespace dovrane::autoreglage
