/*
 * Turns the processor's shared readings into what the display draws. rafraichir compares the
 * engine settings with the last ones and drains the level accumulators that the audio thread
 * fills. When the ring index has moved, it transforms the newest samples of anneauSec,
 * anneauSortie and anneauAjout into one spectrum column per pixel. Any change recomputes the
 * harmonics of the style's curve at the current input peak. Meters and columns rise at once and
 * fall by fixed steps per refresh.
 */
#include "ecran.h"

#include "theme.h"

#include <courbes.h>
#include <velmora_processor.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const char* const infobulleEcran =
    "\xc3\x80 gauche, la COURBE du style : ce qui entre (de gauche \xc3\xa0 droite) et ce qui sort (de bas en haut) ; "
    "la partie que ton son parcourt en ce moment est allum\xc3\xa9" "e. Puis les HARMONIQUES qu'elle ajoute \xc3\xa0 ce "
    "niveau (paires en vert : rondes, chaudes ; impaires en ambre : plus dures). Le SPECTRE : l'entr\xc3\xa9" "e en "
    "gris, la sortie en vert \xe2\x80\x94 ce qui a \xc3\xa9t\xc3\xa9 ajout\xc3\xa9 est rempli. \xc3\x80 droite, le "
    "volume qui entre et qui sort, et ce que l'Auto Gain corrige.";

// The meter floor, its fall per refresh in dB and the peak hold in refreshes come first. Then come
// the same for the spectrum columns, the still refreshes before the columns fall, and the points
// per analysed cycle.
constexpr float plancherMetre = -70.0f;
constexpr float chuteMetre = 0.8f;
constexpr int refreshesMaintien = 30;
constexpr float chuteColonne = 1.2f;
constexpr float plancherColonne = -100.0f;
constexpr int refreshesImmobilesAvantChute = 3;
constexpr int pointsAnalyse = 512;

// A NaN on either side counts as a change.
bool differe (float a, float b) { return ! (a == b); }

// A difference in any field, a NaN included, makes the display recompute.
bool differe (const ReglagesMoteur& a, const ReglagesMoteur& b)
{
    return a.style != b.style || differe (a.drive, b.drive) || differe (a.ton, b.ton)
           || differe (a.caractere, b.caractere) || differe (a.coupeBas, b.coupeBas) || differe (a.mix, b.mix)
           || differe (a.sortie, b.sortie) || a.autoGain != b.autoGain;
}

// cos and sin of 2π·m/1024: every angle h·2π·(j + 0.5)/512 of the harmonic sums
// is one of them, m = h·(2j + 1) mod 1024.
struct TableAngles
{
    std::array<double, 1024> cosinus {}, sinus {};
    TableAngles()
    {
        for (int m = 0; m < 1024; ++m)
        {
            const double a = 2.0 * juce::MathConstants<double>::pi * (double) m / 1024.0;
            cosinus[(size_t) m] = std::cos (a);
            sinus[(size_t) m] = std::sin (a);
        }
    }
};

const TableAngles& tableAngles()
{
    static const TableAngles table;
    return table;
}

} // namespace

VelmoraEditor::Ecran::Ecran (VelmoraProcessor& p) : processeur (p)
{
    derniersReglages.style = 0;
    derniersReglages.drive = 25.0f;
    derniersReglages.ton = 0.0f;
    derniersReglages.caractere = 0.0f;
    derniersReglages.coupeBas = 10.0f;
    derniersReglages.mix = 100.0f;
    derniersReglages.sortie = 0.0f;
    derniersReglages.autoGain = true;

    fenetre.resize ((size_t) tailleTransformee);
    for (int i = 0; i < tailleTransformee; ++i)
        fenetre[(size_t) i] = 0.5f - 0.5f * std::cos (6.2831855f * (float) i / 4095.0f);
    // Twice the transform size, the length that JUCE's frequency-only transform works on in place.
    travail.assign ((size_t) (2 * tailleTransformee), 0.0f);

    setTooltip (convertirTexte (infobulleEcran));
    tableAngles();

    // The window paints as soon as it opens, before the first refresh: the
    // harmonics panel would show its empty table (every bar at 0 dB) until then.
    calculerHarmoniques();
}

