/*
 * Checks DemiBande, a half-band stage that doubles the rate with interpoler and halves it with
 * decimer, keeping state per channel and sharing only coefficients. concevoir builds the taps from
 * a tap count and an attenuation using besselI0, and allouer follows it before any processing;
 * vider resets the history. A sample-by-sample Naive stage is the reference that the block code,
 * on its AVX or SSE2 path, must match bit for bit across any split of the stream. Other tests
 * check frequency response, DC gain, impulse layout, empty calls and round-trip delay.
 */
#include "demi_bande.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Builds stage k from the paired tap and attenuation tables, designing before allocating.
DemiBande etage(int k)
{
    DemiBande d;
    d.concevoir(tapsDemiBande[k], attenuationsDemiBande[k]);
    d.allouer();
    return d;
}

// The generator is seeded, so each call with the same seed gives the same noise.
std::vector<float> bruit(size_t n, unsigned graine)
{
    std::mt19937 g(graine);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = u(g);
    return v;
}

// Compares raw bytes, so even a last-bit difference or a different sign of zero fails.
bool memesBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The stage written sample by sample, straight from its definition with the
// doubled rings: the reference the block implementation must match bit for bit.
struct Naive
{
    int t;
    // Each ring is twice its logical length L, and each sample is written at both p and p + L, so
    // a window of L samples can be read at p + L - k without wrapping. montee and paires use L =
    // 2t + 2, and impaires uses t + 2.
    std::vector<float> c, montee, paires, impaires;
    int pm = 0, pp = 0, pi = 0;

    explicit Naive(const DemiBande& d)
        : t(d.taps), c(d.coefficients), montee(4 * t + 4), paires(4 * t + 4), impaires(2 * t + 4)
    {
    }
    static void ecrire(std::vector<float>& r, int L, int& p, float x)
    {
        r[p] = x;
        r[p + L] = x;
        p = p + 1 == L ? 0 : p + 1;
    }
    // Each input gives two outputs. The even one is the symmetric filter over the 2t + 2 newest
    // inputs, with c[j] pairing ages j and 2t + 1 - j. The odd one is the input from t samples
    // back. The fixed summation order matters, because float sums taken in another order need not
    // give the same bits.
    void interpoler(const float* x, float* y, int n)
    {
        const int L = 2 * t + 2;
        for (int i = 0; i < n; ++i)
        {
            // p is taken before writing, so a(0) reads the sample just written at p + L, and a(k)
            // reads the one k steps older.
            const int p = pm;
            ecrire(montee, L, pm, x[i]);
            auto a = [&](int k) { return montee[p + L - k]; };
            float s = c[0] * (a(0) + a(2 * t + 1));
            for (int j = 1; j <= t; ++j)
                s = s + c[j] * (a(j) + a(2 * t + 1 - j));
            y[2 * i] = s;
            y[2 * i + 1] = a(t);
        }
    }
    // Even inputs feed the same symmetric filter, and odd inputs go only through a delay ring; the
    // output averages the two.
    void decimer(const float* x, float* y, int n)
    {
        const int L = 2 * t + 2;
        const int Li = t + 2;
        for (int i = 0; i < n; ++i)
        {
            const int p = pp;
            ecrire(paires, L, pp, x[2 * i]);
            auto e = [&](int k) { return paires[p + L - k]; };
            float s = c[0] * (e(0) + e(2 * t + 1));
            for (int j = 1; j <= t; ++j)
                s = s + c[j] * (e(j) + e(2 * t + 1 - j));
            // Newest odd (written last time) is at pi - 1 + Li; t writes before it:
            const float o = impaires[pi - 1 + Li - t];
            y[i] = 0.5f * (s + o);
            // The current odd sample is stored after the read, so it contributes only to later
            // outputs.
            ecrire(impaires, Li, pi, x[2 * i + 1]);
        }
    }
};
}  // namespace

