// The listening analysis apart from loudness: rates, peak, bands, stereo, limits.

#include "mesureur.h"
#include "signaux.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dovrane::autoreglage;
using namespace dovrane::autoreglage::essais;

namespace
{
// The interpolated peak as the analysis defines it, computed directly: for each
// sample from the fourth on, the magnitude of the second-last-but-one sample and
// the Catmull-Rom curve between the two middle ones of the last four at quarter steps.
double creteDirecte (const std::vector<std::vector<float>>& canaux)
{
    double m = 0.0;
    for (const auto& x : canaux)
        for (size_t i = 3; i < x.size(); ++i)
        {
            const double p0 = x[i - 3], p1 = x[i - 2], p2 = x[i - 1], p3 = x[i];
            m = std::max (m, std::abs (p1));
            for (double t = 0.25; t < 0.9; t += 0.25)
            {
                const double a = -0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3;
                const double b = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
                const double c = -0.5 * p0 + 0.5 * p2;
                m = std::max (m, std::abs (((a * t + b) * t + c) * t + p1));
            }
        }
    return 20.0 * std::log10 (std::max (1e-20, m));
}
} // namespace

TEST (Mesureur, TableDesTaux)
{
    struct Cas
    {
        double taux;
        bool reechantillonne;
        double analyse;
        int l, m;
    };
    const Cas cas[] = {
        { 44100.0, true, 48000.0, 160, 147 }, { 48000.0, false, 48000.0, 1, 1 },  { 48000.4, false, 48000.4, 1, 1 },
        { 47999.0, false, 47999.0, 1, 1 },    { 44100.5, false, 44100.5, 1, 1 },  { 8000.0, true, 12000.0, 3, 2 },
        { 384000.0, true, 192000.0, 1, 2 },   { 22050.0, true, 24000.0, 160, 147 }, { 88200.0, true, 96000.0, 160, 147 },
        { 32000.0, true, 24000.0, 3, 4 },     { 96000.0, false, 96000.0, 1, 1 },  { 192000.0, false, 192000.0, 1, 1 },
        { 0.0, false, 48000.0, 1, 1 },        { std::nan (""), false, 48000.0, 1, 1 },
    };
    for (const auto& c : cas)
    {
        Mesureur m;
        m.preparer (c.taux, 2);
        EXPECT_EQ (m.reechantillonne(), c.reechantillonne) << c.taux;
        EXPECT_DOUBLE_EQ (m.frequenceDAnalyse(), c.analyse) << c.taux;
        if (c.reechantillonne)
        {
            EXPECT_EQ (m.facteurHaut(), c.l) << c.taux;
            EXPECT_EQ (m.facteurBas(), c.m) << c.taux;
        }
    }

    Mesureur m;
    m.preparer (48000.0, 2);
    EXPECT_EQ (m.longueurBlocMomentane(), 19200);
    EXPECT_EQ (m.pasBlocMomentane(), 4800);
    EXPECT_EQ (m.longueurBlocCourt(), 144000);
    EXPECT_EQ (m.pasBlocCourt(), 48960);
    EXPECT_EQ (m.tailleFft(), 4096);
    m.preparer (192000.0, 1);
    EXPECT_EQ (m.tailleFft(), 16384);
    EXPECT_EQ (m.nombreCanaux(), 1);
    m.preparer (384001.0, 1); // cannot be resampled: measured at its own rate, the FFT stops at 32768
    EXPECT_EQ (m.tailleFft(), 32768);
    m.preparer (12000.0, 1);
    EXPECT_EQ (m.tailleFft(), 1024);
}

TEST (Mesureur, PonderationKCalculeeRejointLaTable)
{
    Mesureur table, calcul;
    table.preparer (48000.4, 2);  // within 0.5 Hz: the standard's table
    calcul.preparer (47999.0, 2); // computed at 47999 Hz
    for (int etage = 0; etage < 2; ++etage)
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR (calcul.coefficientsK (etage)[k], table.coefficientsK (etage)[k], 2e-4) << etage << " " << k;
    EXPECT_DOUBLE_EQ (table.coefficientsK (0)[0], 1.53512485958697);
    EXPECT_DOUBLE_EQ (table.coefficientsK (1)[4], 0.99007225036621);
}