VelmoraEditor::Ecran::~Ecran() = default;

void VelmoraEditor::Ecran::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // H = 260 and W = 1000 give a 200-pixel curve square at x 16 and the harmonics at 250. The
    // spectrum then runs from 496 to 850 and the volume panel starts at 884.
    const float c = H - 60.0f;
    zoneCourbe = { 16.0f, 34.0f, c, c };
    zoneHarmoniques = { c + 50.0f, 34.0f, 196.0f, c };
    zoneSpectre = { c + 296.0f, 34.0f, W - 150.0f - (c + 296.0f), c };
    zoneVolume = { W - 116.0f, 34.0f, 100.0f, c };

    // Reserving colonnesBrutes here lets versColonnes resize it later without allocating.
    const int n = std::max (1, (int) zoneSpectre.getWidth());
    colonnesEntree.assign ((size_t) n, plancherColonne);
    colonnesAjout = colonnesEntree;
    colonnesSortie = colonnesAjout;
    colonnesBrutes.reserve ((size_t) n);
}

bool VelmoraEditor::Ecran::rafraichir()
{
    const ReglagesMoteur s = processeur.lireReglages();
    const bool change = differe (s, derniersReglages);
    derniersReglages = s;

    // Both updates run on every call, as each drains or decays its own state. The harmonics follow
    // the input peak, so a meter change alone also recomputes them.
    const bool metres = majNiveaux();
    const bool spectres = majSpectre();

    if (change || metres || spectres)
    {
        calculerHarmoniques();
        return true;
    }
    return false;
}

bool VelmoraEditor::Ecran::majNiveaux()
{
    // Each exchange reads and zeroes what the audio thread has accumulated since the previous
    // call.
    float pIn = processeur.creteEntreeEcran.exchange (0.0f);
    float pOut = processeur.creteSortieEcran.exchange (0.0f);
    double sIn = processeur.carresEntree.exchange (0.0);
    double sOut = processeur.carresSortie.exchange (0.0);
    int32_t n = processeur.nombreEcran.exchange (0);

    if (premiereLecture)
    {
        // What piled up before this display existed is not a level: the count
        // may have wrapped (even to a small positive value under huge sums).
        premiereLecture = false;
        pIn = pOut = 0.0f;
        sIn = sOut = 0.0;
        n = 0;
    }

    const float avant[] = { rmsEntreeDb, rmsSortieDb, creteEntreeDb, creteSortieDb, niveauEntree };

    float rIn = plancherMetre, rOut = plancherMetre;
    if (n >= 1)
    {
        rIn = (float) (10.0 * std::log10 (sIn / (double) n + 1e-20) + 3.01);
        rOut = (float) (10.0 * std::log10 (sOut / (double) n + 1e-20) + 3.01);
    }
    // The meter rises at once but falls at most 0.8 dB per refresh: held at −20 dB, a new reading
    // of −40 shows −20.8.
    rmsEntreeDb = std::max (rmsEntreeDb - chuteMetre, std::max (rIn, plancherMetre));
    rmsSortieDb = std::max (rmsSortieDb - chuteMetre, std::max (rOut, plancherMetre));

    const auto tenirCrete = [] (float pic, float& crete, int32_t& maintien)
    {
        const float c = pic > 0.0f ? std::max (20.0f * std::log10 (pic), plancherMetre) : plancherMetre;
        // A peak at or above the held one replaces it and restarts the hold. Lower peaks leave it
        // in place for 30 refreshes and replace it on the 31st.
        if (c >= crete)
        {
            crete = c;
            maintien = 0;
        }
        else if (++maintien > refreshesMaintien)
        {
            crete = c;
            maintien = 0;
        }
    };
    tenirCrete (pIn, creteEntreeDb, maintienCreteEntree);
    tenirCrete (pOut, creteSortieDb, maintienCreteSortie);

    // The level decays 7 % per refresh unless a new peak is higher, and snaps to 0 below 1e-5.
    niveauEntree = std::max (0.93f * niveauEntree, pIn);
    if (niveauEntree < 1e-5f)
        niveauEntree = 0.0f;

    gainAutoAffiche = processeur.gainAutoDb.load();
    ajoutAffiche = processeur.ajoutDb.load();

    const float apres[] = { rmsEntreeDb, rmsSortieDb, creteEntreeDb, creteSortieDb, niveauEntree };
    // gainAutoAffiche and ajoutAffiche never count as a change on their own.
    for (int i = 0; i < 5; ++i)
        if (differe (avant[i], apres[i]))
            return true;
    return false;
}

