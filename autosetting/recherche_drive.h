#pragma once

// The Drive search spread over several threads, with the serial search's
// result bit for bit.
//
// The serial search (chercherDrive) asks for one level at a time, and which
// Drive it asks for next depends only on the levels it has already seen: f(100),
// then f(0), then the bisection's midpoints, one per halving, then the rounded
// Drive of the last interval. The Drives it may ask for in its next steps thus
// form a tree that is known in advance. Each round renders, on as many
// threads, the nodes of that tree not yet known that are most likely to be
// needed: the Drive the search needs next first, then the others by the
// chance that the target's crossing lies in their interval, guessed from the
// levels already known (without any, breadth first: the next two or three
// halvings at once). Once nothing is left to guess, the serial search itself
// runs over the levels found. Every render is a pure function of the Drive, so
// it sees exactly the values it would have rendered. Halvings that cannot
// change the Drive it rounds to (the last two or three, most of the time) are
// neither planned nor replayed.

#include "decision.h"
#include "equipe_rendus.h"

#include <utility>
#include <vector>

namespace dovrane::autoreglage {

// Levels rendered so far, by exact Drive.
class NiveauxConnus
{
public:
    bool trouver (double drive, double& niveau) const noexcept;
    void ajouter (double drive, double niveau);
    size_t taille() const noexcept { return valeurs.size(); }
    const std::vector<std::pair<double, double>>& liste() const noexcept { return valeurs; }

private:
    std::vector<std::pair<double, double>> valeurs;
};

// The Drives not yet known that the serial search for this target may ask
// for, the one it needs next first, then the others by the chance that it
// will need them (breadth first while nothing tells them apart); at most
// `places`. Empty once the search needs nothing more.
std::vector<double> drivesAVenir (double cible, const NiveauxConnus& connus, int places);

// chercherDrive for d.cible, with the renders spread over the team. Throws
// CalculArrete after a stop request, MesureNonFinie at a level that is not finite.
void chercherDriveEnParallele (Decision& d, EquipeRendus& equipe);

} // namespace dovrane::autoreglage
