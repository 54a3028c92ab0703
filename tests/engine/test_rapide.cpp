/*
 * Tests the fast float functions in rapide.h (tanh, square root, expm1, ecartTanh and log10)
 * against double-precision references from <cmath>. Accuracy tests sweep dense grids and record
 * the worst error in ulps and where it occurred. Special-value tests cover zeros, infinities, NaN
 * and denormals. Bit-exactness tests require the block, four-lane and eight-lane forms to give
 * exactly the scalar form's bits, including for in-place calls.
 */
#include "rapide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Distance in units in the last place between two finite floats of one sign.
int64_t ulp(float a, float b)
{
    int32_t ia, ib;
    // memcpy reads the float's bits without breaking aliasing rules.
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if (ia < 0)
        ia = static_cast<int32_t>(0x80000000u) - ia;
    if (ib < 0)
        ib = static_cast<int32_t>(0x80000000u) - ib;
    // The subtraction is done in 64 bits because two far-apart values, such as infinity's bits
    // against a large negative, would overflow int32.
    return std::llabs(static_cast<int64_t>(ia) - ib);
}
}  // namespace

TEST(Rapide, TanhAUnOuDeuxUlpPres)
{
    int64_t pire = 0;
    float ou = 0;
    // A ratio of 1.0001 gives about 23000 points per decade, across seven decades, with each point
    // tried at both signs.
    for (float x = 1e-6f; x < 12.0f; x *= 1.0001f)
        for (float s : {x, -x})
        {
            // tanh is computed in double and rounded once to float, which gives the reference the
            // float result is measured against.
            const float attendu = static_cast<float>(std::tanh(static_cast<double>(s)));
            const int64_t e = ulp(tanhRapide(s), attendu);
            if (e > pire)
            {
                pire = e;
                ou = s;
            }
        }
    EXPECT_LE(pire, 2) << "at " << ou;
}