TEST (Mesureur, LongueursBorneesAuxTauxAbsurdes)
{
    // 3 s at an absurd rate would not fit 32 bits; a rate of a few Hz would give an empty hop.
    EXPECT_EQ (Mesureur::longueurBloc (1.0e12 + 0.5, 3000.0), 2147483647);
    EXPECT_EQ (Mesureur::longueurBloc (std::numeric_limits<double>::infinity(), 3000.0), 2147483647);
    EXPECT_EQ (Mesureur::longueurBloc (48000.0, 3000.0), 144000);
    EXPECT_EQ (Mesureur::longueurBloc (1.0, 400.0), 1);
    EXPECT_EQ (Mesureur::pasBloc (1, 0.25), 1);
    EXPECT_EQ (Mesureur::pasBloc (144000, 0.33999999999999997), 48960);

    // A recording at 1 Hz is measured without dividing by a zero hop.
    Enregistrement e = sinus (2, 0.1, 1.0, -6.0, 200.0);
    const Bilan b = analyserEcoute (e.vue(), 1.0);
    EXPECT_NEAR (b.duree, 200.0, 1e-9);

    // A positive rate that rounds to 0 Hz is measured as it is, not "resampled" by 1/0.
    Mesureur m;
    m.preparer (0.25, 1);
    EXPECT_FALSE (m.reechantillonne());
    EXPECT_NEAR (analyserEcoute (e.vue(), 0.25).duree, 800.0, 1e-9);
}

TEST (Mesureur, SansCanalRienNEstLu)
{
    // Samples announced but no channel: nothing to read, the initial Bilan.
    const VueAudio sansCanal { nullptr, 0, 48000 };
    const Bilan b = analyserEcoute (sansCanal, 48000.0);
    EXPECT_FALSE (b.valide);
    EXPECT_EQ (b.duree, 0.0);
    EXPECT_TRUE (std::isinf (b.sonieIntegree));
    EXPECT_TRUE (std::isnan (b.plageSonie));
    EXPECT_FALSE (assezEntendu (sansCanal, 48000.0));

    const float* nuls[2] = { nullptr, nullptr };
    EXPECT_FALSE (analyserEcoute (VueAudio { nuls, 2, 48000 }, 48000.0).valide);

    Enregistrement e = sinus (1, 440.0, 48000.0, -6.0, 0.5);
    EXPECT_TRUE (assezEntendu (e.vue(), 48000.0));
    e.canaux[0].pop_back();
    EXPECT_FALSE (assezEntendu (e.vue(), 48000.0)); // (int) (48000 × 0.5) samples are needed
}

TEST (Mesureur, CreteInterpoleeCommeDefinie)
{
    struct Cas
    {
        double frequence, phase;
        int canaux;
    };
    for (const Cas c : { Cas { 997.0, 0.3, 1 }, Cas { 11025.0, 0.7, 1 }, Cas { 15000.0, 1.1, 2 }, Cas { 19000.0, 0.0, 2 } })
    {
        Enregistrement e = sinus (c.canaux, c.frequence, 48000.0, -3.0, 0.5, c.phase);
        if (c.canaux == 2)
            for (auto& v : e.canaux[1])
                v *= 1.2f; // the louder channel sets the peak
        const Bilan b = analyserEcoute (e.vue(), 48000.0);
        EXPECT_NEAR (b.creteVraie, creteDirecte (e.canaux), 1e-9) << c.frequence;
        EXPECT_NEAR (b.ecartCreteSonie, b.creteVraie - b.sonieIntegree, 1e-12);
    }

    // The first sample and the last two never count by their own magnitude.
    for (const size_t ou : { size_t { 0 }, size_t { 1 }, size_t { 2 }, size_t { 9997 }, size_t { 9998 }, size_t { 9999 } })
    {
        Enregistrement e (1, 10000);
        e.canaux[0][ou] = 1.0f;
        const double attendu = creteDirecte (e.canaux);
        const Bilan b = analyserEcoute (e.vue(), 48000.0);
        EXPECT_NEAR (b.creteVraie, attendu, 1e-9) << ou;
        if (ou == 0 || ou >= 9998)
            EXPECT_LT (b.creteVraie, -0.5) << ou; // only through the curve of a neighbouring segment
        else
            EXPECT_GE (b.creteVraie, 0.0) << ou;
    }
}

