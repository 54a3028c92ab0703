#include "moteur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <atomic>

#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "courbes.h"
#include "outils.h"
#include "rapide.h"

namespace
{
constexpr double pi = 3.14159265358979323846;

// A run-away pair is cleared as a whole (one huge value poisons the other on
// the next sample); a vanishing value alone, before it turns denormal.
inline void eteindrePaire(EtatBiquad& e)
{
    // Written as selections, without branches; the same results.
    const double a1 = std::fabs(e.s1), a2 = std::fabs(e.s2);
    const bool garde = a1 < 1e15 && a2 < 1e15;
    e.s1 = garde && !(a1 < 1e-30) ? e.s1 : 0.0;
    e.s2 = garde && !(a2 < 1e-30) ? e.s2 : 0.0;
}

// tan(pi * fc / f) of a bilinear design reaches pi/2 when the rate falls to
// twice fc, and the filter turns unstable past it. Below 0.45 * pi the argument
// is used as it is, so every usual rate keeps its exact coefficients; lower rates
// hold the warped frequency just under Nyquist.
inline double tangenteBornee(double argument)
{
    constexpr double limite = 0.45 * pi;
    return std::tan(argument < limite ? argument : limite);
}

// The flag that switches each of the eight sections of a chain.
constexpr int drapeauSection[8] = {0, 1, 2, 1, 2, 3, 4, 5};

inline int32_t bornerStyle(int32_t s)
{
    return s < 0 ? 0 : (s > 5 ? 5 : s);
}
} // namespace

bool EtatReglages::operator==(const EtatReglages& o) const
{
    return drive == o.drive && caractere == o.caractere && ton == o.ton && coupeBas == o.coupeBas
           && sortie == o.sortie && mix == o.mix && autoGain == o.autoGain;
}

Moteur::Moteur() = default;
Moteur::~Moteur() = default;

void Moteur::preparer(double f, int /*tailleBloc*/, int /*nombreCanaux*/, int mode)
{
    if (!(f > 0.0) || !std::isfinite(f))
        f = 48000.0;
    frequence = f;

    int32_t F;
    if (mode == 4)
        F = 4;
    else if (f <= 50000.0)
        F = 16;
    else if (f <= 100000.0)
        F = 8;
    else
        F = 4;
    etages = F == 16 ? 4 : (F == 8 ? 3 : 2);

    demiBandes.resize(static_cast<size_t>(etages));
    for (int k = 0; k < etages; ++k)
    {
        demiBandes[static_cast<size_t>(k)].concevoir(tapsDemiBande[k], attenuationsDemiBande[k]);
        demiBandes[static_cast<size_t>(k)].allouer();
    }

    int32_t S = 0;
    for (int k = 0; k < etages; ++k)
        S += (4 * tapsDemiBande[k] + 2) * (F >> (k + 1));
    complement = (F - S % F) % F;
    const int32_t T = S + complement;
    const int32_t L = std::max<int32_t>(1, T / F);
    facteur.store(F, std::memory_order_relaxed);
    latence.store(L, std::memory_order_relaxed);

    for (int c = 0; c < 2; ++c)
    {
        retardSec[c].assign(static_cast<size_t>(L), 0.0f);
        retardGraves[c].assign(static_cast<size_t>(L), 0.0f);
        retardReference[c].assign(static_cast<size_t>(L), 0.0f);
        retardComplement[c].assign(static_cast<size_t>(std::max<int32_t>(1, complement)), 0.0f);
        // facteur x 32 top-rate samples, plus room for the complementary delay.
        tamponsHauts[c].assign(static_cast<size_t>(F) * 32 + static_cast<size_t>(complement), 0.0f);
    }

    const auto k = [f](double t) { return 1.0 - std::exp(-1.0 / (t * f)); };
    coefLissage = coefficientLissage(tempsLissage, f);
    pasFondu = 1.0 / std::max(1.0, 0.03 * f);
    coefMoyenne = k(0.8);
    coefCorrection = k(0.15);
    coefMontee = k(0.01);
    coefDescente = k(0.08);
    coefContinu = 1.0 - std::exp(-18.84955592153876 / f);

    // K-weighting of ITU-R BS.1770 designed for the rate.
    {
        const double K = tangenteBornee(5284.078578647628 / f);
        const double Q = 0.7071752369554196;
        const double Vh = std::pow(10.0, 0.19999219269866736);
        const double Vb = std::pow(Vh, 0.4996667741545416);
        const double a0 = 1.0 + K / Q + K * K;
        kEtage1.b0 = (Vh + Vb * K / Q + K * K) / a0;
        kEtage1.b1 = 2.0 * (K * K - Vh) / a0;
        kEtage1.b2 = (Vh - Vb * K / Q + K * K) / a0;
        kEtage1.a1 = 2.0 * (K * K - 1.0) / a0;
        kEtage1.a2 = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double K = tangenteBornee(119.8061151453059 / f);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        kEtage2.b0 = 1.0;
        kEtage2.b1 = -2.0;
        kEtage2.b2 = 1.0;
        kEtage2.a1 = 2.0 * (K * K - 1.0) / a0;
        kEtage2.a2 = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double fc = std::min(0.42 * f, 20000.0);
        const double w = 2.0 * pi * fc / f;
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double a0 = 1.0 + alpha;
        const double cw = std::cos(w);
        passeBas.b0 = (1.0 - cw) * 0.5 / a0;
        passeBas.b2 = passeBas.b0;
        passeBas.b1 = (1.0 - cw) / a0;
        passeBas.a1 = -2.0 * cw / a0;
        passeBas.a2 = (1.0 - alpha) / a0;
    }

    for (int s = 0; s < 6; ++s)
    {
        ChaineStyle& ch = chaines[s];
        for (int j = 1; j <= 2; ++j)
        {
            const FiltreStyle& e = filtresStyles[s][j];
            ch.actif[j] = e.type != aucun;
            ch.sections[j] = concevoirBiquad(e, e.gainDb, f);
            ch.sections[j + 2] = inverserBiquad(ch.sections[j]);
        }
    }

    prepare = true;
    reinitialiser();
}

