// The automatic gain: the K-weighted power of the processed signal follows the
// dry signal's within the correction's bounds (-6 dB .. +24 dB), and the
// K-weighting stays stable at any rate the engine accepts.

#include <gtest/gtest.h>

#include <cmath>

#include "essai_moteur.h"

namespace
{
// K-weighting of ITU-R BS.1770 at 48 kHz, from the recommendation's own table,
// independent of the engine's design code.
double puissanceK(const std::vector<float>& x, size_t debut, size_t fin)
{
    const double b1[3] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
    const double a1[2] = {-1.69065929318241, 0.73248077421585};
    const double b2[3] = {1.0, -2.0, 1.0};
    const double a2[2] = {-1.99004745483398, 0.99007225036621};
    double s1 = 0, s2 = 0, t1 = 0, t2 = 0, somme = 0;
    for (size_t i = 0; i < fin; ++i)
    {
        const double v = x[i];
        const double y = b1[0] * v + s1;
        s1 = b1[1] * v - a1[0] * y + s2;
        s2 = b1[2] * v - a1[1] * y;
        const double z = b2[0] * y + t1;
        t1 = b2[1] * y - a2[0] * z + t2;
        t2 = b2[2] * y - a2[1] * z;
        if (i >= debut)
            somme += z * z;
    }
    return somme / static_cast<double>(fin - debut);
}

struct Resultat
{
    double sortieSurSecDb; // K-weighted output power over the dry power, last 2 s
    double correction;
    double correctionMin, correctionMax;
};

Resultat mesurer(int style, float drive, float ton, double amplitude, bool carre = false, float caractere = 0.0f)
{
    const int n = 48000 * 6;
    std::vector<float> x;
    if (carre)
    {
        // A 4 kHz square wave.
        x.assign(static_cast<size_t>(n), 0.0f);
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t>(i)] = static_cast<float>((i / 6) % 2 == 0 ? amplitude : -amplitude);
    }
    else
        x = essai::musique(n, amplitude, 5u);
    Moteur m;
    m.preparer(48000.0, 512, 1, 0);
    ReglagesMoteur r;
    r.style = style;
    r.drive = drive;
    r.ton = ton;
    r.caractere = caractere;
    r.autoGain = true;
    Resultat res{0.0, 0.0, 1e9, -1e9};
    std::vector<float> y = x;
    for (int debut = 0; debut < n; debut += 480)
    {
        float* p[2] = {y.data() + debut, nullptr};
        m.traiter(p, 1, 480, r, nullptr);
        res.correctionMin = std::min(res.correctionMin, m.correctionAuto);
        res.correctionMax = std::max(res.correctionMax, m.correctionAuto);
    }
    const size_t L = static_cast<size_t>(m.latence.load());
    const std::vector<float> sec(x.begin(), x.end() - static_cast<long>(L));
    const std::vector<float> sortie(y.begin() + static_cast<long>(L), y.end());
    const size_t debut = sortie.size() - 96000;
    res.sortieSurSecDb = 10.0 * std::log10(puissanceK(sortie, debut, sortie.size()) / puissanceK(sec, debut, sec.size()));
    res.correction = m.correctionAuto;
    EXPECT_EQ(m.gainAutoApplique, m.correctionAuto); // weight settled at 1
    return res;
}

TEST(MoteurGainAuto, LaSortieRejointLaPuissanceDuSec)
{
    struct Cas
    {
        int style;
        float drive;
        float ton;
        double amplitude;
    };
    const Cas cas[] = {{0, 80.0f, 0.0f, 0.5}, {4, 100.0f, 0.0f, 0.3}, {3, 60.0f, 50.0f, 0.4},
                       {2, 40.0f, -60.0f, 0.2}, {5, 100.0f, 0.0f, 0.5}};
    for (const auto& c : cas)
    {
        const Resultat r = mesurer(c.style, c.drive, c.ton, c.amplitude);
        ASSERT_GT(r.correction, -5.5) << "style " << c.style;
        ASSERT_LT(r.correction, 23.5) << "style " << c.style;
        EXPECT_NEAR(r.sortieSurSecDb, 0.0, 0.1) << "style " << c.style << " correction " << r.correction;
    }
}

