#include "moteur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>

#include "courbes.h"
#include "outils.h"

namespace
{
constexpr double pi = 3.14159265358979323846;

// Transposed direct form II, in double: every biquad of the engine runs so.
inline double appliquer(const Biquad& b, EtatBiquad& e, double x)
{
    const double y = b.b0 * x + e.s1;
    e.s1 = b.b1 * x - b.a1 * y + e.s2;
    e.s2 = b.b2 * x - b.a2 * y;
    return y;
}

// A run-away pair is cleared as a whole (one huge value poisons the other on
// the next sample); a vanishing value alone, before it turns denormal.
inline void eteindrePaire(EtatBiquad& e)
{
    if (!(std::fabs(e.s1) < 1e15) || !(std::fabs(e.s2) < 1e15))
    {
        e.s1 = 0.0;
        e.s2 = 0.0;
    }
    if (std::fabs(e.s1) < 1e-30)
        e.s1 = 0.0;
    if (std::fabs(e.s2) < 1e-30)
        e.s2 = 0.0;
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
        tamponsHauts[c].assign(static_cast<size_t>(F) * 32, 0.0f);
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

void Moteur::traiter(float** P, int c, int n, const ReglagesMoteur& R, float* A)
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

void Moteur::reglagesParEchantillon(int n)
{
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

        for (int slot = 0; slot < 2; ++slot)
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
    for (int i = calcules; i < n; ++i)
    {
        poidsFondu[i] = poidsFondu[0];
        for (int slot = 0; slot < 2; ++slot)
        {
            gainDrive[slot][i + 1] = gainDrive[slot][1];
            compensation[slot][i + 1] = compensation[slot][1];
            biaisReglage[slot][i] = biaisReglage[slot][0];
            pasBit[slot][i] = pasBit[slot][0];
            rapportBit[slot][i] = rapportBit[slot][0];
        }
        caractereLisse[i] = caractereLisse[0];
        quantiteCoupeBas[i] = quantiteCoupeBas[0];
        mixLisse[i] = mixLisse[0];
        gainSortie[i] = gainSortie[0];
        poidsAutoGain[i] = poidsAutoGain[0];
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
    for (int i = 0; i < n; ++i)
    {
        sortie[i] = ligne[q];
        ligne[q] = entree[i];
        if (++q == L)
            q = 0;
    }
}
} // namespace

void Moteur::chainePre(int C, float* const* signaux, int n)
{
    const int32_t L = latence.load(std::memory_order_relaxed);
    const int32_t q = positionRetard;
    for (int c = 0; c < C; ++c)
        retarder(retardSec[c].data(), L, q, signaux[c], secRetarde[c], n);

    GroupePaire avant, emphase;
    avant.charger(chaines, sectionsAvant, drapeauxAvant, C);
    emphase.charger(chaines, sectionsEmphase, drapeauxEmphase, C);

    Paire ic1 = chargerPaire(svfIc1, C), ic2 = chargerPaire(svfIc2, C);
    Paire suivi = chargerPaire(suiviEnveloppe, C);
    const Paire a1 = paire(svfA1), a2 = paire(svfA2), a3 = paire(svfA3), k = paire(svfK);
    const Paire deux = paire(2.0), montee = paire(coefMontee), descente = paire(coefDescente);
    const Paire seuil = paire(1e-20), sansSigne = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    float graves[2][32], reference[2][32];

    for (int i = 0; i < n; ++i)
    {
        const Paire x = _mm_set_pd(C == 2 ? static_cast<double>(signaux[1][i]) : 0.0,
                                   static_cast<double>(signaux[0][i]));
        const Paire w = paire(poidsFondu[i]);

        // Low-cut state-variable filter (trapezoidal), blended in by quantiteCoupeBas.
        const Paire e = soustraire(x, ic2);
        const Paire bp = ajouter(multiplier(a1, ic1), multiplier(a2, e));
        const Paire lp = ajouter(ajouter(ic2, multiplier(a2, ic1)), multiplier(a3, e));
        ic1 = soustraire(multiplier(deux, bp), ic1);
        ic2 = soustraire(multiplier(deux, lp), ic2);
        const Paire hp = soustraire(soustraire(x, multiplier(k, bp)), lp);
        const Paire y = ajouter(multiplier(soustraire(hp, x), paire(quantiteCoupeBas[i])), x);
        versFloats(soustraire(x, y), graves, i, C);

        const Paire r = avant.executer(y, stylePrecedent, styleCourant, w);
        versFloats(r, reference, i, C);

        const Paire p = emphase.executer(r, stylePrecedent, styleCourant, w);
        // Below 1e-20 (or not a number) the oversampler gets 0.
        const Paire garde = _mm_cmpge_pd(_mm_and_pd(p, sansSigne), seuil);
        versFloats(_mm_and_pd(p, garde), entreeSur, i, C);

        const Paire sq = multiplier(multiplier(deux, p), p);
        const Paire monte = _mm_cmpgt_pd(sq, suivi);
        const Paire coef = _mm_or_pd(_mm_and_pd(monte, montee), _mm_andnot_pd(monte, descente));
        suivi = ajouter(multiplier(soustraire(sq, suivi), coef), suivi);
        versFloats(_mm_sqrt_pd(suivi), enveloppe, i, C);
    }

    rangerPaire(ic1, svfIc1, C);
    rangerPaire(ic2, svfIc2, C);
    rangerPaire(suivi, suiviEnveloppe, C);
    avant.ranger(C);
    emphase.ranger(C);

    for (int c = 0; c < C; ++c)
    {
        retarder(retardGraves[c].data(), L, q, graves[c], gravesRetardes[c], n);
        retarder(retardReference[c].data(), L, q, reference[c], referenceRetardee[c], n);
    }
}

void Moteur::partieSurechantillonnee(int c, int n, bool fading)
{
    const int S = etages;
    if (fading)
        calculerBiais(0, stylePrecedent, c, n);
    calculerBiais(1, styleCourant, c, n);

    float* tampons[2] = {tamponsHauts[0].data(), tamponsHauts[1].data()};
    const float* source = entreeSur[c];
    int m = n;
    int b = 0;
    for (int k = 0; k < S; ++k)
    {
        demiBandes[static_cast<size_t>(k)].interpoler(c, source, tampons[b], m);
        m *= 2;
        source = tampons[b];
        b = 1 - b;
    }
    float* haut = tampons[1 - b];

    if (complement > 0)
    {
        // Each sample is swapped with the ring at the running position. With at
        // least a ring's worth of samples that is: the ring's old contents come
        // first, then the samples shifted by its length, and the last samples
        // stay in the ring at the positions the swaps would have left them.
        float* rc = retardComplement[c].data();
        const int32_t C = complement;
        const int32_t p = positionComplement;
        if (m >= C)
        {
            float fin[16];
            std::copy(haut + (m - C), haut + m, fin);
            std::memmove(haut + C, haut, static_cast<size_t>(m - C) * sizeof(float));
            for (int32_t j = 0; j < C; ++j)
                haut[j] = rc[(p + j) % C];
            for (int32_t j = 0; j < C; ++j)
                rc[(p + (m - C) + j) % C] = fin[j];
        }
        else
        {
            int32_t pos = p;
            for (int j = 0; j < m; ++j)
            {
                const float t = rc[pos];
                rc[pos] = haut[j];
                haut[j] = t;
                if (++pos == C)
                    pos = 0;
            }
        }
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
    GroupePaire inverse, apres;
    inverse.charger(chaines, sectionsInverse, drapeauxInverse, C);
    apres.charger(chaines, sectionsApres, drapeauxApres, C);
    SectionPaire mesure[4], ponderation[2][2];
    for (int j = 0; j < 4; ++j)
        mesure[j].charger(passeBas, &passeBasEtats[j][0], &passeBasEtats[j][1], C, 0);
    for (int s = 0; s < 2; ++s)
    {
        ponderation[s][0].charger(kEtage1, &kEtats[s][0][0], &kEtats[s][0][1], C, 0);
        ponderation[s][1].charger(kEtage2, &kEtats[s][1][0], &kEtats[s][1][1], C, 0);
    }

    Paire continu = chargerPaire(continuAjout, C);
    Paire ton = chargerPaire(etatTon, C);
    const Paire coefC = paire(coefContinu), coefT = paire(coefTon);
    const bool tilt = gainTon != 1.0 || gainTonDebut != 1.0;

    for (int i = 0; i < n; ++i)
    {
        const Paire w = paire(poidsFondu[i]);
        float v0 = sortieSur[0][i], v1 = C == 2 ? sortieSur[1][i] : 0.0f;
        if (std::fabs(v0) < 1e-30f)
            v0 = 0.0f;
        if (std::fabs(v1) < 1e-30f)
            v1 = 0.0f;
        const Paire humide = inverse.executer(_mm_set_pd(static_cast<double>(v1), static_cast<double>(v0)),
                                              stylePrecedent, styleCourant, w);

        // Added signal, without its DC.
        Paire d = soustraire(humide, depuisFloats(referenceRetardee, i, C));
        continu = ajouter(multiplier(soustraire(d, continu), coefC), continu);
        d = soustraire(d, continu);

        // Measure step: band-limited energies of the added and of the dry signal,
        // summed sample by sample, channel 0 first.
        const Paire sec = depuisFloats(secRetarde, i, C);
        const Paire a = mesure[1].appliquer(mesure[0].appliquer(d));
        const Paire s = mesure[3].appliquer(mesure[2].appliquer(sec));
        const Paire a2 = multiplier(a, a), s2 = multiplier(s, s);
        energieAjout = energieAjout + voie0(a2);
        energieSec = energieSec + voie0(s2);
        sommeAjout[i] = voie0(a);
        if (C == 2)
        {
            energieAjout = energieAjout + voie1(a2);
            energieSec = energieSec + voie1(s2);
            sommeAjout[i] = sommeAjout[i] + voie1(a);
        }

        // The low band comes back before the post sections.
        const Paire u = ajouter(soustraire(humide, continu), depuisFloats(gravesRetardes, i, C));
        const Paire t = apres.executer(u, stylePrecedent, styleCourant, w);

        Paire sortie;
        if (tilt)
        {
            const Paire dp = multiplier(soustraire(t, ton), coefT);
            const Paire l = ajouter(ton, dp);
            const double gs = static_cast<double>(k0 + 1 + i) * (gainTon - gainTonDebut) * 0.03125 + gainTonDebut;
            const Paire G = paire(gs);
            sortie = ajouter(multiplier(soustraire(t, l), G), _mm_div_pd(l, G));
            ton = ajouter(l, dp);
        }
        else
        {
            sortie = t;
            ton = t;
        }
        versFloats(sortie, sortieSur, i, C);

        // Output step: K-weighted mean powers, automatic gain, mix, output gain.
        const Paire traite = depuisFloats(sortieSur, i, C);
        const Paire kd = ponderation[0][1].appliquer(ponderation[0][0].appliquer(sec));
        const Paire kw = ponderation[1][1].appliquer(ponderation[1][0].appliquer(traite));
        const Paire kd2 = multiplier(kd, kd), kw2 = multiplier(kw, kw);
        double Sd = 0.0 + voie0(kd2), Sw = 0.0 + voie0(kw2);
        if (C == 2)
        {
            Sd = Sd + voie1(kd2);
            Sw = Sw + voie1(kw2);
        }
        moyenneSec = (Sd / C - moyenneSec) * coefMoyenne + moyenneSec;
        moyenneTraitee = (Sw / C - moyenneTraitee) * coefMoyenne + moyenneTraitee;
        if (moyenneSec > 1e-8 && moyenneTraitee > 1e-30)
        {
            double cible_ = 10.0 * std::log10(moyenneSec / moyenneTraitee);
            if (cible_ < -6.0)
                cible_ = -6.0;
            if (cible_ > 24.0)
                cible_ = 24.0;
            correctionAuto = (cible_ - correctionAuto) * coefCorrection + correctionAuto;
        }
        gainAutoApplique = poidsAutoGain[i] * correctionAuto;
        const double ga = gainAutoApplique == 0.0 ? 1.0 : std::pow(10.0, gainAutoApplique / 20.0);
        const double m = mixLisse[i];
        const double o = gainSortie[i];
        if (A != nullptr)
            A[i] = static_cast<float>((sommeAjout[i] / C) * ga * m * o);
        for (int c = 0; c < C; ++c)
        {
            const double x = static_cast<double>(secRetarde[c][i]);
            const double yv = static_cast<double>(sortieSur[c][i]);
            double valeur = m == 0.0 ? x : (yv * ga - x) * m + x;
            if (o != 1.0)
                valeur = valeur * o;
            P[c][i] = static_cast<float>(valeur);
        }
    }

    rangerPaire(continu, continuAjout, C);
    rangerPaire(ton, etatTon, C);
    inverse.ranger(C);
    apres.ranger(C);
    for (auto& q : mesure)
        q.ranger(C);
    for (auto& s : ponderation)
        for (auto& q : s)
            q.ranger(C);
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
        for (auto& ch : chaines)
            for (auto& section : ch.etats)
                eteindrePaire(section[c]);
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

    reglagesParEchantillon(n);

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