void Moteur::reinitialiser()
{
    for (auto& d : demiBandes)
        d.vider();
    for (int c = 0; c < 2; ++c)
    {
        std::fill(retardSec[c].begin(), retardSec[c].end(), 0.0f);
        std::fill(retardGraves[c].begin(), retardGraves[c].end(), 0.0f);
        std::fill(retardReference[c].begin(), retardReference[c].end(), 0.0f);
        std::fill(retardComplement[c].begin(), retardComplement[c].end(), 0.0f);
        suiviEnveloppe[c] = continuAjout[c] = etatTon[c] = svfIc1[c] = svfIc2[c] = 0.0;
        for (int s = 0; s < 2; ++s)
        {
            phaseBit[s][c] = 1.0;
            dernierBiais[s][c] = 0.0f;
            valeurTenue[s][c] = 0.0f;
        }
        for (auto& signal : kEtats)
            for (auto& etage : signal)
                etage[c] = EtatBiquad{};
        for (auto& passe : passeBasEtats)
            passe[c] = EtatBiquad{};
        for (auto& ch : chaines)
            for (auto& section : ch.etats)
                section[c] = EtatBiquad{};
    }
    positionRetard = positionComplement = 0;
    compteur = 0;
    driveFiltres = -1.0;
    coupeBasFiltre = -1.0;
    tonFiltre = -1e9;
    for (int s = 0; s < 2; ++s)
    {
        cacheDrive[s] = -1.0;
        cacheStyle[s] = -1;
        // The Bit settings depend on the top rate, which a preparation may change.
        cacheBitDrive[s] = -1.0;
        cacheBitCaractere[s] = -1e9;
        cacheBiaisStyle[s] = -1;
    }
    cacheCoupeBas = -1.0;
    gainTon = gainTonDebut = 1.0;
    moyenneSec = moyenneTraitee = correctionAuto = gainAutoApplique = 0.0;
    fondu = 1.0;
    enLissage = false;
    premierAppel = true;
    amorcer = true;
    energieAjout = energieSec = 0.0;
}

