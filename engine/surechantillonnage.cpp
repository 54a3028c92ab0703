// The oversampled part of one channel's sub-block: the bias terms, up through
// the half-band cascade, the complementary delay that makes the total latency
// a whole number of host samples, the style kernels (two during a crossfade),
// and down again.

#include <cstddef>
#include <cstdint>

#include "moteur.h"
#include "noyaux.h"

void Moteur::partieSurechantillonnee(int canal, int nombre, bool enFondu)
{
    const int c = canal, n = nombre;
    const int S = etages;
    if (enFondu)
        calculerBiais(0, stylePrecedent, c, n);
    calculerBiais(1, styleCourant, c, n);

    // The complementary delay swaps each top-rate sample with a ring of
    // `complement` samples at a running position. As complement < facteur <= m,
    // that is: the ring's old contents come first, then the samples delayed by
    // its length, and the last `complement` samples stay in the ring at the
    // positions the swaps would have left them. The last stage writes its output
    // `complement` samples into the buffer, so nothing has to be shifted.
    const int32_t C = complement;
    float* tampons[2] = {tamponsHauts[0].data(), tamponsHauts[1].data()};
    const float* source = entreeSur[c];
    int m = n;
    int b = 0;
    for (int k = 0; k < S; ++k)
    {
        float* destination = tampons[b] + (k == S - 1 ? C : 0);
        demiBandes[static_cast<size_t>(k)].interpoler(c, source, destination, m);
        m *= 2;
        source = destination;
        b = 1 - b;
    }
    float* haut = tampons[1 - b];

    if (C > 0)
    {
        // Ring positions wrap by comparison: a division per sample would cost
        // more than the copies.
        float* rc = retardComplement[c].data();
        const int32_t p = positionComplement;
        int32_t lecture = p;
        for (int32_t j = 0; j < C; ++j)
        {
            haut[j] = rc[lecture];
            if (++lecture == C)
                lecture = 0;
        }
        int32_t ecriture = (p + (m - C)) % C;
        for (int32_t j = 0; j < C; ++j)
        {
            rc[ecriture] = haut[m + j];
            if (++ecriture == C)
                ecriture = 0;
        }
        positionFinComplement = (p + m) % C;
    }

    float* noyau = tampons[b];
    traiterStyle(*this, 1, styleCourant, c, haut, noyau, n, false);
    if (enFondu)
        traiterStyle(*this, 0, stylePrecedent, c, haut, noyau, n, true);

    const float* entree = noyau;
    for (int k = S - 1; k >= 0; --k)
    {
        m /= 2;
        float* destination = k == 0 ? sortieSur[c] : (entree == tampons[0] ? tampons[1] : tampons[0]);
        demiBandes[static_cast<size_t>(k)].decimer(c, entree, destination, m);
        entree = destination;
    }
}
