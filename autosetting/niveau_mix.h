#pragma once

#include "mesureur.h"

#include <cstdint>
#include <vector>

// Level of a mix of analysed tracks when a common gain x (dB) is applied to a
// chosen subset of them, each within its own bounds and a peak headroom: power
// sums of per-track levels, and a peak estimate with a crest allowance taken
// from the tracks' own peak-to-loudness excess. Pure computations.

namespace dovrane::autoreglage
{
// One analysed track.
struct PisteMix
{
    Bilan bilan;
    int categorie = 0;       // 12 keeps the track out of the estimates; in the headroom list 0 means no limit
    double plancher = -1000.0; // lowest gain the track may receive, dB
    double plafond = 1000.0;   // highest gain, dB
};

// The inputs of one estimate, all held by reference and read only. Every list
// is indexed by track; a list shorter than the track count never gets read
// beyond its end (see the functions below for what a missing entry means).
struct EntreesMix
{
    int nombre;                                   // track count n
    const std::vector<PisteMix>& pistes;          // the n tracks
    const std::vector<std::uint32_t>& selection;  // bit i of word i / 32: track i takes the gain change
    const std::vector<double>& niveaux;           // level used for a selected track, dB
    const std::vector<double>& gains;             // offset added to x for a selected track, dB
    bool avecMarge;                               // the peak headroom is on
    double reference;                             // the headroom's reference peak level, dB
    const std::vector<PisteMix>& pistesReference; // tracks whose peaks are compared with the reference
    double decalage;                              // constant added to the summed level, dB
};

double dbEnPuissance (double db);

// Loudness with a spectral weighting: of two tracks of equal loudness the one
// leaning toward the highs reads lower.
double niveauPondere (const Bilan& b);

// Peak headroom of track i: reference − its true peak, 1000 when there is no limit
// (headroom off, category 0, no finite peak, or no entry i in the headroom list).
double margeCrete (const EntreesMix& e, int i);

// The gain track i receives at x: x + its offset, within the headroom and its
// bounds (the ceiling wins when the bounds cross); x itself for an index
// outside the tracks.
double niveauBorne (const EntreesMix& e, int i, double x);

// Summed power level at x, plus decalage.
double sommeNiveaux (const EntreesMix& e, double x);

// Estimated peak level of the mix at x.
double niveauDuMix (const EntreesMix& e, double x);
double niveauDuMixListes (const std::vector<double>& cretes, const std::vector<double>& niveaux);

// threshold > niveauDuMix (x)
struct MixSousSeuil
{
    const EntreesMix& entrees;
    double seuil;
    bool operator() (double x) const { return seuil > niveauDuMix (entrees, x); }
};

// threshold > sommeNiveaux (x) + a second offset
struct SommeSousSeuil
{
    const EntreesMix& entrees;
    double seuil;
    double decalageSupplementaire;
    bool operator() (double x) const { return seuil > sommeNiveaux (entrees, x) + decalageSupplementaire; }
};
} // namespace dovrane::autoreglage