void Moteur::traiter(float* const* P, int c, int n, const ReglagesMoteur& R, float* A)
{
    if (!prepare || n <= 0 || P == nullptr || P[0] == nullptr)
        return;
    if (c < 1)
        c = 1;
    if (c > 2)
        c = 2;
    if (c == 2 && P[1] == nullptr)
        c = 1;

    cible.drive = borner(static_cast<double>(R.drive), 0.0, 100.0, 25.0);
    cible.caractere = borner(static_cast<double>(R.caractere), -100.0, 100.0, 0.0);
    cible.ton = borner(static_cast<double>(R.ton), -100.0, 100.0, 0.0);
    cible.coupeBas = std::log2(borner(static_cast<double>(R.coupeBas), 10.0, 1000.0, 10.0) / 10.0);
    cible.sortie = borner(static_cast<double>(R.sortie), -18.0, 18.0, 0.0);
    cible.mix = borner(static_cast<double>(R.mix), 0.0, 100.0, 100.0) / 100.0;
    cible.autoGain = R.autoGain ? 1.0 : 0.0;
    styleCible = bornerStyle(R.style);

    if (premierAppel)
    {
        stylePrecedent = styleCourant = styleCible;
        lisse = cible;
        fondu = 1.0;
        enLissage = false;
        premierAppel = false;
    }

    int fait = 0;
    while (fait < n)
    {
        const int k = std::min(32 - static_cast<int>(compteur % 32), n - fait);
        float* pointeurs[2] = {P[0] + fait, c == 2 ? P[1] + fait : nullptr};
        traiterBloc(pointeurs, c, k, A != nullptr ? A + fait : nullptr);
        compteur += k;
        fait += k;
    }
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

void Moteur::majFiltresDrive(double d)
{
    const double w = poidsDrive(d);
    for (int s = 0; s < 6; ++s)
    {
        ChaineStyle& ch = chaines[s];
        const FiltreStyle& e0 = filtresStyles[s][0];
        ch.actif[0] = e0.type != aucun;
        ch.sections[0] = concevoirBiquad(e0, w * e0.gainDb, frequence);
        for (int j = 0; j < 3; ++j)
        {
            const FiltreStyle& e = filtresStyles[s][3 + j];
            ch.actif[3 + j] = e.type != aucun;
            ch.sections[5 + j] = concevoirBiquad(e, w * e.gainDb, frequence);
        }
    }
    driveFiltres = d;
}

void Moteur::majCoupeBas()
{
    const double L = lisse.coupeBas;
    const double fc = std::min(0.45 * frequence, 10.0 * std::pow(2.0, L));
    const double g = std::tan(pi * fc / frequence);
    coupeBasFiltre = L;
    svfA1 = 1.0 / ((g + svfK) * g + 1.0);
    svfA2 = svfA1 * g;
    svfA3 = svfA2 * g;
}

void Moteur::majTon()
{
    tonFiltre = lisse.ton;
    const double G = std::pow(10.0, lisse.ton * 6.0 / 100.0 / 20.0);
    gainTon = G;
    const double fc = std::min(0.45 * frequence, 1000.0 * G);
    const double g = std::tan(pi * fc / frequence);
    coefTon = g / (g + 1.0);
}

void Moteur::reglagesParEchantillon(int n, bool fading)
{
    // Slot 0's values are read only by the outgoing style's bias and kernel,
    // which run only while fading; a new crossfade starts from slot 1's carried
    // entries and recomputes slot 0 (its cache is cleared at the switch).
    const int premierSlot = fading ? 0 : 1;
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

namespace
{
// The host-rate chains run both channels at once, one per lane of an SSE2
// register of two doubles: each lane performs exactly the scalar operations of
// its channel, in the same order, so the result is that of a channel-by-channel
// loop. With one channel, lane 1 runs on zeros and its states are never stored.
using Paire = __m128d;

inline Paire paire(double a) { return _mm_set1_pd(a); }
inline Paire ajouter(Paire a, Paire b) { return _mm_add_pd(a, b); }
inline Paire soustraire(Paire a, Paire b) { return _mm_sub_pd(a, b); }
inline Paire multiplier(Paire a, Paire b) { return _mm_mul_pd(a, b); }
inline double voie0(Paire a) { return _mm_cvtsd_f64(a); }
inline double voie1(Paire a) { return _mm_cvtsd_f64(_mm_unpackhi_pd(a, a)); }

// One biquad with its two channels' states held in lanes for a sub-block.
struct SectionPaire
{
    Paire b0, b1, b2, a1, a2;
    Paire s1, s2;
    int chaine;
    EtatBiquad* etats[2];

    void charger(const Biquad& b, EtatBiquad* e0, EtatBiquad* e1, int C, int indiceChaine)
    {
        b0 = paire(b.b0);
        b1 = paire(b.b1);
        b2 = paire(b.b2);
        a1 = paire(b.a1);
        a2 = paire(b.a2);
        s1 = _mm_set_pd(C == 2 ? e1->s1 : 0.0, e0->s1);
        s2 = _mm_set_pd(C == 2 ? e1->s2 : 0.0, e0->s2);
        chaine = indiceChaine;
        etats[0] = e0;
        etats[1] = e1;
    }

    void ranger(int C) const
    {
        etats[0]->s1 = voie0(s1);
        etats[0]->s2 = voie0(s2);
        if (C == 2)
        {
            etats[1]->s1 = voie1(s1);
            etats[1]->s2 = voie1(s2);
        }
    }

    // Transposed direct form II.
    Paire appliquer(Paire x)
    {
        const Paire y = ajouter(multiplier(b0, x), s1);
        s1 = ajouter(soustraire(multiplier(b1, x), multiplier(a1, y)), s2);
        s2 = soustraire(multiplier(b2, x), multiplier(a2, y));
        return y;
    }
};

// The active sections of one group (section 0; 1 then 2; 4 then 3; 5, 6, 7)
// of the six chains, chain by chain in the group's order. Inactive sections are
// left out: they pass their input and keep their states.
struct GroupePaire
{
    int nombre = 0;
    SectionPaire sections[18];

    template <int N>
    void charger(ChaineStyle* chaines, const int (&indices)[N], const int (&drapeaux)[N], int C)
    {
        nombre = 0;
        for (int s = 0; s < 6; ++s)
            for (int j = 0; j < N; ++j)
                if (chaines[s].actif[drapeaux[j]])
                    sections[nombre++].charger(chaines[s].sections[indices[j]], &chaines[s].etats[indices[j]][0],
                                               &chaines[s].etats[indices[j]][1], C, s);
    }

    void ranger(int C) const
    {
        for (int e = 0; e < nombre; ++e)
            sections[e].ranger(C);
    }

    // Runs every chain on v and crossfades the outputs of the two styles in use.
    Paire executer(Paire v, int32_t precedent, int32_t courant, Paire w)
    {
        Paire sorties[6] = {v, v, v, v, v, v};
        for (int e = 0; e < nombre; ++e)
        {
            SectionPaire& q = sections[e];
            sorties[q.chaine] = q.appliquer(sorties[q.chaine]);
        }
        const Paire a = sorties[precedent];
        const Paire b = sorties[courant];
        return ajouter(multiplier(soustraire(b, a), w), a);
    }

    // executer on n samples, entree[i] -> sortie[i], with weight poids[i], in
    // loops over the sub-block that each run a few whole chains (at most three,
    // four sections in all), so the filter states stay in registers and the
    // independent recurrences overlap. Each value still goes through its
    // chain's sections in order, with the same operations. entree is not const
    // only because GCC takes a const pointer to a partly filled array passed
    // to a call it does not inline as a read of all of it.
    void executerBloc(Paire* entree, Paire* sortie, int n, int32_t precedent, int32_t courant,
                      const double* poids)
    {
        int debut[6] = {0, 0, 0, 0, 0, 0}, compte[6] = {0, 0, 0, 0, 0, 0};
        for (int e = nombre - 1; e >= 0; --e)
        {
            debut[sections[e].chaine] = e;
            ++compte[sections[e].chaine];
        }
        alignas(16) Paire o[6][32];
        int profondeur = 0;
        for (int s = 0; s < 6; ++s)
            profondeur = std::max(profondeur, compte[s]);
        if (profondeur <= 2)
        {
            // Whole chains, up to three per loop and four sections in all
            // (more would spill the states out of the sixteen registers).
            int s = 0;
            while (s < 6)
            {
                int membres[3], k = 0, total = 0;
                for (; s < 6 && k < 3; ++s)
                {
                    if (compte[s] == 0)
                        continue;
                    if (total + compte[s] > 4)
                        break;
                    membres[k++] = s;
                    total += compte[s];
                }
                if (k == 0)
                    continue;
                SectionPaire* q[3] = {nullptr, nullptr, nullptr};
                Paire* y[3] = {o[0], o[0], o[0]};
                int forme = 0;
                for (int j = 0; j < 3; ++j)
                {
                    forme *= 3;
                    if (j < k)
                    {
                        q[j] = &sections[debut[membres[j]]];
                        y[j] = o[membres[j]];
                        forme += compte[membres[j]];
                    }
                }
                switch (forme)
                {
#define VELMORA_FORME(A, B, C)                                                                                   \
    case (A * 3 + B) * 3 + C:                                                                                     \
        chaines3<A, B, C>(q[0], q[1], q[2], entree, y[0], y[1], y[2], n);                                         \
        break;
                    VELMORA_FORME(1, 0, 0)
                    VELMORA_FORME(2, 0, 0)
                    VELMORA_FORME(1, 1, 0)
                    VELMORA_FORME(1, 2, 0)
                    VELMORA_FORME(2, 1, 0)
                    VELMORA_FORME(2, 2, 0)
                    VELMORA_FORME(1, 1, 1)
                    VELMORA_FORME(1, 1, 2)
                    VELMORA_FORME(1, 2, 1)
                    VELMORA_FORME(2, 1, 1)
#undef VELMORA_FORME
                default:
                    break;
                }
            }
            profondeur = 0;
        }
        // Deeper groups: section by section, the e-th active section of every
        // chain in one pass, two or three chains at a time.
        for (int e = 0; e < profondeur; ++e)
        {
            SectionPaire* q[6];
            const Paire* x[6];
            Paire* y[6];
            int k = 0;
            for (int s = 0; s < 6; ++s)
                if (e < compte[s])
                {
                    q[k] = &sections[debut[s] + e];
                    x[k] = e == 0 ? entree : o[s];
                    y[k] = o[s];
                    ++k;
                }
            int j = 0;
            for (; k - j >= 3 && k - j != 4; j += 3)
                passe3(*q[j], *q[j + 1], *q[j + 2], x[j], x[j + 1], x[j + 2], y[j], y[j + 1], y[j + 2], n);
            for (; k - j >= 2; j += 2)
                passe2(*q[j], *q[j + 1], x[j], x[j + 1], y[j], y[j + 1], n);
            if (j < k)
                passe1(*q[j], x[j], y[j], n);
        }
        const Paire* oa = compte[precedent] > 0 ? o[precedent] : entree;
        const Paire* ob = compte[courant] > 0 ? o[courant] : entree;
        for (int i = 0; i < n; ++i)
        {
            const Paire a = oa[i];
            const Paire b = ob[i];
            sortie[i] = ajouter(multiplier(soustraire(b, a), paire(poids[i])), a);
        }
    }

    // One section's coefficients and states in locals for a pass.
    struct Courante
    {
        Paire b0, b1, b2, a1, a2, s1, s2;
        Courante() = default;
        explicit Courante(const SectionPaire& q) { charger(q); }
        void charger(const SectionPaire& q)
        {
            b0 = q.b0;
            b1 = q.b1;
            b2 = q.b2;
            a1 = q.a1;
            a2 = q.a2;
            s1 = q.s1;
            s2 = q.s2;
        }
        void rendre(SectionPaire& q) const
        {
            q.s1 = s1;
            q.s2 = s2;
        }
        Paire appliquer(Paire x)
        {
            const Paire y = ajouter(multiplier(b0, x), s1);
            s1 = ajouter(soustraire(multiplier(b1, x), multiplier(a1, y)), s2);
            s2 = soustraire(multiplier(b2, x), multiplier(a2, y));
            return y;
        }
    };

    // Up to three whole chains of A, B and C sections (their sections follow
    // each other in the group) from the same input, states in registers.
    template <int A, int B, int C>
    static void chaines3(SectionPaire* qa, SectionPaire* qb, SectionPaire* qc, const Paire* x, Paire* ya, Paire* yb,
                         Paire* yc, int n)
    {
        Courante ca[A > 0 ? A : 1], cb[B > 0 ? B : 1], cc[C > 0 ? C : 1];
        for (int j = 0; j < A; ++j)
            ca[j].charger(qa[j]);
        for (int j = 0; j < B; ++j)
            cb[j].charger(qb[j]);
        for (int j = 0; j < C; ++j)
            cc[j].charger(qc[j]);
        for (int i = 0; i < n; ++i)
        {
            const Paire e = x[i];
            Paire va = e, vb = e, vc = e;
            for (int j = 0; j < A; ++j)
                va = ca[j].appliquer(va);
            for (int j = 0; j < B; ++j)
                vb = cb[j].appliquer(vb);
            for (int j = 0; j < C; ++j)
                vc = cc[j].appliquer(vc);
            ya[i] = va;
            if (B > 0)
                yb[i] = vb;
            if (C > 0)
                yc[i] = vc;
        }
        for (int j = 0; j < A; ++j)
            ca[j].rendre(qa[j]);
        for (int j = 0; j < B; ++j)
            cb[j].rendre(qb[j]);
        for (int j = 0; j < C; ++j)
            cc[j].rendre(qc[j]);
    }

    static void passe1(SectionPaire& qa, const Paire* xa, Paire* ya, int n)
    {
        Courante a(qa);
        for (int i = 0; i < n; ++i)
            ya[i] = a.appliquer(xa[i]);
        a.rendre(qa);
    }

    static void passe2(SectionPaire& qa, SectionPaire& qb, const Paire* xa, const Paire* xb, Paire* ya, Paire* yb,
                       int n)
    {
        Courante a(qa), b(qb);
        for (int i = 0; i < n; ++i)
        {
            ya[i] = a.appliquer(xa[i]);
            yb[i] = b.appliquer(xb[i]);
        }
        a.rendre(qa);
        b.rendre(qb);
    }

    static void passe3(SectionPaire& qa, SectionPaire& qb, SectionPaire& qc, const Paire* xa, const Paire* xb,
                       const Paire* xc, Paire* ya, Paire* yb, Paire* yc, int n)
    {
        Courante a(qa), b(qb), c(qc);
        for (int i = 0; i < n; ++i)
        {
            ya[i] = a.appliquer(xa[i]);
            yb[i] = b.appliquer(xb[i]);
            yc[i] = c.appliquer(xc[i]);
        }
        a.rendre(qa);
        b.rendre(qb);
        c.rendre(qc);
    }
};

// One biquad on two signals, each a pair of channels.
struct DoublePaire
{
    SectionPaire x, y;

    void charger(const Biquad& b, EtatBiquad* x0, EtatBiquad* x1, EtatBiquad* y0, EtatBiquad* y1, int C)
    {
        x.charger(b, x0, x1, C, 0);
        y.charger(b, y0, y1, C, 0);
    }

    void ranger(int C) const
    {
        x.ranger(C);
        y.ranger(C);
    }

    void appliquer(Paire& a, Paire& b)
    {
        a = x.appliquer(a);
        b = y.appliquer(b);
    }
};

constexpr int sectionsAvant[1] = {0};
constexpr int drapeauxAvant[1] = {0};
constexpr int sectionsEmphase[2] = {1, 2};
constexpr int drapeauxEmphase[2] = {1, 2};
constexpr int sectionsInverse[2] = {4, 3};
constexpr int drapeauxInverse[2] = {2, 1};
constexpr int sectionsApres[3] = {5, 6, 7};
constexpr int drapeauxApres[3] = {3, 4, 5};

inline Paire chargerPaire(const double* etat, int C)
{
    return _mm_set_pd(C == 2 ? etat[1] : 0.0, etat[0]);
}

inline void rangerPaire(Paire v, double* etat, int C)
{
    etat[0] = voie0(v);
    if (C == 2)
        etat[1] = voie1(v);
}

inline Paire depuisFloats(const float (&tableau)[2][32], int i, int C)
{
    return _mm_set_pd(C == 2 ? static_cast<double>(tableau[1][i]) : 0.0, static_cast<double>(tableau[0][i]));
}

inline void versFloats(Paire v, float (&tableau)[2][32], int i, int C)
{
    tableau[0][i] = static_cast<float>(voie0(v));
    if (C == 2)
        tableau[1][i] = static_cast<float>(voie1(v));
}

// A delay line of length L >= 32 at position q: sortie[i] = the sample written
// L samples earlier, and entree[i] takes its place.
inline void retarder(float* ligne, int32_t L, int32_t q, const float* entree, float* sortie, int n)
{
    // At most two runs (n <= 32 <= L): up to the end of the line, then from 0.
    int fait = 0;
    while (fait < n)
    {
        const int morceau = std::min(n - fait, static_cast<int>(L - q));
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
} // namespace

namespace etroit
{
namespace
{
using Groupe = GroupePaire;
using Double = DoublePaire;
#include "chaines_hote.inc"
} // namespace
} // namespace etroit

// The wide path needs GCC's target regions; other compilers keep the SSE2 path.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define VELMORA_CHAINES_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
namespace
{
// Two chains of a group and both channels in the four lanes of an AVX register,
// {chain A channel 0, A 1, chain B 0, B 1}. A lane whose chain has this section
// inactive passes its input and keeps its state, as the one-chain form skips
// the section; every other lane runs the scalar operations in their order.
struct SectionQuad
{
    __m256d b0, b1, b2, a1, a2;
    __m256d s1, s2;
    __m256d masque;
    bool complete;
    EtatBiquad* etats[4]; // null for a lane that is not stored back

    void charger(const ChaineStyle& A, const ChaineStyle& B, int section, int drapeau, int C)
    {
        const bool actifA = A.actif[drapeau], actifB = B.actif[drapeau];
        const Biquad identite;
        const Biquad& ba = actifA ? A.sections[section] : identite;
        const Biquad& bb = actifB ? B.sections[section] : identite;
        b0 = _mm256_set_pd(bb.b0, bb.b0, ba.b0, ba.b0);
        b1 = _mm256_set_pd(bb.b1, bb.b1, ba.b1, ba.b1);
        b2 = _mm256_set_pd(bb.b2, bb.b2, ba.b2, ba.b2);
        a1 = _mm256_set_pd(bb.a1, bb.a1, ba.a1, ba.a1);
        a2 = _mm256_set_pd(bb.a2, bb.a2, ba.a2, ba.a2);
        EtatBiquad* ea0 = const_cast<EtatBiquad*>(&A.etats[section][0]);
        EtatBiquad* ea1 = const_cast<EtatBiquad*>(&A.etats[section][1]);
        EtatBiquad* eb0 = const_cast<EtatBiquad*>(&B.etats[section][0]);
        EtatBiquad* eb1 = const_cast<EtatBiquad*>(&B.etats[section][1]);
        const bool stereo = C == 2;
        s1 = _mm256_set_pd(stereo ? eb1->s1 : 0.0, eb0->s1, stereo ? ea1->s1 : 0.0, ea0->s1);
        s2 = _mm256_set_pd(stereo ? eb1->s2 : 0.0, eb0->s2, stereo ? ea1->s2 : 0.0, ea0->s2);
        const double ma = actifA ? -1.0 : 0.0, mb = actifB ? -1.0 : 0.0; // sign bit drives blendv
        masque = _mm256_set_pd(mb, mb, ma, ma);
        complete = actifA && actifB;
        etats[0] = actifA ? ea0 : nullptr;
        etats[1] = actifA && stereo ? ea1 : nullptr;
        etats[2] = actifB ? eb0 : nullptr;
        etats[3] = actifB && stereo ? eb1 : nullptr;
    }

    void ranger() const
    {
        alignas(32) double v1[4], v2[4];
        _mm256_store_pd(v1, s1);
        _mm256_store_pd(v2, s2);
        for (int l = 0; l < 4; ++l)
            if (etats[l] != nullptr)
            {
                etats[l]->s1 = v1[l];
                etats[l]->s2 = v2[l];
            }
    }

    __m256d appliquer(__m256d x)
    {
        const __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, x), s1);
        const __m256d n1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(b1, x), _mm256_mul_pd(a1, y)), s2);
        const __m256d n2 = _mm256_sub_pd(_mm256_mul_pd(b2, x), _mm256_mul_pd(a2, y));
        if (complete)
        {
            s1 = n1;
            s2 = n2;
            return y;
        }
        s1 = _mm256_blendv_pd(s1, n1, masque);
        s2 = _mm256_blendv_pd(s2, n2, masque);
        return _mm256_blendv_pd(x, y, masque);
    }
};

// One biquad on two signals of two channels, {x 0, x 1, y 0, y 1} in lanes.
struct DoubleQuad
{
    __m256d b0, b1, b2, a1, a2;
    __m256d s1, s2;
    EtatBiquad* etats[4];
    bool stereo;

    void charger(const Biquad& b, EtatBiquad* x0, EtatBiquad* x1, EtatBiquad* y0, EtatBiquad* y1, int C)
    {
        stereo = C == 2;
        b0 = _mm256_set1_pd(b.b0);
        b1 = _mm256_set1_pd(b.b1);
        b2 = _mm256_set1_pd(b.b2);
        a1 = _mm256_set1_pd(b.a1);
        a2 = _mm256_set1_pd(b.a2);
        s1 = _mm256_set_pd(stereo ? y1->s1 : 0.0, y0->s1, stereo ? x1->s1 : 0.0, x0->s1);
        s2 = _mm256_set_pd(stereo ? y1->s2 : 0.0, y0->s2, stereo ? x1->s2 : 0.0, x0->s2);
        etats[0] = x0;
        etats[1] = stereo ? x1 : nullptr;
        etats[2] = y0;
        etats[3] = stereo ? y1 : nullptr;
    }

    void ranger(int) const
    {
        alignas(32) double v1[4], v2[4];
        _mm256_store_pd(v1, s1);
        _mm256_store_pd(v2, s2);
        for (int l = 0; l < 4; ++l)
            if (etats[l] != nullptr)
            {
                etats[l]->s1 = v1[l];
                etats[l]->s2 = v2[l];
            }
    }

    void appliquer(Paire& a, Paire& b)
    {
        const __m256d x = _mm256_insertf128_pd(_mm256_castpd128_pd256(a), b, 1);
        const __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, x), s1);
        s1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(b1, x), _mm256_mul_pd(a1, y)), s2);
        s2 = _mm256_sub_pd(_mm256_mul_pd(b2, x), _mm256_mul_pd(a2, y));
        a = _mm256_castpd256_pd128(y);
        b = _mm256_extractf128_pd(y, 1);
    }
};

