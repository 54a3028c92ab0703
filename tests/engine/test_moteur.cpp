// The engine's frame: oversampling and latency by rate, the exact dry path,
// independence from the caller's block sizes, silence, and calls before
// preparation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "essai_moteur.h"

namespace
{
// One expectation row: the rate and mode passed to preparer, and the oversampling factor, latency
// and stored rate that must result.
struct CasTaux
{
    double frequence;
    int mode;
    int facteur;
    int latence;
    double frequenceRetenue;
};

TEST(MoteurPreparation, FacteurEtLatenceSelonLeTaux)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Up to 50000 Hz: 16x with latency 104. Above that and up to 100000 Hz: 8x with 102. Above: 4x
    // with 99. Mode 4 forces 4x at any rate. Zero, negative, NaN and infinite rates fall back to
    // 48000 Hz at 16x, while a low but valid 1000 Hz is kept.
    const CasTaux cas[] = {
        {44100.0, 0, 16, 104, 44100.0},  {48000.0, 0, 16, 104, 48000.0},
        {50000.0, 0, 16, 104, 50000.0},  {50000.5, 0, 8, 102, 50000.5},
        {96000.0, 0, 8, 102, 96000.0},   {100000.0, 0, 8, 102, 100000.0},
        {100001.0, 0, 4, 99, 100001.0},  {192000.0, 0, 4, 99, 192000.0},
        {44100.0, 4, 4, 99, 44100.0},    {96000.0, 4, 4, 99, 96000.0},
        {0.0, 0, 16, 104, 48000.0},      {-1.0, 0, 16, 104, 48000.0},
        {nan, 0, 16, 104, 48000.0},      {inf, 0, 16, 104, 48000.0},
        {-inf, 0, 16, 104, 48000.0},     {1000.0, 0, 16, 104, 1000.0},
    };
    for (const auto& c : cas)
    {
        Moteur m;
        // Before preparer the engine reports latency 1 and factor 16.
        EXPECT_EQ(m.latence.load(), 1);
        EXPECT_EQ(m.facteur.load(), 16);
        m.preparer(c.frequence, 512, 2, c.mode);
        EXPECT_EQ(m.facteur.load(), c.facteur) << c.frequence << " mode " << c.mode;
        EXPECT_EQ(m.latence.load(), c.latence) << c.frequence << " mode " << c.mode;
        EXPECT_EQ(m.frequence, c.frequenceRetenue) << c.frequence;
    }
}

TEST(MoteurPreparation, TraiterAvantPreparerNeChangeRien)
{
    Moteur m;
    std::vector<float> g = essai::bruit(300, 0.5, 1u), d = essai::bruit(300, 0.5, 2u);
    const std::vector<float> g0 = g, d0 = d;
    std::vector<float> ajout(300, 7.0f);
    float* canaux[2] = {g.data(), d.data()};
    ReglagesMoteur r;
    r.drive = 100.0f;
    // Processing before preparation must leave both channels and the add buffer untouched. It must
    // not advance compteur or the energy meter, and premierAppel must stay set, so the first real
    // call still jumps to its settings.
    m.traiter(canaux, 2, 300, r, ajout.data());
    EXPECT_EQ(g, g0);
    EXPECT_EQ(d, d0);
    EXPECT_EQ(ajout, std::vector<float>(300, 7.0f));
    EXPECT_EQ(m.compteur, 0);
    EXPECT_EQ(m.energieAjout, 0.0);
    EXPECT_TRUE(m.premierAppel);

    // Once prepared, calls without samples or without a first channel do nothing either.
    m.preparer(48000.0, 512, 2, 0);
    // Once prepared, a zero or negative sample count, a null channel array and a null first
    // channel are all ignored.
    m.traiter(canaux, 2, 0, r, ajout.data());
    m.traiter(canaux, 2, -5, r, ajout.data());
    m.traiter(nullptr, 2, 300, r, ajout.data());
    float* sansPremier[2] = {nullptr, d.data()};
    m.traiter(sansPremier, 2, 300, r, ajout.data());
    EXPECT_EQ(g, g0);
    EXPECT_EQ(d, d0);
    EXPECT_EQ(m.compteur, 0);
}

