/*
 * Estimates a mix's level when a common gain x goes to the selected tracks. Each selected track
 * gets x plus its offset, capped by its peak headroom and then clamped to its bounds. sommeNiveaux
 * power-sums track levels. niveauDuMix builds lists of peaks and levels that niveauDuMixListes
 * turns into a peak estimate. Unselected tracks keep their measured values with no gain, and
 * category 12 or invalid tracks are left out.
 */
#include "niveau_mix.h"

#include <algorithm>
#include <cmath>

namespace dovrane::autoreglage
{
namespace
{
// Added to each band's share before summing, so a spectrum leaning high gives a larger sum and a
// lower weighted level: all energy in the top band (share 0 dB) gives s = 10^0.4 ≈ 2.51, taking 4
// dB off.
constexpr double poidsBandes[6] = { -4.0, -0.5, 0.0, 0.5, 3.5, 4.0 };

// Any power at or below 1e-20, zero and negatives included, reads −200 dB.
double puissanceEnDb (double s) { return 10.0 * std::log10 (std::max (1e-20, std::max (1e-30, s))); }

// Tracks that exist in the track list: the count never reaches past it.
int nombreEffectif (const EntreesMix& e)
{
    return std::max (0, std::min (e.nombre, static_cast<int> (e.pistes.size())));
}

// A selected track needs its level and its offset: without both entries it
// cannot take the gain change and counts as an unselected track.
bool estSelectionnee (const EntreesMix& e, int i)
{
    const size_t mot = static_cast<size_t> (i) / 32;
    if (i < 0 || mot >= e.selection.size())
        return false;
    if (static_cast<size_t> (i) >= e.niveaux.size() || static_cast<size_t> (i) >= e.gains.size())
        return false;
    // Track 37 reads bit 5 of word 1.
    return ((e.selection[mot] >> (static_cast<unsigned> (i) % 32)) & 1u) != 0;
}
} // namespace

double dbEnPuissance (double db)
{
    return std::pow (10.0, db / 10.0);
}

double niveauPondere (const Bilan& b)
{
    const double l = b.sonieIntegree;
    if (! std::isfinite (l))
        return -200.0;
    // Without a usable spectrum no spectral weighting is applied.
    if (! b.spectreValide)
        return l + 0.691;
    double s = 0.0;
    for (int k = 0; k < 6; ++k)
        s += dbEnPuissance (b.bandes[k] + poidsBandes[k]);
    return l + 0.691 - puissanceEnDb (s);
}

double margeCrete (const EntreesMix& e, int i)
{
    if (! e.avecMarge || i < 0 || static_cast<size_t> (i) >= e.pistesReference.size())
        return 1000.0;
    const PisteMix& p = e.pistesReference[static_cast<size_t> (i)];
    if (p.categorie != 0 && std::isfinite (p.bilan.creteVraie))
        return e.reference - p.bilan.creteVraie;
    return 1000.0;
}

double niveauBorne (const EntreesMix& e, int i, double x)
{
    if (i < 0 || i >= nombreEffectif (e))
        return x;
    const size_t k = static_cast<size_t> (i);
    // A missing offset counts as 0.
    const double d = x + (k < e.gains.size() ? e.gains[k] : 0.0);
    const double g = std::min (d, margeCrete (e, i));
    const PisteMix& p = e.pistes[k];
    // The headroom cap comes first, so the bounds override it; the ceiling is tested first, so it
    // wins when the bounds cross.
    if (g > p.plafond)
        return p.plafond;
    if (p.plancher > g)
        return p.plancher;
    return g;
}

double sommeNiveaux (const EntreesMix& e, double x)
{
    double s = 0.0;
    const int n = nombreEffectif (e);
    for (int i = 0; i < n; ++i)
    {
        const PisteMix& p = e.pistes[static_cast<size_t> (i)];
        if (estSelectionnee (e, i))
            s += dbEnPuissance (niveauBorne (e, i, x) + e.niveaux[static_cast<size_t> (i)]);
        else if (p.categorie != 12 && p.bilan.valide && std::isfinite (p.bilan.sonieIntegree))
            s += dbEnPuissance (p.bilan.sonieIntegree);
    }
    return puissanceEnDb (s) + e.decalage;
}

double niveauDuMix (const EntreesMix& e, double x)
{
    std::vector<double> cretes, niveaux;
    const int n = nombreEffectif (e);
    cretes.reserve (static_cast<size_t> (n));
    niveaux.reserve (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const PisteMix& p = e.pistes[static_cast<size_t> (i)];
        if (p.categorie == 12 || ! p.bilan.valide || ! std::isfinite (p.bilan.creteVraie))
            continue;
        const bool choisie = estSelectionnee (e, i);
        // Unselected tracks take no gain and their spectrally weighted level.
        const double d = choisie ? niveauBorne (e, i, x) : 0.0;
        cretes.push_back (p.bilan.creteVraie + d);
        niveaux.push_back ((choisie ? e.niveaux[static_cast<size_t> (i)] : niveauPondere (p.bilan)) + d);
    }
    return niveauDuMixListes (cretes, niveaux);
}

double niveauDuMixListes (const std::vector<double>& cretes, const std::vector<double>& niveaux)
{
    double puissance = 0.0, exces = 0.0, plusHaute = -200.0;
    const size_t n = std::min (cretes.size(), niveaux.size());
    for (size_t i = 0; i < n; ++i)
    {
        const double c = cretes[i], l = niveaux[i];
        if (! std::isfinite (c) || ! std::isfinite (l) || l < -150.0)
            continue;
        const double p = dbEnPuissance (l);
        puissance += p;
        // Each track's peak-to-level excess, weighted by its power.
        exces += std::max (c - l, 0.0) * p;
        plusHaute = std::max (plusHaute, c);
    }
    if (puissance <= 0.0)
        return -200.0;
    // Mean excess plus 2 dB, within 6–24: one track at peak −1, level −15 gives 16, an estimate of
    // 1 dB against 0 from the peak rule, so 1.
    const double marge = std::clamp (exces / puissance + 2.0, 6.0, 24.0);
    const double estimation = 10.0 * std::log10 (std::max (1e-20, puissance)) + marge;
    // Never below the highest peak plus 1 dB.
    return std::max (plusHaute + 1.0, estimation);
}
} // namespace dovrane::autoreglage