struct GroupeQuad
{
    int nombre[3] = {0, 0, 0};
    SectionQuad sections[3][3];

    template <int N>
    void charger(ChaineStyle* chaines, const int (&indices)[N], const int (&drapeaux)[N], int C)
    {
        for (int p = 0; p < 3; ++p)
        {
            nombre[p] = 0;
            const ChaineStyle& A = chaines[2 * p];
            const ChaineStyle& B = chaines[2 * p + 1];
            for (int j = 0; j < N; ++j)
                if (A.actif[drapeaux[j]] || B.actif[drapeaux[j]])
                    sections[p][nombre[p]++].charger(A, B, indices[j], drapeaux[j], C);
        }
    }

    void ranger(int) const
    {
        for (int p = 0; p < 3; ++p)
            for (int e = 0; e < nombre[p]; ++e)
                sections[p][e].ranger();
    }

    // executer on n samples, section by section: one pass over the sub-block
    // runs the e-th section of every pair of chains, so the filter states stay
    // in registers and the three pairs' recurrences overlap. Each lane still
    // sees its chain's sections in order on the same values.
    void executerBloc(const Paire* entree, Paire* sortie, int n, int32_t precedent, int32_t courant,
                      const double* poids)
    {
        // The shapes the style table gives the four groups run in one loop.
        switch (nombre[0] * 16 + nombre[1] * 4 + nombre[2])
        {
        case 0 * 16 + 1 * 4 + 1:
            executerFusionne<0, 1, 1>(entree, sortie, n, precedent, courant, poids);
            return;
        case 1 * 16 + 2 * 4 + 1:
            executerFusionne<1, 2, 1>(entree, sortie, n, precedent, courant, poids);
            return;
        case 2 * 16 + 2 * 4 + 2:
            executerFusionne<2, 2, 2>(entree, sortie, n, precedent, courant, poids);
            return;
        default:
            break;
        }
        alignas(32) __m256d o[3][32];
        for (int i = 0; i < n; ++i)
        {
            const __m256d e = _mm256_insertf128_pd(_mm256_castpd128_pd256(entree[i]), entree[i], 1);
            o[0][i] = e;
            o[1][i] = e;
            o[2][i] = e;
        }
        const int profondeur = std::max(nombre[0], std::max(nombre[1], nombre[2]));
        for (int e = 0; e < profondeur; ++e)
        {
            SectionQuad* q[3];
            __m256d* x[3];
            int k = 0;
            for (int p = 0; p < 3; ++p)
                if (e < nombre[p])
                {
                    q[k] = &sections[p][e];
                    x[k] = o[p];
                    ++k;
                }
            if (k == 3)
                passe3(*q[0], *q[1], *q[2], x[0], x[1], x[2], n);
            else if (k == 2)
                passe2(*q[0], *q[1], x[0], x[1], n);
            else
                passe1(*q[0], x[0], n);
        }
        const __m256d* oa = o[precedent >> 1];
        const __m256d* ob = o[courant >> 1];
        const bool hautA = (precedent & 1) != 0, hautB = (courant & 1) != 0;
        for (int i = 0; i < n; ++i)
        {
            const Paire a = hautA ? _mm256_extractf128_pd(oa[i], 1) : _mm256_castpd256_pd128(oa[i]);
            const Paire b = hautB ? _mm256_extractf128_pd(ob[i], 1) : _mm256_castpd256_pd128(ob[i]);
            sortie[i] = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(b, a), _mm_set1_pd(poids[i])), a);
        }
    }

    // One section over a sub-block in place, its state in registers; the
    // lanes of an inactive chain pass their input and keep their state.
    struct Courante
    {
        __m256d b0, b1, b2, a1, a2, s1, s2, masque;
        Courante() = default;
        explicit Courante(const SectionQuad& q) { charger(q); }
        void charger(const SectionQuad& q)
        {
            b0 = q.b0;
            b1 = q.b1;
            b2 = q.b2;
            a1 = q.a1;
            a2 = q.a2;
            s1 = q.s1;
            s2 = q.s2;
            masque = q.masque;
        }
        void rendre(SectionQuad& q) const
        {
            q.s1 = s1;
            q.s2 = s2;
        }
        __m256d appliquer(__m256d x)
        {
            const __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, x), s1);
            const __m256d n1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(b1, x), _mm256_mul_pd(a1, y)), s2);
            const __m256d n2 = _mm256_sub_pd(_mm256_mul_pd(b2, x), _mm256_mul_pd(a2, y));
            s1 = _mm256_blendv_pd(s1, n1, masque);
            s2 = _mm256_blendv_pd(s2, n2, masque);
            return _mm256_blendv_pd(x, y, masque);
        }
    };

    // Every section of the group in one loop over the sub-block, N0, N1 and N2
    // sections for the three pairs: each value goes through its chain's
    // sections in order, and the processor overlaps consecutive samples.
    template <int N0, int N1, int N2>
    void executerFusionne(const Paire* entree, Paire* sortie, int n, int32_t precedent, int32_t courant,
                          const double* poids)
    {
        Courante c0[N0 > 0 ? N0 : 1], c1[N1 > 0 ? N1 : 1], c2[N2 > 0 ? N2 : 1];
        for (int k = 0; k < N0; ++k)
            c0[k].charger(sections[0][k]);
        for (int k = 0; k < N1; ++k)
            c1[k].charger(sections[1][k]);
        for (int k = 0; k < N2; ++k)
            c2[k].charger(sections[2][k]);
        const int pa = precedent >> 1, pb = courant >> 1;
        const bool hautA = (precedent & 1) != 0, hautB = (courant & 1) != 0;
        for (int i = 0; i < n; ++i)
        {
            const __m256d e = _mm256_insertf128_pd(_mm256_castpd128_pd256(entree[i]), entree[i], 1);
            __m256d v[3] = {e, e, e};
            for (int k = 0; k < N0; ++k)
                v[0] = c0[k].appliquer(v[0]);
            for (int k = 0; k < N1; ++k)
                v[1] = c1[k].appliquer(v[1]);
            for (int k = 0; k < N2; ++k)
                v[2] = c2[k].appliquer(v[2]);
            const Paire a = hautA ? _mm256_extractf128_pd(v[pa], 1) : _mm256_castpd256_pd128(v[pa]);
            const Paire b = hautB ? _mm256_extractf128_pd(v[pb], 1) : _mm256_castpd256_pd128(v[pb]);
            sortie[i] = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(b, a), _mm_set1_pd(poids[i])), a);
        }
        for (int k = 0; k < N0; ++k)
            c0[k].rendre(sections[0][k]);
        for (int k = 0; k < N1; ++k)
            c1[k].rendre(sections[1][k]);
        for (int k = 0; k < N2; ++k)
            c2[k].rendre(sections[2][k]);
    }

    static void passe1(SectionQuad& qa, __m256d* xa, int n)
    {
        Courante a(qa);
        for (int i = 0; i < n; ++i)
            xa[i] = a.appliquer(xa[i]);
        a.rendre(qa);
    }

    static void passe2(SectionQuad& qa, SectionQuad& qb, __m256d* xa, __m256d* xb, int n)
    {
        Courante a(qa), b(qb);
        for (int i = 0; i < n; ++i)
        {
            xa[i] = a.appliquer(xa[i]);
            xb[i] = b.appliquer(xb[i]);
        }
        a.rendre(qa);
        b.rendre(qb);
    }

    static void passe3(SectionQuad& qa, SectionQuad& qb, SectionQuad& qc, __m256d* xa, __m256d* xb,
                       __m256d* xc, int n)
    {
        Courante a(qa), b(qb), c(qc);
        for (int i = 0; i < n; ++i)
        {
            xa[i] = a.appliquer(xa[i]);
            xb[i] = b.appliquer(xb[i]);
            xc[i] = c.appliquer(xc[i]);
        }
        a.rendre(qa);
        b.rendre(qb);
        c.rendre(qc);
    }

    Paire executer(Paire v, int32_t precedent, int32_t courant, Paire w)
    {
        const __m256d entree = _mm256_insertf128_pd(_mm256_castpd128_pd256(v), v, 1);
        Paire sorties[6];
        for (int p = 0; p < 3; ++p)
        {
            __m256d o = entree;
            for (int e = 0; e < nombre[p]; ++e)
                o = sections[p][e].appliquer(o);
            sorties[2 * p] = _mm256_castpd256_pd128(o);
            sorties[2 * p + 1] = _mm256_extractf128_pd(o, 1);
        }
        const Paire a = sorties[precedent];
        const Paire b = sorties[courant];
        return _mm_add_pd(_mm_mul_pd(_mm_sub_pd(b, a), w), a);
    }
};
} // namespace

