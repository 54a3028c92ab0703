// The display's numbers against computations of the test's own: meters from
// the samples played, spectrum columns from a radix-2 FFT of the same 4096
// ring samples, harmonics and THD from a direct DFT of the curve; the fall and
// hold rules; the ring index's wrap and the late editor's first reading.

#include "outils_editeur.h"

#include <courbes.h>

#include <algorithm>
#include <complex>
#include <iterator>

namespace {

constexpr double pi = juce::MathConstants<double>::pi;
using Anneau = std::array<std::atomic<float>, VelmoraProcessor::tailleAnneau>;

// Iterative radix-2 FFT in double precision.
void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t longueur = 2; longueur <= n; longueur <<= 1)
    {
        const double angle = -2.0 * pi / (double) longueur;
        for (size_t i = 0; i < n; i += longueur)
            for (size_t k = 0; k < longueur / 2; ++k)
            {
                const std::complex<double> w (std::cos (angle * (double) k), std::sin (angle * (double) k));
                const auto u = a[i + k], v = a[i + k + longueur / 2] * w;
                a[i + k] = u + v;
                a[i + k + longueur / 2] = u - v;
            }
    }
}

// Magnitudes of the Hann-windowed 4096 samples before the index, oldest first.
std::vector<double> magnitudes (const Anneau& anneau, int32_t index)
{
    std::vector<std::complex<double>> a (4096);
    for (int j = 0; j < 4096; ++j)
    {
        const int64_t position = (int64_t) index + j - 4096;
        const auto slot = (size_t) (((position % 8192) + 8192) % 8192);
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * j / 4095.0);
        a[(size_t) j] = (double) anneau[slot].load() * w;
    }
    fft (a);
    std::vector<double> m (4096);
    for (size_t k = 0; k < 4096; ++k)
        m[k] = std::abs (a[k]);
    return m;
}

// The columns of a panel of width w at rate r from fresh (-100) columns.
std::vector<double> colonnesAttendues (const std::vector<double>& X, int n, double w, double r)
{
    std::vector<double> brut ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t0 = std::clamp (i / w, 0.0, 1.0), t1 = std::clamp ((i + 1) / w, 0.0, 1.0);
        const double f0 = 30.0 * std::pow (666.6667, t0), f1 = 30.0 * std::pow (666.6667, t1);
        const double b0 = f0 * 4096.0 / r, b1 = f1 * 4096.0 / r;
        double m = 0.0;
        if (b1 - b0 < 1.0)
        {
            const double b = std::clamp (std::sqrt (f0 * f1) * 4096.0 / r, 1.0, 2046.0);
            const int k = (int) b;
            const double phi = b - k;
            m = std::sqrt ((1.0 - phi) * X[(size_t) k] * X[(size_t) k] + phi * X[(size_t) k + 1] * X[(size_t) k + 1]);
        }
        else
            for (int k = std::clamp ((int) std::floor (b0), 1, 2047); k <= std::clamp ((int) std::ceil (b1), 1, 2047); ++k)
                m = std::max (m, X[(size_t) k]);
        brut[(size_t) i] = std::max (20.0 * std::log10 (m / 1024.0 + 1e-9), -100.0);
    }
    std::vector<double> c ((size_t) n);
    for (int i = 0; i < n; ++i)
        c[(size_t) i] = std::max (-101.2, 0.25 * brut[(size_t) std::max (i - 1, 0)] + 0.5 * brut[(size_t) i]
                                              + 0.25 * brut[(size_t) std::min (i + 1, n - 1)]);
    return c;
}

// Float transform against double: exact where the level is well above the
// transform's rounding, looser towards the -100 dB floor.
::testing::AssertionResult memesColonnes (const std::vector<float>& lu, const std::vector<double>& attendu)
{
    if (lu.size() != attendu.size())
        return ::testing::AssertionFailure() << lu.size() << " columns, expected " << attendu.size();
    for (size_t i = 0; i < lu.size(); ++i)
    {
        const double tolerance = attendu[i] > -70.0 ? 0.02 : (attendu[i] > -90.0 ? 0.3 : 2.0);
        if (std::abs (lu[i] - attendu[i]) > tolerance)
            return ::testing::AssertionFailure() << "column " << i << ": " << lu[i] << " dB, expected " << attendu[i];
    }
    return ::testing::AssertionSuccess();
}

// The column whose band holds frequency f on the display's axis.
int colonneDe (double f, double largeur)
{
    return (int) std::floor (largeur * std::log (f / 30.0) / std::log (666.6667));
}

} // namespace