TEST (Mesureur, PartsDesBandes)
{
    // White noise: each bin carries the same power, so each band's share is its count of bins.
    Enregistrement bruit = bruitBlanc (1, 48000.0, 6.0, 0.5, 21);
    Bilan b = analyserEcoute (bruit.vue(), 48000.0);
    ASSERT_TRUE (b.spectreValide);
    ASSERT_TRUE (b.totalValide);
    int bins[6], total = 0;
    for (int k = 0; k < 6; ++k)
    {
        const int premier = std::max (1, static_cast<int> (std::floor (4096.0 * limitesBandes[k] / 48000.0 + 0.5)));
        const int dernier = static_cast<int> (std::floor (4096.0 * limitesBandes[k + 1] / 48000.0 + 0.5));
        bins[k] = dernier - premier + 1;
        total += bins[k];
    }
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (b.bandes[k], 10.0 * std::log10 (static_cast<double> (bins[k]) / total), k == 0 ? 0.8 : k == 1 ? 0.5 : 0.3) << k; // few bins in the low bands: more spread
    // 200–500 Hz and 2–5 kHz of the whole band up to 24 kHz.
    EXPECT_NEAR (b.partBasMedium, 10.0 * std::log10 (300.0 / 24000.0), 0.3);
    EXPECT_NEAR (b.partPresence, 10.0 * std::log10 (3000.0 / 24000.0), 0.3);

    // A 1 kHz sine: everything in 400–2000 Hz, the other bands at the floor.
    Enregistrement s = sinus (1, 1000.0, 48000.0, -6.0, 1.0);
    b = analyserEcoute (s.vue(), 48000.0);
    ASSERT_TRUE (b.spectreValide);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (b.bandes[k], k == 3 ? 0.0 : -40.0, 1e-3) << k;
    EXPECT_LT (b.partBasMedium, -60.0);

    // Shorter than one FFT frame: the spectral fields keep their initial values.
    Enregistrement court = sinus (1, 1000.0, 48000.0, -6.0, 4095.0 / 48000.0);
    b = analyserEcoute (court.vue(), 48000.0);
    EXPECT_FALSE (b.spectreValide);
    EXPECT_FALSE (b.totalValide);
    EXPECT_EQ (b.bandes[3], 0.0);
}

TEST (Mesureur, DrapeauxStereo)
{
    Enregistrement pareil = bruitRose (1, 48000.0, 1.0, 0.1, 2);
    pareil.canaux.push_back (pareil.canaux[0]);
    Bilan b = analyserEcoute (pareil.vue(), 48000.0);
    EXPECT_FALSE (b.stereoValide);
    EXPECT_TRUE (std::isinf (b.coteMilieu));
    EXPECT_NEAR (b.correlation, 1.0, 1e-12);
    EXPECT_TRUE (b.bandesStereoValide); // two channels and a valid spectrum
    for (const double c : b.coteMilieuBandes)
        EXPECT_EQ (c, -60.0);

    // One differing sample: the frames that hold it still see a side signal
    // (frames of a silent side are skipped, and must be the only ones skipped).
    Enregistrement clic = pareil;
    clic.canaux[1][30000] += 0.5f;
    b = analyserEcoute (clic.vue(), 48000.0);
    EXPECT_GT (b.coteMilieuBandes[5], -60.0);
    EXPECT_LT (b.coteMilieuBandes[5], -20.0);

    Enregistrement oppose = pareil;
    for (auto& v : oppose.canaux[1])
        v = -v;
    b = analyserEcoute (oppose.vue(), 48000.0);
    EXPECT_TRUE (b.stereoValide);
    EXPECT_GT (b.coteMilieu, 100.0);
    EXPECT_NEAR (b.correlation, -1.0, 1e-12);
    EXPECT_FALSE (b.spectreValide); // no mid at all
    EXPECT_TRUE (b.valide);         // the loudness is measured per channel

    Enregistrement independants = bruitRose (2, 48000.0, 1.0, 0.1, 3);
    b = analyserEcoute (independants.vue(), 48000.0);
    EXPECT_TRUE (b.stereoValide);
    EXPECT_NEAR (b.coteMilieu, 0.0, 0.5);
    EXPECT_NEAR (b.correlation, 0.0, 0.1);
    EXPECT_NEAR (b.coteMilieuGraves, 0.0, 1.5);

    Enregistrement mono = bruitRose (1, 48000.0, 1.0, 0.1, 4);
    b = analyserEcoute (mono.vue(), 48000.0);
    EXPECT_FALSE (b.stereoValide);
    EXPECT_TRUE (std::isinf (b.coteMilieu));
    EXPECT_EQ (b.correlation, 1.0);
    EXPECT_EQ (b.coteMilieuGraves, -40.0);
    EXPECT_FALSE (b.bandesStereoValide);
}

TEST (Mesureur, ReechantillonneMesureCommeA48k)
{
    // The same 1 kHz sine at 44.1 kHz and at 48 kHz reads the same after resampling.
    Enregistrement a = sinus (2, 1000.0, 44100.0, -20.0, 2.0);
    Enregistrement b = sinus (2, 1000.0, 48000.0, -20.0, 2.0);
    const Bilan ba = analyserEcoute (a.vue(), 44100.0);
    const Bilan bb = analyserEcoute (b.vue(), 48000.0);
    EXPECT_NEAR (ba.sonieIntegree, bb.sonieIntegree, 0.01);
    EXPECT_NEAR (ba.bandes[3], 0.0, 1e-3);
    // Resampled output is shorter by the 32 samples that never get their successors.
    EXPECT_NEAR (ba.duree, (88200.0 - 32.0) / 44100.0, 2.0 / 48000.0);
}
