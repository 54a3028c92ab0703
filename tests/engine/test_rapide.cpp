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
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    if (ia < 0)
        ia = static_cast<int32_t>(0x80000000u) - ia;
    if (ib < 0)
        ib = static_cast<int32_t>(0x80000000u) - ib;
    return std::llabs(static_cast<int64_t>(ia) - ib);
}
}  // namespace

TEST(Rapide, TanhAQuelquesUlpPres)
{
    int64_t pire = 0;
    float ou = 0;
    for (float x = 1e-6f; x < 12.0f; x *= 1.0001f)
        for (float s : {x, -x})
        {
            const float attendu = static_cast<float>(std::tanh(static_cast<double>(s)));
            const int64_t e = ulp(tanhRapide(s), attendu);
            if (e > pire)
            {
                pire = e;
                ou = s;
            }
        }
    EXPECT_LE(pire, 3) << "at " << ou;
}

TEST(Rapide, TanhValeursParticulieres)
{
    EXPECT_EQ(tanhRapide(0.0f), 0.0f);
    EXPECT_TRUE(std::signbit(tanhRapide(-0.0f)));
    EXPECT_EQ(tanhRapide(9.5f), 1.0f);
    EXPECT_EQ(tanhRapide(1e30f), 1.0f);
    EXPECT_EQ(tanhRapide(-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE(std::isnan(tanhRapide(std::numeric_limits<float>::quiet_NaN())));
    const float petit = 1e-30f;
    EXPECT_EQ(tanhRapide(petit), petit);
    EXPECT_EQ(tanhRapide(std::numeric_limits<float>::denorm_min()),
              std::numeric_limits<float>::denorm_min());
    // Monotone across the switch between its two forms.
    float avant = tanhRapide(0.6f);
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
    std::vector<float> x(4099);
    for (float& v : x)
        v = u(g) * (g() % 3 == 0 ? 0.05f : 1.0f);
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
    tanhBloc(z.data(), z.data(), static_cast<int>(z.size()));
    EXPECT_EQ(std::memcmp(z.data(), y.data(), y.size() * 4), 0);
}

TEST(Rapide, RacineExacteSousToutesSesFormes)
{
    std::vector<float> x = {0.0f, 1e-38f, 1e-45f, 0.3f, 2.0f, 1e30f,
                            std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 200; ++i)
        x.push_back(static_cast<float>(i) * 0.37f + 1.0f / (i + 1));
    std::vector<float> y(x.size());
    racineBloc(x.data(), y.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
    {
        EXPECT_EQ(racineRapide(x[i]), std::sqrt(x[i]));
        EXPECT_EQ(y[i], std::sqrt(x[i]));
    }
    EXPECT_TRUE(std::isnan(racineRapide(-1.0f)));
}