class EssaiEcran : public EssaiEditeur
{
protected:
    VelmoraEditor::Ecran& ecran() { return *editeur->ecran; }

    void sinus (double secondes, float amplitude, double hz)
    {
        jouerSignal (secondes, [&] (int64_t n) {
            return amplitude * (float) std::sin (2.0 * pi * hz * (double) n / frequence);
        });
    }
};

TEST_F (EssaiEcran, DispositionEtColonnes)
{
    ouvrir();
    auto& e = ecran();
    EXPECT_EQ (e.zoneCourbe, juce::Rectangle<float> (16, 34, 180, 180));
    EXPECT_EQ (e.zoneHarmoniques, juce::Rectangle<float> (230, 34, 196, 180));
    EXPECT_EQ (e.zoneSpectre, juce::Rectangle<float> (476, 34, 362, 180));
    EXPECT_EQ (e.zoneVolume, juce::Rectangle<float> (872, 34, 100, 180));
    EXPECT_EQ (e.colonnesEntree.size(), 362u);
    EXPECT_EQ (e.colonnesSortie.size(), 362u);
    EXPECT_EQ (e.colonnesAjout.size(), 362u);
    EXPECT_FALSE (e.getTooltip().isEmpty());

    // Too narrow for a spectrum: one column, and a refresh still works.
    e.setSize (300, 240);
    EXPECT_EQ (e.colonnesEntree.size(), 1u);
    sinus (0.1, 0.5f, 440.0);
    e.rafraichir();
    EXPECT_GE (e.colonnesEntree[0], -100.0f);
    e.setSize (988, 240);
    EXPECT_EQ (e.colonnesEntree.size(), 362u);
}

TEST_F (EssaiEcran, MetresContreLesEchantillonsJoues)
{
    regler ("mix", 0.0f);
    ouvrir();
    auto& e = ecran();
    e.rafraichir();

    // A full-scale 1 kHz sine: RMS (+3.01 dB) and peak read about 0 dB; at Mix 0
    // OUT = IN (measured once the engine's latency has passed).
    sinus (0.1, 1.0f, 1000.0);
    for (int i = 0; i < 40; ++i)
        e.majNiveaux(); // lets the first peak's hold run out
    double carres = 0.0;
    int64_t n = 0;
    jouerSignal (0.1, [&] (int64_t i) {
        const float x = (float) std::sin (2.0 * pi * 1000.0 * (double) i / frequence);
        carres += (double) x * x;
        ++n;
        return x;
    });
    e.majNiveaux();
    EXPECT_NEAR (e.rmsEntreeDb, 10.0 * std::log10 (carres / (double) n) + 3.01, 1e-3);
    EXPECT_NEAR (e.rmsEntreeDb, 0.0, 0.01);
    EXPECT_NEAR (e.creteEntreeDb, 0.0, 0.01);
    EXPECT_NEAR (e.rmsSortieDb, e.rmsEntreeDb, 0.01) << "Mix 0: the output is the input";
    EXPECT_NEAR (e.creteSortieDb, e.creteEntreeDb, 0.01);
    EXPECT_FLOAT_EQ (e.niveauEntree, 1.0f);
    EXPECT_EQ (processeur->nombreEcran.load(), 0) << "the accumulators are emptied";

    const float plein = e.rmsEntreeDb;
    sinus (0.1, 0.1f, 1000.0);
    e.majNiveaux();
    EXPECT_NEAR (e.rmsEntreeDb, plein - 0.8f, 1e-4) << "a lower level: falls 0.8 dB";

    // No new samples: falls 0.8 dB per refresh to -70; the peak holds 30 refreshes.
    const float rms0 = e.rmsEntreeDb, crete0 = e.creteEntreeDb;
    float niveau = e.niveauEntree;
    for (int k = 1; k <= 200; ++k)
    {
        e.majNiveaux();
        ASSERT_NEAR (e.rmsEntreeDb, std::max (rms0 - 0.8 * k, -70.0), 1e-3) << "refresh " << k;
        if (k <= 29)
        {
            ASSERT_EQ (e.creteEntreeDb, crete0) << "held, refresh " << k;
        }
        else
        {
            ASSERT_EQ (e.creteEntreeDb, -70.0f) << "dropped, refresh " << k;
        }
        niveau = 0.93f * niveau;
        if (niveau < 1e-5f)
            niveau = 0.0f;
        ASSERT_FLOAT_EQ (e.niveauEntree, niveau);
    }
    EXPECT_EQ (e.niveauEntree, 0.0f);
    EXPECT_FALSE (e.majNiveaux()) << "settled";
}

