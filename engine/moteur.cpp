#include "moteur.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    for (int i = 0; i < n; ++i)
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
// Runs one group of sections of the six chains on v and crossfades the results
// of the two styles in use. Every chain runs, so that a chain's states follow
// the signal whichever style is selected.
template <int N>
inline double executerGroupe(ChaineStyle* chaines, const int (&sections)[N], const int (&drapeaux)[N],
                             int canal, double v, int32_t precedent, int32_t courant, double w)
{
    double sorties[6];
    for (int s = 0; s < 6; ++s)
    {
        ChaineStyle& ch = chaines[s];
        double o = v;
        for (int j = 0; j < N; ++j)
            if (ch.actif[drapeaux[j]])
                o = appliquer(ch.sections[sections[j]], ch.etats[sections[j]][canal], o);
        sorties[s] = o;
    }
    const double a = sorties[precedent];
    const double b = sorties[courant];
    return (b - a) * w + a;
}

constexpr int sectionsAvant[1] = {0};
constexpr int drapeauxAvant[1] = {0};
constexpr int sectionsEmphase[2] = {1, 2};
constexpr int drapeauxEmphase[2] = {1, 2};
constexpr int sectionsInverse[2] = {4, 3};
constexpr int drapeauxInverse[2] = {2, 1};
constexpr int sectionsApres[3] = {5, 6, 7};
constexpr int drapeauxApres[3] = {3, 4, 5};
} // namespace

