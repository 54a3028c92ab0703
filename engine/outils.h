#pragma once
// Small numeric helpers shared by the whole engine. Pure functions, no state.

#include <algorithm>
#include <cmath>

// Linear gain of a level in dB.
inline double dbEnGain(double db) { return std::pow(10.0, db / 20.0); }

// Per-sample coefficient k of a one-pole smoother y += k * (x - y) whose time
// constant is `secondes` at `frequence` Hz; a time that is not positive means
// "no smoothing" (k = 1).
inline double coefficientLissage(double secondes, double frequence)
{
    if (!(secondes > 0.0))
        return 1.0;
    return 1.0 - std::exp(-1.0 / (secondes * frequence));
}

// Clamp to [bas, haut]; a NaN takes `defaut` instead of poisoning what follows.
inline double borner(double x, double bas, double haut, double defaut)
{
    if (std::isnan(x))
        return defaut;
    if (x < bas)
        return bas;
    return std::min(haut, x);
}

// Recursive states are cleared when they ran away (>= 1e15, infinite, NaN) or
// sank towards the denormal range (< 1e-30), so a bad sample cannot stick.
inline void eteindre(double& etat)
{
    const double a = std::fabs(etat);
    if (!(a >= 1e-30 && a < 1e15))
        etat = 0.0;
}