TEST_F (EssaiEcran, CreteTenueTrenteRafraichissements)
{
    ouvrir();
    auto& e = ecran();
    e.rafraichir();
    jouerSignal (0.02, [] (int64_t i) { return i == 100 ? 0.5f : 0.0f; });
    e.majNiveaux();
    const float crete = e.creteEntreeDb;
    EXPECT_NEAR (crete, -6.0206, 1e-3);
    for (int k = 1; k <= 30; ++k)
    {
        jouerSignal (0.01, [] (int64_t) { return 0.0f; }); // silence still arrives
        e.majNiveaux();
        ASSERT_EQ (e.creteEntreeDb, crete) << "held through lower refresh " << k;
    }
    e.majNiveaux();
    EXPECT_EQ (e.creteEntreeDb, -70.0f) << "replaced on the 31st";
    EXPECT_EQ (e.maintienCreteEntree, 0);

    // A peak of 0 or a NaN-free silence reads -70; a new peak is taken at once.
    jouerSignal (0.02, [] (int64_t i) { return i % 480 == 0 ? 1.0f : 0.0f; });
    e.majNiveaux();
    EXPECT_NEAR (e.creteEntreeDb, 0.0f, 1e-4);
}

// The sample count wraps after about 12 hours at 48 kHz while no editor reads
// it: an editor opened then must not turn the stale sums into a level.
TEST_F (EssaiEcran, EditeurOuvertTardSansNiveauAbsurde)
{
    sinus (0.2, 0.5f, 220.0);
    processeur->carresEntree = 0.125 * 2.1e9; // 12 hours of a -6 dBFS sine
    processeur->carresSortie = 0.125 * 2.1e9;
    processeur->nombreEcran = 1000;           // the count, wrapped
    processeur->creteEntreeEcran = 0.5f;

    ouvrir();
    auto& e = ecran();
    e.rafraichir();
    EXPECT_LE (e.rmsEntreeDb, -69.9f) << "the first reading only empties the feed";
    EXPECT_LE (e.rmsSortieDb, -69.9f);
    EXPECT_EQ (processeur->nombreEcran.load(), 0);
    EXPECT_EQ (processeur->carresEntree.load(), 0.0);

    sinus (0.1, 0.5f, 220.0);
    e.rafraichir();
    EXPECT_NEAR (e.rmsEntreeDb, -6.02, 0.05) << "from the second reading on, the true level";
    EXPECT_NEAR (e.creteEntreeDb, -6.02, 0.05);
}

// Columns against the test's own FFT of the same ring samples, with the index
// right after the start (the 4096 slots reach back across slot 0), just after
// the counter's wrap at 2^30, and in ordinary running.
TEST_F (EssaiEcran, SpectresContreNotreFFT)
{
    struct Cas { const char* nom; int32_t indexDepart; double secondes; float amplitude; };
    const Cas table[] = {
        { "one block after the start", 0, 512.0 / 48000.0, 0.5f },
        { "just after the counter's wrap", 0x3FFFFFFF - 6000, 8192.0 / 48000.0, 0.5f },
        { "ordinary running", 0, 1.0, 0.25f },
    };
    regler ("style", 1.0f);
    regler ("drive", 60.0f);
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.nom);
        processeur->indexAnneau = c.indexDepart;
        ouvrir();
        auto& e = ecran();
        uint32_t graine = 7;
        jouerSignal (c.secondes, [&] (int64_t i) {
            graine = graine * 1664525u + 1013904223u;
            return c.amplitude * (float) std::sin (2.0 * pi * 1000.0 * (double) i / frequence)
                   + 0.02f * (float) ((int32_t) graine) / 2147483648.0f;
        });
        const int32_t index = processeur->indexAnneau.load();
        ASSERT_TRUE (e.rafraichir());
        EXPECT_EQ (e.dernierIndex, index);
        if (c.indexDepart != 0)
        {
            EXPECT_LT (index, 4096) << "the index has wrapped";
        }

        const int n = (int) e.colonnesEntree.size();
        EXPECT_TRUE (memesColonnes (e.colonnesEntree, colonnesAttendues (magnitudes (processeur->anneauSec, index), n, 362.0, 48000.0)));
        EXPECT_TRUE (memesColonnes (e.colonnesSortie, colonnesAttendues (magnitudes (processeur->anneauSortie, index), n, 362.0, 48000.0)));
        EXPECT_TRUE (memesColonnes (e.colonnesAjout, colonnesAttendues (magnitudes (processeur->anneauAjout, index), n, 362.0, 48000.0)));
        editeur.reset();
    }
}

