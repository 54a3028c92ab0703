// Bad input and bad settings: NaN and infinite samples leave the engine once
// they have passed its delay lines, NaN settings take the defaults, values out
// of range are clamped, and odd channel counts are tolerated.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "essai_moteur.h"

namespace
{
constexpr float nanf_ = std::numeric_limits<float>::quiet_NaN();
constexpr float inff_ = std::numeric_limits<float>::infinity();

TEST(MoteurRobustesse, EchantillonsInvalidesNeRestentPas)
{
    const int n = 48000;
    const int dernierMauvais = 2000;
    for (int style = 0; style < 6; ++style)
        for (const bool autoGain : {false, true})
        {
            auto g = essai::musique(n, 0.6, 21u);
            auto d = essai::musique(n, 0.6, 22u);
            const auto gPropre = g, dPropre = d;
            for (int i = 1000; i < 1010; ++i)
                g[static_cast<size_t>(i)] = nanf_;
            d[1500] = inff_;
            d[1501] = -inff_;
            d[dernierMauvais] = nanf_;

            ReglagesMoteur r;
            r.style = style;
            r.drive = 80.0f;
            r.ton = 40.0f;
            r.caractere = 30.0f;
            r.coupeBas = 120.0f;
            r.autoGain = autoGain;
            Moteur m, propre;
            m.preparer(48000.0, 512, 2, 0);
            propre.preparer(48000.0, 512, 2, 0);
            const auto sortie = essai::rendre(m, g, d, r, 256);
            const auto reference = essai::rendre(propre, gPropre, dPropre, r, 256);

            // Once the last bad sample has come out of the latency delay, one
            // 32-sample period clears the recursive states it touched on the way
            // in and one more those on the way out.
            const size_t propreDes = static_cast<size_t>(dernierMauvais + m.latence.load() + 2 * 32);
            for (size_t i = propreDes; i < static_cast<size_t>(n); ++i)
            {
                ASSERT_TRUE(std::isfinite(sortie.gauche[i]) && std::isfinite(sortie.droite[i])
                            && std::isfinite(sortie.ajout[i]))
                    << "style " << style << " sample " << i;
            }
            EXPECT_TRUE(std::isfinite(m.gainAutoApplique));
            if (!autoGain)
            {
                // The engine is really back: after the filters' memories have
                // faded, it renders as an engine that never saw the bad samples.
                for (size_t i = static_cast<size_t>(n) - 4800; i < static_cast<size_t>(n); ++i)
                    ASSERT_NEAR(sortie.gauche[i], reference.gauche[i], 1e-4) << "style " << style << " sample " << i;
            }
        }
}

ReglagesMoteur reglages(int style, float drive, float ton, float caractere, float coupeBas, float mix,
                        float sortie, bool autoGain)
{
    ReglagesMoteur r;
    r.style = style;
    r.drive = drive;
    r.ton = ton;
    r.caractere = caractere;
    r.coupeBas = coupeBas;
    r.mix = mix;
    r.sortie = sortie;
    r.autoGain = autoGain;
    return r;
}

// Settings that are not numbers behave exactly as their defaults, and values
// out of range exactly as the nearest bound.
TEST(MoteurRobustesse, ReglagesInvalidesOuHorsBornes)
{
    struct Cas
    {
        ReglagesMoteur donne, equivalent;
    };
    const Cas cas[] = {
        {reglages(2, nanf_, nanf_, nanf_, nanf_, nanf_, nanf_, false),
         reglages(2, 25.0f, 0.0f, 0.0f, 10.0f, 100.0f, 0.0f, false)},
        {reglages(INT_MAX, 150.0f, 300.0f, -inff_, 5000.0f, 250.0f, 40.0f, true),
         reglages(5, 100.0f, 100.0f, -100.0f, 1000.0f, 100.0f, 18.0f, true)},
        {reglages(INT_MIN, -inff_, -1e30f, 1e30f, -3.0f, -5.0f, -inff_, false),
         reglages(0, 0.0f, -100.0f, 100.0f, 10.0f, 0.0f, -18.0f, false)},
        {reglages(-3, inff_, inff_, 101.0f, inff_, inff_, 1e9f, true),
         reglages(0, 100.0f, 100.0f, 100.0f, 1000.0f, 100.0f, 18.0f, true)},
    };
    const auto x = essai::musique(6000, 0.8);
    for (const auto& c : cas)
    {
        Moteur a, b;
        a.preparer(44100.0, 512, 2, 0);
        b.preparer(44100.0, 512, 2, 0);
        const auto sa = essai::rendre(a, x, x, c.donne, 300);
        const auto sb = essai::rendre(b, x, x, c.equivalent, 300);
        EXPECT_TRUE(sa.gauche == sb.gauche) << "style " << c.equivalent.style;
        EXPECT_TRUE(sa.ajout == sb.ajout);
        for (const float v : sa.gauche)
            ASSERT_TRUE(std::isfinite(v));
    }
}

// Channel counts are clamped to 1..2, and to 1 when the second pointer is null;
// a mono call leaves the second channel's states alone.
TEST(MoteurRobustesse, NombreDeCanauxBorne)
{
    const auto x = essai::musique(3000, 0.7);
    ReglagesMoteur r;
    r.style = 1;
    r.drive = 60.0f;
    const auto rendreAvec = [&](int canaux, bool secondNul) {
        Moteur m;
        m.preparer(48000.0, 512, 2, 0);
        std::vector<float> g = x, d = x;
        float* p[2] = {g.data(), secondNul ? nullptr : d.data()};
        m.traiter(p, canaux, 3000, r, nullptr);
        return std::make_pair(g, d);
    };
    const auto mono = rendreAvec(1, false);
    const auto stereo = rendreAvec(2, false);
    EXPECT_TRUE(rendreAvec(0, false).first == mono.first);
    EXPECT_TRUE(rendreAvec(-4, false).first == mono.first);
    EXPECT_TRUE(rendreAvec(2, true).first == mono.first);
    EXPECT_TRUE(mono.second == x);
    EXPECT_TRUE(rendreAvec(3, false) == stereo);
}
} // namespace
