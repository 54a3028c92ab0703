#pragma once
// The engine's delay lines: the dry signal, the low band and the reference
// signal wait `latence` host samples in rings of that length, so that they
// meet the oversampled path's output sample for sample.

#include <algorithm>
#include <cstdint>

// A delay line of `longueur` >= 32 samples at `position`: sortie[i] = the sample
// written `longueur` samples earlier, and entree[i] takes its place, for i <
// nombre <= 32. The caller advances the position.
inline void retarder(float* ligne, int32_t longueur, int32_t position, const float* entree, float* sortie,
                     int nombre)
{
    // At most two runs (nombre <= 32 <= longueur): up to the end of the line, then from 0.
    int32_t q = position;
    int fait = 0;
    while (fait < nombre)
    {
        const int morceau = std::min(nombre - fait, static_cast<int>(longueur - q));
        float* __restrict l = ligne + q;
        const float* __restrict e = entree + fait;
        float* __restrict o = sortie + fait;
        for (int i = 0; i < morceau; ++i)
        {
            o[i] = l[i];
            l[i] = e[i];
        }
        fait += morceau;
        q = 0;
    }
}