TEST_F (EssaiEcran, SinusCentreSurUneCase)
{
    // Bin 43 of 4096 at 48 kHz: 503.9 Hz, at -6 dBFS; played across the counter's wrap.
    const double hz = 43.0 * frequence / 4096.0;
    processeur->indexAnneau = 0x3FFFFFFF - 6000;
    ouvrir();
    auto& e = ecran();
    sinus (9000.0 / frequence, 0.5f, hz);
    ASSERT_LT (processeur->indexAnneau.load(), 4096);
    e.rafraichir();

    const int pic = colonneDe (hz, 362.0);
    float plusHaut = -100.0f;
    for (int i = pic - 3; i <= pic + 3; ++i)
        plusHaut = std::max (plusHaut, e.colonnesEntree[(size_t) i]);
    // Columns narrower than a bin mix the two bins around them, and the 1-2-1
    // smoothing spreads a lone tone over three columns: near, not at, its level.
    EXPECT_NEAR (plusHaut, -6.02f, 3.0f) << "peaks near its level";
    const auto attendu = colonnesAttendues (magnitudes (processeur->anneauSec, processeur->indexAnneau.load()), 362, 362.0, 48000.0);
    EXPECT_NEAR (plusHaut, *std::max_element (attendu.begin(), attendu.end()), 0.02);
    EXPECT_LT (e.colonnesEntree[(size_t) colonneDe (2.0 * hz, 362.0)], -80.0f) << "one octave up, far below";
    EXPECT_LT (e.colonnesEntree[(size_t) colonneDe (hz / 2.0, 362.0)], -80.0f) << "one octave down, far below";
}

TEST_F (EssaiEcran, SpectreImmobilePuisChute)
{
    ouvrir();
    auto& e = ecran();
    sinus (0.2, 0.5f, 1000.0);
    ASSERT_TRUE (e.rafraichir());
    const auto avant = e.colonnesSortie;
    const auto avantEntree = e.colonnesEntree;

    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_FALSE (e.majSpectre()) << "still refresh " << k;
        EXPECT_EQ (e.colonnesSortie, avant);
    }
    e.colonnesEntree[0] = -99.5f;
    EXPECT_TRUE (e.majSpectre()) << "the fourth still refresh falls";
    EXPECT_EQ (e.colonnesEntree[0], -100.0f);
    for (size_t i = 0; i < avant.size(); ++i)
    {
        ASSERT_EQ (e.colonnesSortie[i], std::max (avant[i] - 1.2f, -100.0f)) << i;
        if (i > 0)
        {
            ASSERT_EQ (e.colonnesEntree[i], std::max (avantEntree[i] - 1.2f, -100.0f)) << i;
        }
    }

    // Falling goes on to the floor; then nothing changes any more.
    int chutes = 0;
    while (e.majSpectre())
        ++chutes;
    EXPECT_GT (chutes, 30);
    for (float v : e.colonnesSortie)
        ASSERT_EQ (v, -100.0f);

    // New audio: computed again at once.
    sinus (0.05, 0.5f, 1000.0);
    EXPECT_TRUE (e.majSpectre());
    EXPECT_EQ (e.ticksImmobiles, 0);
}

TEST_F (EssaiEcran, RafraichirNeSignaleQueCeQuiChange)
{
    ouvrir();
    auto& e = ecran();
    EXPECT_TRUE (e.rafraichir()) << "the first refresh computes the spectra";
    int vrais = 0;
    for (int i = 0; i < 10; ++i)
        vrais += e.rafraichir() ? 1 : 0;
    EXPECT_EQ (vrais, 0) << "silence has settled";

    // Mix and Output do not shape the curve, but are a change all the same.
    regler ("mix", 50.0f);
    EXPECT_TRUE (e.rafraichir());
    EXPECT_EQ (e.derniersReglages.mix, 50.0f);
    EXPECT_FALSE (e.rafraichir());
    regler ("drive", 33.34f);
    EXPECT_TRUE (e.rafraichir());
    EXPECT_FLOAT_EQ (e.derniersReglages.drive, 33.3f) << "rounded to a tenth as the processor does";
}