// Uses a relative tolerance of 1e-14 against std::cyl_bessel_i from the C++17 special functions.
TEST(DemiBande, BesselI0SuitLaSerieDeReference)
{
    for (double x : {0.0, 0.5, 1.0, 3.0, 10.0, 12.9, 15.0})
        EXPECT_NEAR(besselI0(x), std::cyl_bessel_i(0.0, x), 1e-14 * std::cyl_bessel_i(0.0, x)) << x;
}

TEST(DemiBande, ConceptionDuPremierEtage)
{
    DemiBande d;
    d.concevoir(44, 125.0);
    EXPECT_EQ(d.taps, 44);
    ASSERT_EQ(d.coefficients.size(), 45u);
    // Each stored coefficient multiplies two samples: they sum to 0.5 so DC gain is 1.
    double somme = 0.0;
    for (float c : d.coefficients)
        somme += c;
    EXPECT_NEAR(somme, 0.5, 1e-6);
    // Alternating signs from the innermost tap outwards (sinc lobes), largest inside.
    EXPECT_GT(d.coefficients[44], 0.6f);
    EXPECT_LT(d.coefficients[43], 0.0f);
    // Redesigning replaces, never appends.
    d.concevoir(5, 145.0);
    EXPECT_EQ(d.coefficients.size(), 6u);
}

TEST(DemiBande, AttenuationEnBandeCoupeeDeChaqueEtage)
{
    // The full prototype from the stored (float) coefficients; the Kaiser
    // transition width sets where the stop band starts.
    for (int k = 0; k < 4; ++k)
    {
        DemiBande d;
        d.concevoir(tapsDemiBande[k], attenuationsDemiBande[k]);
        const int t = d.taps;
        // The full prototype has 4t + 3 taps. For t = 44 and A = 125, N = 179 and the width is
        // 117.05 / 2556.08, about 0.0458, so the stop band is checked from about 0.273.
        const int N = 4 * t + 3;
        const double A = attenuationsDemiBande[k];
        const double largeur = (A - 7.95) / (14.36 * (N - 1));  // cycles per sample
        auto reponse = [&](double f) {
            double re = 0.5, im = 0.0;  // centre tap at d = 0
            for (int j = 0; j <= t; ++j)
            {
                const int dist = 2 * (t - j) + 1;  // |d| of coefficient j
                // Each stored coefficient is halved and counted twice for its mirror tap, so at f
                // = 0 the response is 0.5 plus the coefficient sum, which is 1.
                const double h = 0.5 * d.coefficients[j];
                re += 2.0 * h * std::cos(2.0 * M_PI * f * dist);
            }
            return std::hypot(re, im);
        };
        double pireCoupe = 0.0, pirePassante = 0.0;
        for (double f = 0.25 + 0.5 * largeur; f <= 0.5; f += 1e-4)
            pireCoupe = std::max(pireCoupe, reponse(f));
        for (double f = 0.0; f <= 0.25 - 0.5 * largeur; f += 1e-4)
            pirePassante = std::max(pirePassante, std::fabs(reponse(f) - 1.0));
        // Float coefficients cost a few dB at the deepest stages.
        EXPECT_LT(20.0 * std::log10(pireCoupe), -(std::min(A, 130.0) - 6.0)) << "etage " << k;
        EXPECT_LT(pirePassante, 1e-5) << "etage " << k;
    }
}

// With an impulse at x[0], odd output 2t + 1 carries the delayed input exactly, even outputs 2j
// and 4t + 2 - 2j carry mirrored copies of c[j], and nothing nonzero follows 4t + 2.
TEST(DemiBande, ReponseImpulsionnelleDeLInterpolateur)
{
    for (int k = 0; k < 4; ++k)
    {
        DemiBande d = etage(k);
        const int t = d.taps;
        std::vector<float> x(2 * t + 4, 0.0f), y(2 * x.size());
        x[0] = 1.0f;
        d.interpoler(0, x.data(), y.data(), static_cast<int>(x.size()));
        EXPECT_EQ(y[2 * t + 1], 1.0f);
        for (int j = 0; j <= t; ++j)
        {
            EXPECT_EQ(y[2 * j], d.coefficients[j]);
            EXPECT_EQ(y[4 * t + 2 - 2 * j], d.coefficients[j]);
        }
        for (size_t i = 1; i < y.size(); i += 2)
        {
            if (static_cast<int>(i) != 2 * t + 1)
            {
                EXPECT_EQ(y[i], 0.0f) << i;
            }
        }
        for (size_t i = 4 * t + 4; i < y.size(); ++i)
            EXPECT_EQ(y[i], 0.0f) << i;
    }
}