bool VelmoraEditor::Ecran::majSpectre()
{
    // Acquire: pairs with the audio thread's release store after each block,
    // so the 4096 slots behind the index hold that block's samples.
    const int32_t idx = processeur.indexAnneau.load (std::memory_order_acquire);

    // The first three still refreshes change nothing. From the fourth, every column above −100 dB
    // falls 1.2 dB per refresh, and the counter stays capped at 4.
    if (idx == dernierIndex)
    {
        if (++ticksImmobiles <= refreshesImmobilesAvantChute)
            return false;
        bool bouge = false;
        for (auto* colonnes : { &colonnesEntree, &colonnesSortie, &colonnesAjout })
            for (auto& v : *colonnes)
                if (v > plancherColonne)
                {
                    v = std::max (v - chuteColonne, plancherColonne);
                    bouge = true;
                }
        ticksImmobiles = std::min (ticksImmobiles, refreshesImmobilesAvantChute + 1);
        return bouge;
    }

    dernierIndex = idx;
    ticksImmobiles = 0;

    const std::pair<std::array<std::atomic<float>, VelmoraProcessor::tailleAnneau>*, std::vector<float>*> paires[] = {
        { &processeur.anneauSec, &colonnesEntree },
        { &processeur.anneauSortie, &colonnesSortie },
        { &processeur.anneauAjout, &colonnesAjout },
    };
    // The slot is the counter's low 13 bits: unsigned arithmetic wraps, where a
    // signed remainder would go negative right after the start and each wrap.
    const uint32_t debut = (uint32_t) idx - (uint32_t) tailleTransformee;
    for (const auto& [anneau, colonnes] : paires)
    {
        // The samples before the index are windowed into the first half of travail and the second
        // half is zeroed. The magnitudes are then left in place for versColonnes.
        for (int j = 0; j < tailleTransformee; ++j)
        {
            const uint32_t slot = (debut + (uint32_t) j) & (uint32_t) masqueAnneau;
            travail[(size_t) j] = (*anneau)[slot].load (std::memory_order_relaxed) * fenetre[(size_t) j];
        }
        std::fill (travail.begin() + tailleTransformee, travail.end(), 0.0f);
        transformee.performFrequencyOnlyForwardTransform (travail.data(), false);
        versColonnes (*colonnes);
    }
    return true;
}