// harmoniquesDb and thd against a direct DFT of the curve at 512 points.
TEST_F (EssaiEcran, HarmoniquesContreNotreDFT)
{
    struct Cas { int style; float drive, caractere, niveau; };
    const Cas table[] = {
        { 0, 25.0f, 0.0f, 0.0f },  { 0, 80.0f, -100.0f, 0.7f }, { 1, 60.0f, 50.0f, 0.25f }, { 2, 80.0f, -30.0f, 0.8f },
        { 3, 40.0f, 0.0f, 0.002f }, { 4, 100.0f, 100.0f, 1.0f }, { 5, 70.0f, 0.0f, 0.5f },  { 5, 100.0f, -60.0f, 0.9f },
    };
    ouvrir();
    auto& e = ecran();
    for (const auto& c : table)
    {
        SCOPED_TRACE (testing::Message() << "style " << c.style << ", drive " << c.drive << ", character " << c.caractere
                                         << ", level " << c.niveau);
        regler ("style", (float) c.style);
        regler ("drive", c.drive);
        regler ("caractere", c.caractere);
        e.rafraichir();
        e.niveauEntree = c.niveau;
        e.calculerHarmoniques();

        const double a = c.niveau > 0.003f ? c.niveau : 0.5;
        EXPECT_FLOAT_EQ (e.amplitudeAnalyse, (float) a);
        const auto rc = reglagesStyle (c.style, c.drive, c.caractere, 768000.0);
        std::vector<double> y (512);
        for (int j = 0; j < 512; ++j)
            y[(size_t) j] = rc.valeur (a * std::sin ((j + 0.5) * 2.0 * pi / 512.0));
        double A[11] = {};
        for (int h = 1; h <= 10; ++h)
        {
            std::complex<double> s;
            for (int j = 0; j < 512; ++j)
                s += y[(size_t) j] * std::polar (1.0, -h * 2.0 * pi * (j + 0.5) / 512.0);
            A[h] = 2.0 * std::abs (s) / 512.0;
        }
        double somme = 0.0;
        for (int h = 2; h <= 10; ++h)
        {
            const double db = std::max (20.0 * std::log10 (A[h] / A[1] + 1e-12), -100.0);
            EXPECT_NEAR (e.harmoniquesDb[h], db, db > -90.0 ? 0.001 : 0.5) << "harmonic " << h;
            somme += A[h] * A[h];
        }
        const double thd = 100.0 * std::sqrt (somme) / A[1];
        EXPECT_NEAR (e.thd, thd, 1e-4 * thd + 1e-6);
    }
}

TEST_F (EssaiEcran, HarmoniquesDesLaPremierePeinture)
{
    // The window paints as soon as it opens, before its first refresh: the
    // harmonics panel must already show the current curve's harmonics (it
    // showed every bar at 0 dB and THD 0,0 % until the first timer tick).
    ouvrir();
    auto& e = ecran();
    float vus[VelmoraEditor::Ecran::nombreHarmoniques] = {};
    std::copy (std::begin (e.harmoniquesDb), std::end (e.harmoniquesDb), std::begin (vus));
    const float thdVu = e.thd;

    e.calculerHarmoniques();
    EXPECT_GT (thdVu, 0.0f);
    EXPECT_EQ (thdVu, e.thd);
    for (int h = 2; h < VelmoraEditor::Ecran::nombreHarmoniques; ++h)
        EXPECT_EQ (vus[h], e.harmoniquesDb[h]) << "harmonic " << h;
    EXPECT_LT (vus[2], -20.0f);
}

TEST_F (EssaiEcran, HarmoniquesCasLimites)
{
    ouvrir();
    auto& e = ecran();

    // Bit at Drive 0: 24 bits, nothing added.
    regler ("style", 5.0f);
    regler ("drive", 0.0f);
    e.rafraichir();
    for (int h = 2; h <= 10; ++h)
        EXPECT_EQ (e.harmoniquesDb[h], -100.0f) << h;
    EXPECT_LT (e.thd, 1e-3f);

    // Warm: even harmonics from its bias at Character 0, none without bias.
    regler ("style", 0.0f);
    regler ("drive", 50.0f);
    regler ("caractere", 0.0f);
    e.rafraichir();
    EXPECT_GT (e.harmoniquesDb[2], -60.0f);
    EXPECT_GT (e.harmoniquesDb[4], -100.0f);
    regler ("caractere", -100.0f);
    e.rafraichir();
    for (int h : { 2, 4, 6, 8, 10 })
        EXPECT_EQ (e.harmoniquesDb[h], -100.0f) << h;
    EXPECT_GT (e.harmoniquesDb[3], -60.0f);
}
