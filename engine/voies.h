#pragma once
// Lanes of the host-rate chains: both channels at once, one per lane of an SSE2
// register of two doubles. Each lane performs exactly the scalar operations of
// its channel, in the same order, so the result is that of a channel-by-channel
// loop. With one channel, lane 1 runs on zeros and its states are never stored.
//
// The AVX2 groups (sections_avx2.h) take and give the same pairs, so the chains
// around them are written once for both widths (chaines_hote.inc).

#include <emmintrin.h>

namespace voies
{
using Paire = __m128d;

inline Paire paire(double a) { return _mm_set1_pd(a); }
inline Paire ajouter(Paire a, Paire b) { return _mm_add_pd(a, b); }
inline Paire soustraire(Paire a, Paire b) { return _mm_sub_pd(a, b); }
inline Paire multiplier(Paire a, Paire b) { return _mm_mul_pd(a, b); }
inline double voie0(Paire a) { return _mm_cvtsd_f64(a); }
inline double voie1(Paire a) { return _mm_cvtsd_f64(_mm_unpackhi_pd(a, a)); }

// One state per channel, in and out of a pair; nombreCanaux is 1 or 2.
inline Paire chargerPaire(const double* etat, int nombreCanaux)
{
    return _mm_set_pd(nombreCanaux == 2 ? etat[1] : 0.0, etat[0]);
}

inline void rangerPaire(Paire v, double* etat, int nombreCanaux)
{
    etat[0] = voie0(v);
    if (nombreCanaux == 2)
        etat[1] = voie1(v);
}

// Sample i of a sub-block array [channel][sample], in and out of a pair.
inline Paire depuisFloats(const float (&tableau)[2][32], int i, int nombreCanaux)
{
    return _mm_set_pd(nombreCanaux == 2 ? static_cast<double>(tableau[1][i]) : 0.0,
                      static_cast<double>(tableau[0][i]));
}

inline void versFloats(Paire v, float (&tableau)[2][32], int i, int nombreCanaux)
{
    tableau[0][i] = static_cast<float>(voie0(v));
    if (nombreCanaux == 2)
        tableau[1][i] = static_cast<float>(voie1(v));
}
} // namespace voies