TEST(Rapide, TanhValeursParticulieres)
{
    EXPECT_EQ(tanhRapide(0.0f), 0.0f);
    EXPECT_TRUE(std::signbit(tanhRapide(-0.0f)));
    // 1 - tanh(9.5) is about 1.1e-8, less than half the float spacing just below 1 (about 3e-8),
    // so the exact result rounds to 1.
    EXPECT_EQ(tanhRapide(9.5f), 1.0f);
    EXPECT_EQ(tanhRapide(1e30f), 1.0f);
    EXPECT_EQ(tanhRapide(-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE(std::isnan(tanhRapide(std::numeric_limits<float>::quiet_NaN())));
    const float petit = 1e-30f;
    // For tiny inputs tanh(x) equals x to float precision, so the result must be exactly the
    // input.
    EXPECT_EQ(tanhRapide(petit), petit);
    EXPECT_EQ(tanhRapide(std::numeric_limits<float>::denorm_min()),
              std::numeric_limits<float>::denorm_min());
    // Monotone across the switch between its two forms.
    float avant = tanhRapide(0.6f);
    // nextafter visits every representable float in [0.6, 0.65), so no step is skipped.
    for (float x = 0.6f; x < 0.65f; x = std::nextafter(x, 1.0f))
    {
        const float y = tanhRapide(x);
        EXPECT_GE(y, avant) << x;
        avant = y;
    }
}

TEST(Rapide, FormesScalaireEtVectorielleMemesBits)
{
    std::mt19937 g(3);
    std::uniform_real_distribution<float> u(-12.0f, 12.0f);
    // 4099 = 8 * 512 + 3, which leaves a three-element tail after the last full four- or
    // eight-lane group.
    std::vector<float> x(4099);
    for (float& v : x)
        v = u(g) * (g() % 3 == 0 ? 0.05f : 1.0f);
    // Fixed values overwrite the first six: ±0.625 (inside the interval checked for monotonicity
    // above), a saturating input, infinity, negative zero and a denormal.
    x[0] = 0.625f;
    x[1] = -0.625f;
    x[2] = 9.0f;
    x[3] = std::numeric_limits<float>::infinity();
    x[4] = -0.0f;
    x[5] = 1e-39f;
    std::vector<float> y(x.size());
    tanhBloc(x.data(), y.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float s = tanhRapide(x[i]);
        // Comparing bits rather than values also separates -0.0f from 0.0f.
        EXPECT_EQ(std::memcmp(&s, &y[i], 4), 0) << x[i];
    }
#if defined(__SSE2__)
    // The four-lane form on its own (tanhBloc may take eight lanes instead).
    for (size_t i = 0; i + 4 <= x.size(); i += 4)
    {
        float q[4];
        _mm_storeu_ps(q, tanhRapide4(_mm_loadu_ps(x.data() + i)));
        EXPECT_EQ(std::memcmp(q, &y[i], sizeof q), 0) << i;
    }
#endif
    // In place works the same.
    std::vector<float> z = x;
    // The same buffer is passed as both input and output.
    tanhBloc(z.data(), z.data(), static_cast<int>(z.size()));
    EXPECT_EQ(std::memcmp(z.data(), y.data(), y.size() * 4), 0);
}

TEST(Rapide, RacineExacteSousToutesSesFormes)
{
    // 1e-45f rounds to the smallest denormal and 1e-38f is also denormal.
    std::vector<float> x = {0.0f, 1e-38f, 1e-45f, 0.3f, 2.0f, 1e30f,
                            std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 200; ++i)
        x.push_back(static_cast<float>(i) * 0.37f + 1.0f / (i + 1));
    std::vector<float> y(x.size());
    racineBloc(x.data(), y.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
    {
        // std::sqrt is correctly rounded in IEEE arithmetic, so exact equality is required.
        EXPECT_EQ(racineRapide(x[i]), std::sqrt(x[i]));
        EXPECT_EQ(y[i], std::sqrt(x[i]));
    }
    EXPECT_TRUE(std::isnan(racineRapide(-1.0f)));
}

namespace
{
// Values from 1e-10 to `haut`, both signs, about 2000 per decade.
std::vector<float> grille(float haut)
{
    std::vector<float> v;
    // A ratio of 1.001 gives about 2300 points per decade.
    for (float x = 1e-10f; x < haut; x *= 1.001f)
    {
        v.push_back(x);
        v.push_back(-x);
    }
    return v;
}
}  // namespace

TEST(Rapide, Expm1ADeuxUlpPres)
{
    int64_t pire = 0;
    float ou = 0;
    for (float x : grille(30.0f))
    {
        const int64_t e = ulp(expm1Rapide(x), static_cast<float>(std::expm1(static_cast<double>(x))));
        if (e > pire)
        {
            pire = e;
            ou = x;
        }
    }
    EXPECT_LE(pire, 2) << "at " << ou;
    EXPECT_EQ(expm1Rapide(0.0f), 0.0f);
    EXPECT_EQ(expm1Rapide(-50.0f), -1.0f);
    // Only a finite result is required here, not infinity.
    EXPECT_TRUE(std::isfinite(expm1Rapide(1e30f)));
    EXPECT_TRUE(std::isnan(expm1Rapide(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Rapide, EcartTanhSansAnnulation)
{
    // tanh(u) / (tanh(u) T + 1) for the biases the styles use (T = tanh b, b >= 0),
    // relative to a double-precision reference: a few units of 2^-24 at most,
    // also where the tanh-then-divide form loses bits (u near -1, T near 0.8).
    double pire = 0.0;
    for (float T : {0.0f, 0.08f, 0.3f, 0.57735027f, 0.8005f, 0.95f})
        for (float u : grille(12.0f))
        {
            const double s = std::tanh(static_cast<double>(u));
            // Reference ratio in double: tanh(u) / (tanh(u) * T + 1).
            const double attendu = s / (s * T + 1.0);
            pire = std::max(pire, std::fabs((ecartTanh(u, T) - attendu) / attendu));
        }
    // 5 * 2^-24 is about 3.0e-7 relative error.
    EXPECT_LT(pire, 5.0 * std::ldexp(1.0, -24));
    EXPECT_EQ(ecartTanh(0.0f, 0.5f), 0.0f);
    EXPECT_TRUE(std::signbit(ecartTanh(-0.0f, 0.5f)));
    EXPECT_TRUE(std::isnan(ecartTanh(std::numeric_limits<float>::quiet_NaN(), 0.5f)));
    // As u tends to plus infinity, tanh tends to 1, giving 1 / (0.25 + 1) = 0.8. At minus infinity
    // the result is -1 / (1 - 0.25).
    EXPECT_NEAR(ecartTanh(1e30f, 0.25f), 1.0f / 1.25f, 1e-7f);
    EXPECT_NEAR(ecartTanh(-1e30f, 0.25f), -1.0f / 0.75f, 2e-7f);
}

#if defined(__SSE2__)
TEST(Rapide, Expm1EtEcartTanhMemesBitsSurQuatreVoies)
{
    std::mt19937 g(8);
    std::uniform_real_distribution<float> u(-40.0f, 40.0f), t(0.0f, 0.9f);
    std::vector<float> x(4096), T(4096);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // One input in three is scaled by 0.01 to crowd values near zero.
        x[i] = u(g) * (i % 3 == 0 ? 0.01f : 1.0f);
        T[i] = t(g);
    }
    x[0] = -0.0f;
    x[1] = std::numeric_limits<float>::infinity();
    x[2] = -std::numeric_limits<float>::infinity();
    x[3] = 1e-40f;
    for (size_t i = 0; i < x.size(); i += 4)
    {
        float e[4], c[4];
        _mm_storeu_ps(e, expm1Rapide4(_mm_loadu_ps(&x[i])));
        _mm_storeu_ps(c, ecartTanh4(_mm_loadu_ps(&x[i]), _mm_loadu_ps(&T[i])));
        for (size_t k = 0; k < 4; ++k)
        {
            const float es = expm1Rapide(x[i + k]), cs = ecartTanh(x[i + k], T[i + k]);
            EXPECT_EQ(std::memcmp(&es, &e[k], 4), 0) << x[i + k];
            EXPECT_EQ(std::memcmp(&cs, &c[k], 4), 0) << x[i + k] << " " << T[i + k];
        }
    }
}
#endif

#if defined(VELMORA_RAPIDE_AVX2)
namespace
{
// Compiled for AVX2 by its target attribute, so the eight-lane intrinsics can be used even when
// the rest of the file is not. It is called only after the runtime AVX2 check below.
__attribute__((target("avx2"))) void huitVoies(const float* x, const float* T, float* e, float* c)
{
    _mm256_storeu_ps(e, expm1Rapide8(_mm256_loadu_ps(x)));
    _mm256_storeu_ps(c, ecartTanh8(_mm256_loadu_ps(x), _mm256_loadu_ps(T)));
}
}  // namespace

TEST(Rapide, FormesAHuitVoiesMemesBits)
{
    __builtin_cpu_init();
    // On processors without AVX2 the test is skipped rather than allowed to fault on illegal
    // instructions.
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 g(21);
    std::uniform_real_distribution<float> u(-40.0f, 40.0f), t(0.0f, 0.9f);
    for (int bloc = 0; bloc < 512; ++bloc)
    {
        float x[8], T[8], e[8], c[8];
        for (int k = 0; k < 8; ++k)
        {
            x[k] = u(g) * (k % 2 == 0 ? 0.02f : 1.0f);
            T[k] = t(g);
        }
        if (bloc == 0)
        {
            x[0] = -0.0f;
            x[1] = std::numeric_limits<float>::infinity();
            // A NaN lane must also match the scalar result bit for bit.
            x[2] = std::numeric_limits<float>::quiet_NaN();
        }
        huitVoies(x, T, e, c);
        for (int k = 0; k < 8; ++k)
        {
            const float es = expm1Rapide(x[k]), cs = ecartTanh(x[k], T[k]);
            EXPECT_EQ(std::memcmp(&es, &e[k], 4), 0) << x[k];
            EXPECT_EQ(std::memcmp(&cs, &c[k], 4), 0) << x[k] << " " << T[k];
        }
    }
}
#endif

// The automatic gain's logarithm: within 2 ulp of std::log10 over the whole
// range of power ratios it meets (1e-23 .. 1e45), exactly 0 at 1, and odd
// around 1 at powers of two (log10(1/x) = -log10(x)).
TEST(Rapide, Log10ADeuxUlpPres)
{
    std::mt19937_64 graine(7);
    std::uniform_real_distribution<double> exposant(-23.0, 45.0);
    double pire = 0.0, ou = 0.0;
    for (int i = 0; i < 400000; ++i)
    {
        // Half the draws close to 1, where the result is small and ulps are fine.
        const double x = std::pow(10.0, i % 2 == 0 ? exposant(graine) : exposant(graine) * 1e-3);
        const double attendu = std::log10(x);
        // pas is one double ulp at the result's magnitude, so e is the error in double ulps. For
        // example, a result of 1 has pas = 2^-52.
        const double pas = std::nextafter(std::fabs(attendu), std::numeric_limits<double>::infinity())
                           - std::fabs(attendu);
        const double e = std::fabs(log10Rapide(x) - attendu) / pas;
        if (e > pire)
        {
            pire = e;
            ou = x;
        }
    }
    EXPECT_LE(pire, 2.0) << "x = " << ou;
    EXPECT_EQ(log10Rapide(1.0), 0.0);
    for (double x : {2.0, 8.0, 1024.0, 0.125})
        EXPECT_EQ(log10Rapide(x), -log10Rapide(1.0 / x)) << x;
}