namespace large
{
namespace
{
using Groupe = GroupeQuad;
using Double = DoubleQuad;
#include "chaines_hote.inc"
} // namespace
} // namespace large
#pragma GCC pop_options
#endif

namespace
{
#if defined(VELMORA_CHAINES_AVX2)
// __builtin_cpu_init first: this may run among other static initialisers,
// before the run-time library has read the processor's features.
const bool avx2Disponible = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
const bool avx2Disponible = false;
#endif
std::atomic<bool> avx2Permis{true};
} // namespace

bool permettreVoiesLarges(bool permis)
{
    avx2Permis.store(permis, std::memory_order_relaxed);
    return avx2Disponible;
}

bool voiesLarges()
{
    return avx2Disponible && avx2Permis.load(std::memory_order_relaxed);
}

void Moteur::chainePre(int C, float* const* signaux, int n)
{
#if defined(VELMORA_CHAINES_AVX2)
    if (voiesLarges())
    {
        large::chainePre(*this, C, signaux, n);
        return;
    }
#endif
    etroit::chainePre(*this, C, signaux, n);
}


void Moteur::partieSurechantillonnee(int c, int n, bool fading)
{
    const int S = etages;
    if (fading)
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
        float* rc = retardComplement[c].data();
        const int32_t p = positionComplement;
        for (int32_t j = 0; j < C; ++j)
            haut[j] = rc[(p + j) % C];
        for (int32_t j = 0; j < C; ++j)
            rc[(p + (m - C) + j) % C] = haut[m + j];
        positionFinComplement = (p + m) % C;
    }

    float* noyau = tampons[b];
    traiterStyle(*this, 1, styleCourant, c, haut, noyau, n, false);
    if (fading)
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