TEST(DemiBande, GainContinuUnitaireDansLesDeuxSens)
{
    for (int k = 0; k < 4; ++k)
    {
        DemiBande d = etage(k);
        const int t = d.taps;
        // A constant 1 is fed on channel 1, and outputs are checked once the history is full: from
        // 4t + 2 at the high rate and from 2t + 2 at the low rate.
        const int n = 8 * t + 40;
        std::vector<float> un(2 * n, 1.0f), haut(2 * n), bas(n);
        d.interpoler(1, un.data(), haut.data(), n);
        for (int i = 4 * t + 2; i < 2 * n; ++i)
            EXPECT_NEAR(haut[i], 1.0f, 2e-6f) << "etage " << k << " i " << i;
        d.decimer(1, un.data(), bas.data(), n);
        for (int i = 2 * t + 2; i < n; ++i)
            EXPECT_NEAR(bas[i], 1.0f, 2e-6f) << "etage " << k << " i " << i;
        // First output: only the newest even sample meets the outermost tap, and
        // the centre (odd) term is still zero.
        EXPECT_EQ(bas[0], 0.5f * d.coefficients[0]);
    }
}

TEST(DemiBande, IdentiqueALaFormeEchantillonParEchantillon)
{
    // Lengths around every vector width and the internal pass length, through
    // the AVX path (when the processor has it) and the SSE2 path.
    const bool avx = demiBandeLargeurAvx(true);
    for (int largeur = avx ? 0 : 1; largeur < 2; ++largeur)
    {
    demiBandeLargeurAvx(largeur == 0);
    for (int k = 0; k < 4; ++k)
        for (int n : {1, 3, 4, 5, 15, 16, 17, 33, 255, 256, 257, 600})
        {
            DemiBande d = etage(k);
            Naive r(d);
            const std::vector<float> x = bruit(2 * n, 7 + n);
            std::vector<float> y(2 * n), yr(2 * n), z(n), zr(n);
            for (int passe = 0; passe < 3; ++passe)  // history carried across calls
            {
                d.interpoler(0, x.data(), y.data(), n);
                r.interpoler(x.data(), yr.data(), n);
                ASSERT_TRUE(memesBits(y, yr)) << "etage " << k << " n " << n;
                d.decimer(0, x.data(), z.data(), n);
                r.decimer(x.data(), zr.data(), n);
                ASSERT_TRUE(memesBits(z, zr)) << "etage " << k << " n " << n;
            }
        }
    }
    demiBandeLargeurAvx(true);
}

TEST(DemiBande, DecoupageQuelconqueMemesBits)
{
    const int total = 3000;
    const std::vector<float> x = bruit(2 * total, 11);
    for (int k = 0; k < 4; ++k)
    {
        DemiBande entier = etage(k);
        std::vector<float> y1(2 * total), z1(total);
        entier.interpoler(0, x.data(), y1.data(), total);
        entier.decimer(0, x.data(), z1.data(), total);

        DemiBande morceaux = etage(k);
        std::vector<float> y2(2 * total), z2(total);
        std::mt19937 g(k);
        std::uniform_int_distribution<int> taille(0, 300);
        int fait = 0;
        while (fait < total)
        {
            // Chunk sizes run from 0 to 300, with a one-in-four chance of a single sample, so
            // zero-length calls are part of the mix.
            int m = std::min(total - fait, (g() % 4 == 0) ? 1 : taille(g));
            morceaux.interpoler(0, x.data() + fait, y2.data() + 2 * fait, m);
            // decimer consumes twice as many inputs, so its input offset is 2 * fait.
            morceaux.decimer(0, x.data() + 2 * fait, z2.data() + fait, m);
            fait += m;
        }
        EXPECT_TRUE(memesBits(y1, y2)) << "etage " << k;
        EXPECT_TRUE(memesBits(z1, z2)) << "etage " << k;
    }
}