void Moteur::chainePre(int c, float* signal, int n)
{
    const int32_t L = latence.load(std::memory_order_relaxed);
    int32_t q = positionRetard;
    float* rs = retardSec[c].data();
    float* rg = retardGraves[c].data();
    float* rr = retardReference[c].data();
    for (int i = 0; i < n; ++i)
    {
        const double x = static_cast<double>(signal[i]);
        const double w = poidsFondu[i];
        secRetarde[c][i] = rs[q];
        rs[q] = signal[i];

        const double e = x - svfIc2[c];
        const double bp = svfA1 * svfIc1[c] + svfA2 * e;
        const double lp = svfIc2[c] + svfA2 * svfIc1[c] + svfA3 * e;
        svfIc1[c] = 2.0 * bp - svfIc1[c];
        svfIc2[c] = 2.0 * lp - svfIc2[c];
        const double y = ((x - svfK * bp - lp) - x) * quantiteCoupeBas[i] + x;

        gravesRetardes[c][i] = rg[q];
        rg[q] = static_cast<float>(x - y);

        const double r = executerGroupe(chaines, sectionsAvant, drapeauxAvant, c, y, stylePrecedent,
                                        styleCourant, w);
        referenceRetardee[c][i] = rr[q];
        rr[q] = static_cast<float>(r);

        const double p = executerGroupe(chaines, sectionsEmphase, drapeauxEmphase, c, r,
                                        stylePrecedent, styleCourant, w);
        entreeSur[c][i] = std::fabs(p) >= 1e-20 ? static_cast<float>(p) : 0.0f;

        const double sq = 2.0 * p * p;
        double f = suiviEnveloppe[c];
        f = (sq - f) * (sq > f ? coefMontee : coefDescente) + f;
        suiviEnveloppe[c] = f;
        enveloppe[c][i] = static_cast<float>(std::sqrt(f));

        if (++q == L)
            q = 0;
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
        float* rc = retardComplement[c].data();
        int32_t pos = positionComplement;
        for (int j = 0; j < m; ++j)
        {
            const float t = rc[pos];
            rc[pos] = haut[j];
            haut[j] = t;
            if (++pos == complement)
                pos = 0;
        }
        positionFinComplement = pos;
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

void Moteur::chainePost(int c, int n, int k0)
{
    for (int i = 0; i < n; ++i)
    {
        const double w = poidsFondu[i];
        float vf = sortieSur[c][i];
        if (std::fabs(vf) < 1e-30f)
            vf = 0.0f;
        const double wet = executerGroupe(chaines, sectionsInverse, drapeauxInverse, c,
                                          static_cast<double>(vf), stylePrecedent, styleCourant, w);

        double d = wet - static_cast<double>(referenceRetardee[c][i]);
        continuAjout[c] = (d - continuAjout[c]) * coefContinu + continuAjout[c];
        d = d - continuAjout[c];

        // Measure step: band-limited energies of the added and the dry signal.
        {
            const double a = appliquer(passeBas, passeBasEtats[1][c], appliquer(passeBas, passeBasEtats[0][c], d));
            const double s = appliquer(passeBas, passeBasEtats[3][c],
                                       appliquer(passeBas, passeBasEtats[2][c], static_cast<double>(secRetarde[c][i])));
            // Added to the sums in the output step, sample by sample: the order of
            // the additions, and so the sums' last bits, then do not depend on where
            // the sub-blocks start.
            carreAjout[c][i] = a * a;
            carreSec[c][i] = s * s;
            sommeAjout[i] = c == 0 ? a : sommeAjout[i] + a;
        }

        const double u = (wet - continuAjout[c]) + static_cast<double>(gravesRetardes[c][i]);
        const double t = executerGroupe(chaines, sectionsApres, drapeauxApres, c, u, stylePrecedent,
                                        styleCourant, w);

        double sortie;
        if (gainTon != 1.0 || gainTonDebut != 1.0)
        {
            const double s = etatTon[c];
            const double dp = (t - s) * coefTon;
            const double l = s + dp;
            const double G = static_cast<double>(k0 + 1 + i) * (gainTon - gainTonDebut) * 0.03125 + gainTonDebut;
            sortie = (t - l) * G + l / G;
            etatTon[c] = l + dp;
        }
        else
        {
            sortie = t;
            etatTon[c] = t;
        }
        sortieSur[c][i] = static_cast<float>(sortie);
    }
}

void Moteur::etapeSortie(int i, float* P[2], int C, float* A)
{
    double Sd = 0.0, Sw = 0.0;
    for (int c = 0; c < C; ++c)
    {
        energieAjout = energieAjout + carreAjout[c][i];
        energieSec = energieSec + carreSec[c][i];
        const double kd = appliquer(kEtage2, kEtats[0][1][c],
                                    appliquer(kEtage1, kEtats[0][0][c], static_cast<double>(secRetarde[c][i])));
        Sd = Sd + kd * kd;
        const double kw = appliquer(kEtage2, kEtats[1][1][c],
                                    appliquer(kEtage1, kEtats[1][0][c], static_cast<double>(sortieSur[c][i])));
        Sw = Sw + kw * kw;
    }
    moyenneSec = (Sd / C - moyenneSec) * coefMoyenne + moyenneSec;
    moyenneTraitee = (Sw / C - moyenneTraitee) * coefMoyenne + moyenneTraitee;
    if (moyenneSec > 1e-8 && moyenneTraitee > 1e-30)
    {
        double t = 10.0 * std::log10(moyenneSec / moyenneTraitee);
        if (t < -6.0)
            t = -6.0;
        if (t > 24.0)
            t = 24.0;
        correctionAuto = (t - correctionAuto) * coefCorrection + correctionAuto;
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
        const double y = static_cast<double>(sortieSur[c][i]);
        double sortie = m == 0.0 ? x : (y * ga - x) * m + x;
        if (o != 1.0)
            sortie = sortie * o;
        P[c][i] = static_cast<float>(sortie);
    }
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

    for (int c = 0; c < C; ++c)
        chainePre(c, signaux[c], n);
    positionRetard = (positionRetard + n) % latence.load(std::memory_order_relaxed);

    positionFinComplement = positionComplement;
    for (int c = 0; c < C; ++c)
        partieSurechantillonnee(c, n, fading);
    positionComplement = positionFinComplement;

    for (int c = 0; c < C; ++c)
        chainePost(c, n, k0);

    for (int i = 0; i < n; ++i)
        etapeSortie(i, signaux, C, A);

    for (int slot = 0; slot < 2; ++slot)
    {
        gainDrive[slot][0] = gainDrive[slot][n];
        compensation[slot][0] = compensation[slot][n];
    }
    if ((compteur + n) % 32 == 0)
        eteindreEtats(C);
}