void Moteur::chainePost(int C, float* const* P, int n, int k0, float* A)
{
#if defined(VELMORA_CHAINES_AVX2)
    if (voiesLarges())
    {
        large::chainePost(*this, C, P, n, k0, A);
        return;
    }
#endif
    etroit::chainePost(*this, C, P, n, k0, A);
}


void Moteur::eteindreEtats(int C)
{
    for (int c = 0; c < C; ++c)
    {
        eteindre(svfIc1[c]);
        eteindre(svfIc2[c]);
        eteindre(etatTon[c]);
        eteindre(continuAjout[c]);
        eteindre(suiviEnveloppe[c]);
        for (auto& signal : kEtats)
            for (auto& etage : signal)
                eteindrePaire(etage[c]);
        for (auto& passe : passeBasEtats)
            eteindrePaire(passe[c]);
        // An inactive section never touches its states: they stay at the zeros
        // of the reset, which the clearing would leave as they are.
        for (auto& ch : chaines)
            for (int k = 0; k < 8; ++k)
                if (ch.actif[drapeauSection[k]])
                    eteindrePaire(ch.etats[k][c]);
    }
    eteindre(moyenneSec);
    eteindre(moyenneTraitee);
    if (!std::isfinite(correctionAuto))
        correctionAuto = 0.0;
}