// Mix 0 and Output 0 dB: the output is the input delayed by exactly the latency,
// bit for bit, whatever the rest of the settings do to the wet path.
TEST(MoteurSec, MixZeroDonneLEntreeRetardeeExactement)
{
    // For each rate and style, with mix 0 at 0 dB output, sample i must equal input sample i − L
    // (zeros before L). The memcmp compares bit patterns, so even -0.0 against 0.0 would fail.
    const double taux[] = {44100.0, 96000.0, 192000.0};
    for (const double f : taux)
        for (int style = 0; style < 6; ++style)
        {
            Moteur m;
            m.preparer(f, 512, 2, 0);
            ReglagesMoteur r;
            r.style = style;
            r.drive = 100.0f;
            r.ton = 80.0f;
            r.caractere = 60.0f;
            r.coupeBas = 300.0f;
            r.mix = 0.0f;
            r.sortie = 0.0f;
            // The wet path is driven hard and the automatic gain is on, yet none of it may reach a
            // mix-0 output.
            r.autoGain = true;
            const auto g = essai::musique(6000, 0.9, 3u);
            const auto d = essai::bruit(6000, 1.5, 4u);
            const auto sortie = essai::rendre(m, g, d, r, 333);
            const int L = m.latence.load();
            for (int i = 0; i < 6000; ++i)
            {
                const float attenduG = i < L ? 0.0f : g[static_cast<size_t>(i - L)];
                const float attenduD = i < L ? 0.0f : d[static_cast<size_t>(i - L)];
                ASSERT_EQ(std::memcmp(&sortie.gauche[static_cast<size_t>(i)], &attenduG, sizeof(float)), 0)
                    << "style " << style << " rate " << f << " sample " << i;
                ASSERT_EQ(std::memcmp(&sortie.droite[static_cast<size_t>(i)], &attenduD, sizeof(float)), 0)
                    << "style " << style << " rate " << f << " sample " << i;
            }
        }
}

// Settings that change at fixed stream positions, including a style change
// (and one during the crossfade) and the automatic gain switched on.
ReglagesMoteur reglagesEnMouvement(int position)
{
    // Settings as a function of stream position. The style goes 1 → 3 at 4000 and 3 → 5 at 4500.
    // At 48 kHz a crossfade takes 1440 samples, so the second change arrives while the first fade
    // is still running.
    ReglagesMoteur r;
    r.style = 1;
    r.drive = 40.0f;
    r.ton = -30.0f;
    r.caractere = 20.0f;
    r.coupeBas = 10.0f;
    r.mix = 100.0f;
    r.sortie = 0.0f;
    if (position >= 2000)
    {
        r.drive = 85.0f;
        r.ton = 60.0f;
        r.sortie = -4.0f;
    }
    if (position >= 4000)
        r.style = 3;
    if (position >= 4500)
        r.style = 5;
    if (position >= 9000)
    {
        r.style = 2;
        r.coupeBas = 250.0f;
        r.caractere = -70.0f;
        r.mix = 70.0f;
        r.autoGain = true;
    }
    if (position >= 13000)
        r.style = 4;
    return r;
}