void VelmoraEditor::Ecran::versColonnes (std::vector<float>& colonnes)
{
    double r = processeur.getSampleRate();
    // A zero, negative or NaN rate falls back to 48000 so that bin positions stay finite.
    if (! (r > 0.0))
        r = 48000.0;
    const int n = (int) colonnes.size();
    const float w = zoneSpectre.getWidth();
    const float* X = travail.data();

    colonnesBrutes.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const float t0 = juce::jlimit (0.0f, 1.0f, (float) i / w);
        const float t1 = juce::jlimit (0.0f, 1.0f, (float) (i + 1) / w);
        const double f0 = (double) (30.0f * std::pow (666.6667f, t0));
        const double f1 = (double) (30.0f * std::pow (666.6667f, t1));
        // Columns span 30 Hz at the left edge to 30 × 666.6667 ≈ 20000 Hz at the right on a log
        // scale. As a bin position, 1000 Hz at 48000 Hz is 1000 × 4096 / 48000 ≈ 85.3.
        const double b0 = f0 * 4096.0 / r;
        const double b1 = f1 * 4096.0 / r;

        float m = 0.0f;
        if (b1 - b0 < 1.0)
        {
            // Narrower than a bin: the two bins around its centre, mixed in power.
            const double b = juce::jlimit (1.0, 2046.0, std::sqrt (f0 * f1) * 4096.0 / r);
            // Clamping b to 2046 keeps k + 1 a valid bin.
            const int k = (int) b;
            const float phi = (float) (b - (double) k);
            m = std::sqrt ((1.0f - phi) * X[k] * X[k] + phi * X[k + 1] * X[k + 1]);
        }
        else
        {
            // Wider spans take their largest bin, so a peak inside the span is kept rather than
            // averaged.
            const int lo = juce::jlimit (1, 2047, (int) std::floor (b0));
            const int hi = juce::jlimit (1, 2047, (int) std::ceil (b1));
            for (int k = lo; k <= hi; ++k)
                m = std::max (m, X[k]);
        }
        colonnesBrutes[(size_t) i] = std::max (20.0f * std::log10 (m / 1024.0f + 1e-9f), plancherColonne);
    }

    const float* B = colonnesBrutes.data();
    for (int i = 0; i < n; ++i)
    {
        // A 1-2-1 smoothing in which the edges repeat their own value. Each column then falls at
        // most 1.2 dB per update toward the result.
        const float lisse = 0.25f * B[std::max (i - 1, 0)] + 0.5f * B[i] + 0.25f * B[std::min (i + 1, n - 1)];
        colonnes[(size_t) i] = std::max (colonnes[(size_t) i] - chuteColonne, lisse);
    }
}

void VelmoraEditor::Ecran::calculerHarmoniques()
{
    // The curve is analysed at the current input peak, or at 0.5 when that level is 0.003 or less.
    amplitudeAnalyse = niveauEntree > 0.003f ? niveauEntree : 0.5f;

    const auto rc = reglagesStyle (derniersReglages.style, (double) derniersReglages.drive,
                                   (double) derniersReglages.caractere, 768000.0);
    const auto& table = tableAngles();

    double y[pointsAnalyse];
    // One cycle of a sine, sampled at 512 points offset by half a step, passed through the style's
    // curve.
    for (int j = 0; j < pointsAnalyse; ++j)
        y[j] = rc.valeur ((double) amplitudeAnalyse * table.sinus[(size_t) ((2 * j + 1) % 1024)]);

    double A[nombreHarmoniques] = {};
    for (int h = 1; h < nombreHarmoniques; ++h)
    {
        double C = 0.0, S = 0.0;
        for (int j = 0; j < pointsAnalyse; ++j)
        {
            const auto m = (size_t) ((h * (2 * j + 1)) % 1024);
            C += y[j] * table.cosinus[m];
            S += y[j] * table.sinus[m];
        }
        // A single-bin DFT: a straight curve fed amplitude 0.5 gives A[1] = 0.5 and zero for every
        // higher harmonic.
        A[h] = 2.0 * std::sqrt (S * S + C * C) / (double) pointsAnalyse;
    }

    const double A1 = std::max (A[1], 1e-12);
    double somme = 0.0;
    for (int h = 2; h < nombreHarmoniques; ++h)
    {
        // Harmonics are relative to the fundamental and floored at −100 dB; A1 is kept above zero
        // for the division. THD is in percent: a second harmonic at half the fundamental gives 50.
        harmoniquesDb[h] = (float) std::max (20.0 * std::log10 (A[h] / A1 + 1e-12), -100.0);
        somme += A[h] * A[h];
    }
    thd = (float) (100.0 * std::sqrt (somme) / A1);
}

bool VelmoraEditor::Ecran::actif() const
{
    return niveauEntree > 0.0001f || rmsSortieDb > -59.0f;
}