void Moteur::traiterBloc(float* signaux[2], int C, int n, float* A)
{
    const int k0 = static_cast<int>(compteur % 32);
    if (k0 == 0)
    {
        gainTonDebut = gainTon;
        if (std::fabs(lisse.drive - driveFiltres) > 1e-4)
            majFiltresDrive(lisse.drive);
        if (lisse.coupeBas != coupeBasFiltre)
            majCoupeBas();
        if (lisse.ton != tonFiltre)
            majTon();
        if (fondu >= 1.0 && styleCible != styleCourant)
        {
            stylePrecedent = styleCourant;
            styleCourant = styleCible;
            fondu = pasFondu < 1.0 ? 0.0 : 1.0;
            gainDrive[0][0] = gainDrive[1][0];
            compensation[0][0] = compensation[1][0];
            for (int c = 0; c < 2; ++c)
            {
                dernierBiais[0][c] = dernierBiais[1][c];
                phaseBit[0][c] = phaseBit[1][c];
                valeurTenue[0][c] = valeurTenue[1][c];
                phaseBit[1][c] = 1.0;
                dernierBiais[1][c] = 0.0f;
            }
            cacheDrive[0] = cacheDrive[1] = -1.0;
        }
    }
    const bool fading = fondu < 1.0;

    reglagesParEchantillon(n, fading);

    chainePre(C, signaux, n);
    positionRetard = (positionRetard + n) % latence.load(std::memory_order_relaxed);

    positionFinComplement = positionComplement;
    for (int c = 0; c < C; ++c)
        partieSurechantillonnee(c, n, fading);
    positionComplement = positionFinComplement;

    chainePost(C, signaux, n, k0, A);

    for (int slot = 0; slot < 2; ++slot)
    {
        gainDrive[slot][0] = gainDrive[slot][n];
        compensation[slot][0] = compensation[slot][n];
    }
    if ((compteur + n) % 32 == 0)
        eteindreEtats(C);
}