TEST(MoteurDecoupage, ToutDecoupageDonneLaMemeSortie)
{
    const int n = 18000;
    const auto g = essai::musique(n, 0.8, 11u);
    const auto d = essai::musique(n, 0.6, 12u);
    const int changements[] = {2000, 4000, 4500, 9000, 13000};

    // Renders the whole stream with call sizes cycled from tailles. It returns the three outputs
    // and the three meters so that different splits can be compared.
    const auto rendreDecoupe = [&](const std::vector<int>& tailles) {
        Moteur m;
        m.preparer(48000.0, 512, 2, 0);
        std::vector<float> gg = g, dd = d, ajout(static_cast<size_t>(n), 0.0f);
        int debut = 0;
        size_t k = 0;
        while (debut < n)
        {
            // Calls are also cut where the settings change, so that every split
            // sees each change at the same stream position.
            int taille = std::min(tailles[k++ % tailles.size()], n - debut);
            for (const int c : changements)
                if (debut < c && debut + taille > c)
                    taille = c - debut;
            float* canaux[2] = {gg.data() + debut, dd.data() + debut};
            // Each call takes the settings of its starting position, so one call never spans two
            // settings values.
            m.traiter(canaux, 2, taille, reglagesEnMouvement(debut), ajout.data() + debut);
            debut += taille;
        }
        // Copies of the outputs and meters are returned, since m dies with the lambda.
        return std::make_tuple(gg, dd, ajout, m.energieAjout, m.energieSec, m.gainAutoApplique);
    };

    // Even the single-size split {n} is cut at the five change positions, so the reference itself
    // runs in six calls.
    const auto reference = rendreDecoupe({n});
    const std::vector<std::vector<int>> decoupages = {{1}, {7}, {32}, {33}, {100}, {1024}, {5, 61, 1, 200, 3}};
    for (const auto& tailles : decoupages)
    {
        const auto autre = rendreDecoupe(tailles);
        // Vectors and doubles must match exactly: how the caller splits the stream may not change
        // a single bit.
        EXPECT_TRUE(std::get<0>(autre) == std::get<0>(reference)) << "first size " << tailles[0];
        EXPECT_TRUE(std::get<1>(autre) == std::get<1>(reference)) << "first size " << tailles[0];
        EXPECT_TRUE(std::get<2>(autre) == std::get<2>(reference)) << "first size " << tailles[0];
        EXPECT_EQ(std::get<3>(autre), std::get<3>(reference));
        EXPECT_EQ(std::get<4>(autre), std::get<4>(reference));
        EXPECT_EQ(std::get<5>(autre), std::get<5>(reference));
    }
    // The wet path really ran: the output is not the delayed input.
    EXPECT_GT(std::get<3>(reference), 0.0);
}

// Pure silence through every style at full drive, +6 dB output and automatic gain must give exact
// 0.0f in all three outputs and exactly zero energies.
TEST(MoteurSilence, SilenceDonneDesZerosExacts)
{
    for (int style = 0; style < 6; ++style)
    {
        Moteur m;
        m.preparer(48000.0, 512, 2, 0);
        ReglagesMoteur r;
        r.style = style;
        r.drive = 100.0f;
        r.ton = 100.0f;
        r.caractere = 55.0f;
        r.coupeBas = 400.0f;
        r.sortie = 6.0f;
        r.autoGain = true;
        const std::vector<float> zeros(5000, 0.0f);
        const auto sortie = essai::rendre(m, zeros, zeros, r, 256);
        for (size_t i = 0; i < zeros.size(); ++i)
        {
            ASSERT_EQ(sortie.gauche[i], 0.0f) << "style " << style << " sample " << i;
            ASSERT_EQ(sortie.droite[i], 0.0f) << "style " << style << " sample " << i;
            ASSERT_EQ(sortie.ajout[i], 0.0f) << "style " << style << " sample " << i;
        }
        EXPECT_EQ(m.energieAjout, 0.0);
        EXPECT_EQ(m.energieSec, 0.0);
    }
}

// A second preparation resets everything: the same stream renders the same.
TEST(MoteurPreparation, PreparerAnouveauRepartDeZero)
{
    // The first render uses style 4. A second render with style 0 changes the internal state. A
    // fresh preparer at the same rate must then reproduce the first style-4 output bit for bit.
    ReglagesMoteur r;
    r.style = 4;
    r.drive = 70.0f;
    const auto g = essai::musique(4000, 0.7);
    Moteur m;
    m.preparer(96000.0, 512, 1, 0);
    // Mono: the empty right channel means only the left is processed.
    const auto premier = essai::rendre(m, g, {}, r);
    r.style = 0;
    essai::rendre(m, g, {}, r);
    m.preparer(96000.0, 512, 1, 0);
    r.style = 4;
    const auto second = essai::rendre(m, g, {}, r);
    EXPECT_TRUE(premier.gauche == second.gauche);
}
} // namespace