TEST(MoteurGainAuto, LaCorrectionResteDansSesBornes)
{
    // Fuzz at full drive on a very loud signal: the processed signal lies more than
    // 24 dB under the dry one, so the correction stops at +24 dB.
    const Resultat haut = mesurer(4, 100.0f, 0.0f, 3.0);
    EXPECT_NEAR(haut.correction, 24.0, 0.01);
    EXPECT_LE(haut.correctionMax, 24.0);
    EXPECT_LT(haut.sortieSurSecDb, -1.0);

    // Bit at full drive as a plain 3-bit quantiser (Character -100: no rate
    // reduction) on a square wave just above half a step, with the highs raised
    // by the tone: far louder than the dry signal, so the correction stops at -6 dB.
    const Resultat bas = mesurer(5, 100.0f, 100.0f, 0.14, true, -100.0f);
    EXPECT_NEAR(bas.correction, -6.0, 0.01);
    EXPECT_GE(bas.correctionMin, -6.0);
    EXPECT_GT(bas.sortieSurSecDb, 1.0);
}

TEST(MoteurGainAuto, SansGainAutoRienNEstApplique)
{
    Moteur m;
    m.preparer(48000.0, 512, 1, 0);
    ReglagesMoteur r;
    r.style = 4;
    r.drive = 100.0f;
    r.autoGain = false;
    auto x = essai::musique(48000, 0.8);
    float* p[2] = {x.data(), nullptr};
    m.traiter(p, 1, 48000, r, nullptr);
    // Measured all the same, applied not at all.
    EXPECT_GT(m.correctionAuto, 3.0);
    EXPECT_EQ(m.gainAutoApplique, 0.0);
}

bool stable(const Biquad& b)
{
    return std::fabs(b.a2) < 1.0 && std::fabs(b.a1) < 1.0 + b.a2;
}

TEST(MoteurGainAuto, PonderationKStableAToutTaux)
{
    Moteur m;
    m.preparer(48000.0, 512, 2, 0);
    const double attendu[5] = {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                               0.73248077421585};
    EXPECT_NEAR(m.kEtage1.b0, attendu[0], 1e-13);
    EXPECT_NEAR(m.kEtage1.b1, attendu[1], 1e-13);
    EXPECT_NEAR(m.kEtage1.b2, attendu[2], 1e-13);
    EXPECT_NEAR(m.kEtage1.a1, attendu[3], 1e-13);
    EXPECT_NEAR(m.kEtage1.a2, attendu[4], 1e-13);
    EXPECT_NEAR(m.kEtage2.a1, -1.99004745483398, 1e-13);
    EXPECT_NEAR(m.kEtage2.a2, 0.99007225036621, 1e-13);

    // Below about 3.4 kHz the shelf's tan(pi * fc / f) passes pi / 2, below 77 Hz
    // the high-pass's: the designs must stay stable and the gain finite.
    for (const double f : {1.0, 50.0, 77.0, 500.0, 3000.0, 3364.0, 3737.0, 8000.0, 22050.0})
    {
        Moteur b;
        b.preparer(f, 512, 1, 0);
        EXPECT_TRUE(stable(b.kEtage1)) << f;
        EXPECT_TRUE(stable(b.kEtage2)) << f;
        ReglagesMoteur r;
        r.drive = 90.0f;
        r.autoGain = true;
        auto x = essai::musique(20000, 0.5);
        float* p[2] = {x.data(), nullptr};
        b.traiter(p, 1, 20000, r, nullptr);
        EXPECT_TRUE(std::isfinite(b.moyenneSec) && std::isfinite(b.moyenneTraitee)) << f;
        EXPECT_GE(b.correctionAuto, -6.0) << f;
        EXPECT_LE(b.correctionAuto, 24.0) << f;
        for (const float v : x)
            ASSERT_TRUE(std::isfinite(v)) << f;
    }
}
} // namespace
