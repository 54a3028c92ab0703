// The settings between the caller and the per-sample chain: the smoothing of
// the seven continuous settings towards their targets, and the per-sample
// arrays of a sub-block that the chains and kernels read (crossfade weight,
// drive gain and compensation, bias, Bit settings, low-cut amount, mix, output
// and automatic-gain weights), with caches of the values derived from them.

#include <algorithm>
#include <cmath>

#include "courbes.h"
#include "moteur.h"

namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

bool EtatReglages::operator==(const EtatReglages& autre) const
{
    return drive == autre.drive && caractere == autre.caractere && ton == autre.ton && coupeBas == autre.coupeBas
           && sortie == autre.sortie && mix == autre.mix && autoGain == autre.autoGain;
}

bool Moteur::lisserReglages()
{
    bool fini = true;
    const auto pas = [this, &fini](double& valeur, double v, double epsilon) {
        if (valeur == v)
            return;
        valeur = (v - valeur) * coefLissage + valeur;
        if (std::fabs(v - valeur) < epsilon)
            valeur = v;
        else
            fini = false;
    };
    pas(lisse.drive, cible.drive, 1e-6);
    pas(lisse.caractere, cible.caractere, 1e-6);
    pas(lisse.ton, cible.ton, 1e-6);
    pas(lisse.coupeBas, cible.coupeBas, 1e-7);
    pas(lisse.sortie, cible.sortie, 1e-6);
    pas(lisse.mix, cible.mix, 1e-8);
    pas(lisse.autoGain, cible.autoGain, 1e-8);
    return fini;
}

void Moteur::reglagesParEchantillon(int nombre, bool enFondu)
{
    const int n = nombre;
    // Slot 0's values are read only by the outgoing style's bias and kernel,
    // which run only while fading; a new crossfade starts from slot 1's carried
    // entries and recomputes slot 0 (its cache is cleared at the switch).
    const int premierSlot = enFondu ? 0 : 1;
    const double frequenceHaute = static_cast<double>(facteur.load(std::memory_order_relaxed)) * frequence;
    // Settled settings and no crossfade: every sample of the sub-block gets the
    // values of the first, so they are computed once and copied.
    const bool immobile = !enLissage && fondu >= 1.0 && lisse == cible;
    const int calcules = immobile ? std::min(n, 1) : n;
    for (int i = 0; i < calcules; ++i)
    {
        if (enLissage || lisse != cible)
            enLissage = !lisserReglages();

        if (fondu < 1.0)
            fondu = std::min(fondu + pasFondu, 1.0);
        poidsFondu[i] = fondu >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos(pi * fondu);

        for (int slot = premierSlot; slot < 2; ++slot)
        {
            const int32_t s = slot == 0 ? stylePrecedent : styleCourant;
            double g;
            if (lisse.drive == cacheDrive[slot] && s == cacheStyle[slot])
                g = cacheGain[slot];
            else
            {
                cacheDrive[slot] = lisse.drive;
                cacheStyle[slot] = s;
                g = s == 5 ? 1.0 : std::pow(10.0, gainDriveDb(s, lisse.drive) / 20.0);
                cacheGain[slot] = g;
            }
            gainDrive[slot][i + 1] = static_cast<float>(g);
            compensation[slot][i + 1] = static_cast<float>(1.0 / g);

            if (!(lisse.caractere == cacheBiaisCaractere[slot] && s == cacheBiaisStyle[slot]))
            {
                cacheBiaisCaractere[slot] = lisse.caractere;
                cacheBiaisStyle[slot] = s;
                cacheBiais[slot] = static_cast<float>(biaisStyle(s, lisse.caractere));
            }
            biaisReglage[slot][i] = cacheBiais[slot];

            if (s == 5)
            {
                if (!(lisse.drive == cacheBitDrive[slot] && lisse.caractere == cacheBitCaractere[slot]))
                {
                    double bits = 24.0, rapport = 1.0;
                    reglagesBit(lisse.drive, lisse.caractere, frequenceHaute, bits, rapport);
                    cacheBitDrive[slot] = lisse.drive;
                    cacheBitCaractere[slot] = lisse.caractere;
                    cacheBitPas[slot] = static_cast<float>(std::pow(2.0, 1.0 - bits));
                    cacheBitRapport[slot] = static_cast<float>(rapport);
                }
                pasBit[slot][i] = cacheBitPas[slot];
                rapportBit[slot][i] = cacheBitRapport[slot];
            }
        }
        caractereLisse[i] = lisse.caractere;

        if (lisse.coupeBas != cacheCoupeBas)
        {
            cacheCoupeBas = lisse.coupeBas;
            const double q = (10.0 * std::pow(2.0, lisse.coupeBas) - 10.0) / 10.0;
            cacheQuantite = q < 0.0 ? 0.0 : (q > 1.0 ? 1.0 : q);
        }
        quantiteCoupeBas[i] = cacheQuantite;

        mixLisse[i] = lisse.mix;
        if (lisse.sortie != cacheSortie)
        {
            cacheSortie = lisse.sortie;
            cacheGainSortie = lisse.sortie == 0.0 ? 1.0 : std::pow(10.0, lisse.sortie / 20.0);
        }
        gainSortie[i] = lisse.sortie == 0.0 ? 1.0 : cacheGainSortie;
        poidsAutoGain[i] = lisse.autoGain;
    }
    if (calcules < n)
    {
        // Array by array, so that each fill is one run of vector stores.
        const auto remplir = [calcules, n](auto* tableau, int decalage) {
            std::fill(tableau + decalage + calcules, tableau + decalage + n, tableau[decalage]);
        };
        remplir(poidsFondu, 0);
        for (int slot = premierSlot; slot < 2; ++slot)
        {
            remplir(gainDrive[slot], 1);
            remplir(compensation[slot], 1);
            remplir(biaisReglage[slot], 0);
            remplir(pasBit[slot], 0);
            remplir(rapportBit[slot], 0);
        }
        remplir(caractereLisse, 0);
        remplir(quantiteCoupeBas, 0);
        remplir(mixLisse, 0);
        remplir(gainSortie, 0);
        remplir(poidsAutoGain, 0);
    }
    if (amorcer)
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            gainDrive[slot][0] = gainDrive[slot][1];
            compensation[slot][0] = compensation[slot][1];
        }
        amorcer = false;
    }
}
