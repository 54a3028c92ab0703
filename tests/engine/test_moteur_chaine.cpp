// The per-sample chain seen from outside: unit gain for small signals at
// Drive 0 at every oversampling factor, the low cut that keeps the lows out of
// the shaper and adds them back, and the tone tilt.

#include <gtest/gtest.h>

#include <cmath>

#include "essai_moteur.h"

namespace
{
// Amplitude of the component at frequence over [debut, fin) (a whole number of
// periods), by projection on sine and cosine.
double amplitude(const std::vector<float>& x, double frequence, double taux, size_t debut, size_t fin)
{
    double a = 0.0, b = 0.0;
    for (size_t i = debut; i < fin; ++i)
    {
        const double phase = 2.0 * essai::pi * frequence * static_cast<double>(i) / taux;
        a += static_cast<double>(x[i]) * std::sin(phase);
        b += static_cast<double>(x[i]) * std::cos(phase);
    }
    const double N = static_cast<double>(fin - debut);
    return 2.0 * std::sqrt(a * a + b * b) / N;
}

// Error of the output against the input delayed by the latency, relative to the
// input, in dB.
double ecartDb(const std::vector<float>& entree, const std::vector<float>& sortie, int latence, size_t debut)
{
    double erreur = 0.0, signal = 0.0;
    for (size_t i = debut; i < sortie.size(); ++i)
    {
        const double attendu = static_cast<double>(entree[i - static_cast<size_t>(latence)]);
        const double e = static_cast<double>(sortie[i]) - attendu;
        erreur += e * e;
        signal += attendu * attendu;
    }
    return 10.0 * std::log10(erreur / signal);
}

std::vector<float> petitSignal(int n, double taux)
{
    auto x = essai::sinus(n, 110.0, 3e-4, taux);
    const auto b = essai::sinus(n, 1000.0, 3e-4, taux);
    const auto c = essai::sinus(n, 5000.0, 3e-4, taux);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += b[i] + c[i];
    return x;
}

// Drive 0 with a signal far below the curves' knees: the wet path must be the
// input delayed by exactly the reported latency, for every style and factor.
TEST(MoteurChaine, TransparentAPetitSignalADriveZero)
{
    struct Cas
    {
        double taux;
        int mode;
    };
    const Cas cas[] = {{44100.0, 0}, {48000.0, 0}, {96000.0, 0}, {192000.0, 0}, {48000.0, 4}};
    for (const auto& c : cas)
        for (int style = 0; style < 6; ++style)
        {
            Moteur m;
            m.preparer(c.taux, 512, 1, c.mode);
            ReglagesMoteur r;
            r.style = style;
            r.drive = 0.0f;
            const auto x = petitSignal(16384, c.taux);
            const auto sortie = essai::rendre(m, x, {}, r, 512);
            // One sample of misalignment would leave about -20 dB at 5 kHz.
            EXPECT_LT(ecartDb(x, sortie.gauche, m.latence.load(), 4096), -80.0)
                << "style " << style << " rate " << c.taux << " mode " << c.mode;
        }
}

TEST(MoteurChaine, CoupeBasADixHertzLaisseToutPasser)
{
    const auto x = essai::musique(12000, 0.5);
    for (const float coupe : {10.0f, 5.0f})
    {
        Moteur m;
        m.preparer(48000.0, 512, 2, 0);
        ReglagesMoteur r;
        r.coupeBas = coupe;
        r.drive = 70.0f;
        essai::rendre(m, x, x, r, 500);
        // The blend is exactly 0: nothing is split off, the low band carries zeros.
        for (int c = 0; c < 2; ++c)
            for (const float v : m.retardGraves[c])
                ASSERT_EQ(v, 0.0f);
    }
    // Half-way up the fade-in (15 Hz) the low band does carry signal.
    Moteur m;
    m.preparer(48000.0, 512, 1, 0);
    ReglagesMoteur r;
    r.coupeBas = 15.0f;
    essai::rendre(m, x, {}, r, 500);
    bool nonNul = false;
    for (const float v : m.retardGraves[0])
        nonNul = nonNul || v != 0.0f;
    EXPECT_TRUE(nonNul);
}

// The low band bypasses the shaper and comes back delayed: at Drive 0 the
// output still equals the input, and under heavy drive a low sine stays clean.
TEST(MoteurChaine, CoupeBasGardeLesGravesHorsDuSaturateur)
{
    {
        Moteur m;
        m.preparer(48000.0, 512, 1, 0);
        ReglagesMoteur r;
        r.drive = 0.0f;
        r.coupeBas = 400.0f;
        const auto x = petitSignal(16384, 48000.0);
        const auto sortie = essai::rendre(m, x, {}, r);
        EXPECT_LT(ecartDb(x, sortie.gauche, m.latence.load(), 4096), -80.0);
    }
    const auto graves = essai::sinus(24000, 60.0, 0.7);
    const auto ajoutDb = [&graves](float coupe) {
        Moteur m;
        m.preparer(48000.0, 512, 1, 0);
        ReglagesMoteur r;
        r.style = 0;
        r.drive = 90.0f;
        r.coupeBas = coupe;
        essai::rendre(m, graves, {}, r);
        return 10.0 * std::log10(m.energieAjout / m.energieSec);
    };
    const double sansCoupe = ajoutDb(10.0f);
    const double avecCoupe = ajoutDb(1000.0f);
    EXPECT_GT(sansCoupe, -30.0);
    EXPECT_LT(avecCoupe, sansCoupe - 30.0);
}

TEST(MoteurChaine, PenteDeTonDeSixDecibels)
{
    struct Cas
    {
        float ton;
        double frequence;
        double gainDb;
    };
    const Cas cas[] = {{100.0f, 20.0, -6.0}, {100.0f, 20000.0, 6.0}, {-100.0f, 20.0, 6.0},
                       {-100.0f, 20000.0, -6.0}, {0.0f, 20.0, 0.0}, {0.0f, 20000.0, 0.0}};
    for (const auto& c : cas)
    {
        Moteur m;
        m.preparer(48000.0, 512, 1, 0);
        ReglagesMoteur r;
        r.drive = 0.0f;
        r.ton = c.ton;
        const auto x = essai::sinus(48000 + 24000, c.frequence, 0.01);
        const auto sortie = essai::rendre(m, x, {}, r);
        const double gain = 20.0 * std::log10(amplitude(sortie.gauche, c.frequence, 48000.0, 48000, 72000) / 0.01);
        EXPECT_NEAR(gain, c.gainDb, 0.1) << "tone " << c.ton << " at " << c.frequence << " Hz";
    }
}
} // namespace
