// The engine's lifecycle and block driver: preparation for a rate, reset, the
// caller's entry point that cuts its block into sub-blocks ending on multiples
// of 32 of the running sample counter, and the sub-block that runs the settings,
// the host-rate chains and the oversampled part in order.
//
// Where the rest lives: settings smoothing and per-sample arrays in
// reglages.cpp; the filters that follow the settings (drive-weighted sections,
// low cut, tone tilt) in filtres_reglages.cpp; the host-rate chains in
// chaines_hote.inc (built for SSE2 and AVX2 lanes by chaines_hote.cpp, lanes in
// voies.h and sections_*.h); the oversampled part in surechantillonnage.cpp; the
// style kernels in noyaux.cpp.

#include "moteur.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "filtres_mesure.h"
#include "outils.h"

namespace
{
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

// The flag that switches each of the eight sections of a chain.
constexpr int drapeauSection[8] = {0, 1, 2, 1, 2, 3, 4, 5};

inline int32_t bornerStyle(int32_t s)
{
    return s < 0 ? 0 : (s > 5 ? 5 : s);
}

// The half-band stages' designs depend on their rows alone, not on the rate,
// and the Kaiser windows are the larger part of a preparation: designed once
// for the process (at the first preparation, safely from any thread), copied
// by every preparation of every engine.
const DemiBande& modeleDemiBande(int k)
{
    static const std::array<DemiBande, 4> modeles = [] {
        std::array<DemiBande, 4> m;
        for (int i = 0; i < 4; ++i)
            m[static_cast<size_t>(i)].concevoir(tapsDemiBande[i], attenuationsDemiBande[i]);
        return m;
    }();
    return modeles[static_cast<size_t>(k)];
}
} // namespace

Moteur::Moteur() = default;
Moteur::~Moteur() = default;

void Moteur::preparer(double frequenceHote, int /*tailleBloc*/, int /*nombreCanaux*/, int mode)
{
    double f = frequenceHote;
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
        DemiBande& etage = demiBandes[static_cast<size_t>(k)];
        const DemiBande& modele = modeleDemiBande(k);
        etage.taps = modele.taps;
        etage.coefficients = modele.coefficients;
        etage.allouer();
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

    concevoirPonderationK(f, kEtage1, kEtage2);
    passeBas = concevoirPasseBasMesure(f);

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

void Moteur::traiter(float* const* signaux, int nombreCanaux, int nombre, const ReglagesMoteur& reglages,
                    float* sortieAjout)
{
    if (!prepare || nombre <= 0 || signaux == nullptr || signaux[0] == nullptr)
        return;
    int canaux = nombreCanaux;
    if (canaux < 1)
        canaux = 1;
    if (canaux > 2)
        canaux = 2;
    if (canaux == 2 && signaux[1] == nullptr)
        canaux = 1;

    cible.drive = borner(static_cast<double>(reglages.drive), 0.0, 100.0, 25.0);
    cible.caractere = borner(static_cast<double>(reglages.caractere), -100.0, 100.0, 0.0);
    cible.ton = borner(static_cast<double>(reglages.ton), -100.0, 100.0, 0.0);
    cible.coupeBas = std::log2(borner(static_cast<double>(reglages.coupeBas), 10.0, 1000.0, 10.0) / 10.0);
    cible.sortie = borner(static_cast<double>(reglages.sortie), -18.0, 18.0, 0.0);
    cible.mix = borner(static_cast<double>(reglages.mix), 0.0, 100.0, 100.0) / 100.0;
    cible.autoGain = reglages.autoGain ? 1.0 : 0.0;
    styleCible = bornerStyle(reglages.style);

    if (premierAppel)
    {
        stylePrecedent = styleCourant = styleCible;
        lisse = cible;
        fondu = 1.0;
        enLissage = false;
        premierAppel = false;
    }

    int fait = 0;
    while (fait < nombre)
    {
        const int k = std::min(32 - static_cast<int>(compteur % 32), nombre - fait);
        float* pointeurs[2] = {signaux[0] + fait, canaux == 2 ? signaux[1] + fait : nullptr};
        traiterBloc(pointeurs, canaux, k, sortieAjout != nullptr ? sortieAjout + fait : nullptr);
        compteur += k;
        fait += k;
    }
}

void Moteur::eteindreEtats(int nombreCanaux)
{
    for (int c = 0; c < nombreCanaux; ++c)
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

void Moteur::traiterBloc(float* signaux[2], int nombreCanaux, int nombre, float* sortieAjout)
{
    const int C = nombreCanaux, n = nombre;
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
    const bool enFondu = fondu < 1.0;

    reglagesParEchantillon(n, enFondu);

    chainePre(C, signaux, n);
    positionRetard = (positionRetard + n) % latence.load(std::memory_order_relaxed);

    positionFinComplement = positionComplement;
    for (int c = 0; c < C; ++c)
        partieSurechantillonnee(c, n, enFondu);
    positionComplement = positionFinComplement;

    chainePost(C, signaux, n, k0, sortieAjout);

    for (int slot = 0; slot < 2; ++slot)
    {
        gainDrive[slot][0] = gainDrive[slot][n];
        compensation[slot][0] = compensation[slot][n];
    }
    if ((compteur + n) % 32 == 0)
        eteindreEtats(C);
}