// Calls on channel 0, interleaved every 50 samples, must leave channel 1's output identical to a
// stage that only ever ran channel 1.
TEST(DemiBande, LesCanauxNePartagentQueLesCoefficients)
{
    const int n = 500;
    const std::vector<float> a = bruit(2 * n, 1), b = bruit(2 * n, 2);
    DemiBande seul = etage(0);
    std::vector<float> ya(2 * n), za(n);
    seul.interpoler(1, a.data(), ya.data(), n);
    seul.decimer(1, a.data(), za.data(), n);

    DemiBande deux = etage(0);
    std::vector<float> yb(2 * n), zb(n), poubelle(2 * n);
    for (int i = 0; i < n; i += 50)
    {
        deux.interpoler(0, b.data() + i, poubelle.data(), 50);
        deux.interpoler(1, a.data() + i, yb.data() + 2 * i, 50);
        deux.decimer(0, b.data() + 2 * i, poubelle.data(), 50);
        deux.decimer(1, a.data() + 2 * i, zb.data() + i, 50);
    }
    EXPECT_TRUE(memesBits(ya, yb));
    EXPECT_TRUE(memesBits(za, zb));
}

TEST(DemiBande, ViderRendLEtatNeuf)
{
    const int n = 200;
    const std::vector<float> x = bruit(2 * n, 5);
    DemiBande neuf = etage(1);
    std::vector<float> y1(2 * n), z1(n);
    neuf.interpoler(0, x.data(), y1.data(), n);
    neuf.decimer(0, x.data(), z1.data(), n);

    DemiBande use = etage(1);
    std::vector<float> y2(2 * n), z2(n);
    const std::vector<float> autre = bruit(2 * n, 6);
    // Uneven lengths of 37 and 41 on both channels leave each ring position part-way round before
    // vider.
    for (int c = 0; c < 2; ++c)
    {
        use.interpoler(c, autre.data(), y2.data(), 37);
        use.decimer(c, autre.data(), z2.data(), 41);
    }
    const size_t taille = use.etats[0].montee.size();
    use.vider();
    // vider clears the history in place, and the ring keeps its size.
    EXPECT_EQ(use.etats[0].montee.size(), taille);
    use.interpoler(0, x.data(), y2.data(), n);
    use.decimer(0, x.data(), z2.data(), n);
    EXPECT_TRUE(memesBits(y1, y2));
    EXPECT_TRUE(memesBits(z1, z2));
}

// Zero and negative lengths write no output and move no ring position.
TEST(DemiBande, LongueurNulleOuNegativeNeToucheARien)
{
    DemiBande d = etage(2);
    float x[4] = {1, 2, 3, 4}, y[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    d.interpoler(0, x, y, 0);
    d.decimer(0, x, y, -3);
    for (float v : y)
        EXPECT_EQ(v, 9.0f);
    EXPECT_EQ(d.etats[0].positionMontee, 0);
    EXPECT_EQ(d.etats[0].positionPaires, 0);
    EXPECT_EQ(d.etats[0].positionImpaires, 0);
}

TEST(DemiBande, AllerRetourRetardeDe2tPlus1AuRythmeBas)
{
    // A slow sine through up then down comes back delayed by 2t + 1 low-rate samples.
    for (int k = 0; k < 4; ++k)
    {
        DemiBande d = etage(k);
        const int t = d.taps;
        // The check starts at sample 200, which leaves out the start-up from silence.
        const int n = 1024;
        std::vector<float> x(n), haut(2 * n), y(n);
        for (int i = 0; i < n; ++i)
            x[i] = static_cast<float>(std::sin(0.05 * i));
        d.interpoler(0, x.data(), haut.data(), n);
        d.decimer(0, haut.data(), y.data(), n);
        for (int i = 200; i < n; ++i)
            EXPECT_NEAR(y[i], x[i - (2 * t + 1)], 1e-5f) << "etage " << k << " i " << i;
    }
}
