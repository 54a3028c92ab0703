// The engine's frame: oversampling and latency by rate, the exact dry path,
// independence from the caller's block sizes, silence, and calls before
// preparation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <tuple>

#include "essai_moteur.h"

namespace
{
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
    // The per-sample bias arrays start as zeros, not as indeterminate memory.
    for (const auto* tableau : {&m.biaisEchantillon, &m.courbeBiais, &m.argumentBiais, &m.facteurPente})
        for (const auto& slot : *tableau)
            for (const auto& canal : slot)
                for (const float v : canal)
                    ASSERT_EQ(v, 0.0f);
    std::vector<float> g = essai::bruit(300, 0.5, 1u), d = essai::bruit(300, 0.5, 2u);
    const std::vector<float> g0 = g, d0 = d;
    std::vector<float> ajout(300, 7.0f);
    float* canaux[2] = {g.data(), d.data()};
    ReglagesMoteur r;
    r.drive = 100.0f;
    m.traiter(canaux, 2, 300, r, ajout.data());
    EXPECT_EQ(g, g0);
    EXPECT_EQ(d, d0);
    EXPECT_EQ(ajout, std::vector<float>(300, 7.0f));
    EXPECT_EQ(m.compteur, 0);
    EXPECT_EQ(m.energieAjout, 0.0);
    EXPECT_TRUE(m.premierAppel);

    // Once prepared, calls without samples or without a first channel do nothing either.
    m.preparer(48000.0, 512, 2, 0);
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
            m.traiter(canaux, 2, taille, reglagesEnMouvement(debut), ajout.data() + debut);
            debut += taille;
        }
        return std::make_tuple(gg, dd, ajout, m.energieAjout, m.energieSec, m.gainAutoApplique);
    };

    const auto reference = rendreDecoupe({n});
    const std::vector<std::vector<int>> decoupages = {{1}, {7}, {32}, {33}, {100}, {1024}, {5, 61, 1, 200, 3}};
    for (const auto& tailles : decoupages)
    {
        const auto autre = rendreDecoupe(tailles);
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
    ReglagesMoteur r;
    r.style = 4;
    r.drive = 70.0f;
    const auto g = essai::musique(4000, 0.7);
    Moteur m;
    m.preparer(96000.0, 512, 1, 0);
    const auto premier = essai::rendre(m, g, {}, r);
    r.style = 0;
    essai::rendre(m, g, {}, r);
    m.preparer(96000.0, 512, 1, 0);
    r.style = 4;
    const auto second = essai::rendre(m, g, {}, r);
    EXPECT_TRUE(premier.gauche == second.gauche);
}
} // namespace

namespace
{
// Samples from the first boundary after a style change until the crossfade ends.
int dureeFondu(Moteur& m, int nouveauStyle)
{
    ReglagesMoteur r;
    r.style = nouveauStyle;
    float x = 0.1f, y = 0.1f;
    float* p[2] = {&x, &y};
    // The switch waits for the next 32-sample boundary.
    while (m.compteur % 32 != 0)
        m.traiter(p, 2, 1, r, nullptr);
    int duree = 0;
    do
    {
        m.traiter(p, 2, 1, r, nullptr);
        ++duree;
    } while (m.fondu < 1.0 && duree < 100000);
    return duree;
}

TEST(MoteurFondu, DureeDuFonduEtChangementsPendantLeFondu)
{
    const struct
    {
        double taux;
        int duree;
    } cas[] = {{48000.0, 1441}, {44100.0, 1324}, {96000.0, 2880}};
    for (const auto& c : cas)
    {
        Moteur m;
        m.preparer(c.taux, 512, 2, 0);
        ReglagesMoteur r;
        r.style = 0;
        auto x = essai::bruit(45, 0.3, 3u);
        float* p[2] = {x.data(), nullptr};
        m.traiter(p, 1, 45, r, nullptr);
        EXPECT_EQ(m.styleCourant, 0);
        EXPECT_EQ(dureeFondu(m, 2), c.duree) << c.taux;
        EXPECT_EQ(m.stylePrecedent, 0);
        EXPECT_EQ(m.styleCourant, 2);
    }

    // Targets that change during a crossfade: only the last one counts, at the
    // first boundary after the crossfade; going back to the current style starts nothing.
    Moteur m;
    m.preparer(48000.0, 512, 1, 0);
    ReglagesMoteur r;
    std::vector<float> x(64, 0.1f);
    float* p[2] = {x.data(), nullptr};
    r.style = 1;
    m.traiter(p, 1, 64, r, nullptr);
    r.style = 4;
    m.traiter(p, 1, 64, r, nullptr); // the crossfade 1 -> 4 starts at sample 64
    EXPECT_EQ(m.styleCourant, 4);
    r.style = 3;
    m.traiter(p, 1, 64, r, nullptr);
    r.style = 5;
    m.traiter(p, 1, 64, r, nullptr);
    EXPECT_EQ(m.styleCourant, 4);
    EXPECT_LT(m.fondu, 1.0);
    std::vector<float> long_(1600, 0.1f);
    float* q[2] = {long_.data(), nullptr};
    m.traiter(q, 1, 1600, r, nullptr);
    EXPECT_EQ(m.stylePrecedent, 4);
    EXPECT_EQ(m.styleCourant, 5);

    Moteur n;
    n.preparer(48000.0, 512, 1, 0);
    r.style = 2;
    n.traiter(p, 1, 40, r, nullptr);
    r.style = 0;
    n.traiter(p, 1, 10, r, nullptr); // samples 40..49: no boundary
    r.style = 2;
    n.traiter(p, 1, 64, r, nullptr);
    EXPECT_EQ(n.fondu, 1.0);
    EXPECT_EQ(n.styleCourant, 2);
}
} // namespace

namespace
{
// The wide-vector path (AVX2, when the processor has it) and the SSE2 path give
// the same bits, for every style, both channel counts, each oversampling factor
// and through crossfades and moving settings.
TEST(MoteurVoies, LargesEtEtroitesDonnentLesMemesBits)
{
    const int n = 9000;
    const auto g = essai::musique(n, 0.8, 31u);
    const auto d = essai::bruit(n, 0.6, 32u);
    const auto rendreTout = [&]() {
        std::vector<std::vector<float>> sorties;
        for (const double taux : {48000.0, 96000.0, 192000.0})
            for (int style = 0; style < 6; ++style)
                for (const bool stereo : {false, true})
                {
                    Moteur m;
                    m.preparer(taux, 512, 2, 0);
                    const auto r = essai::rendre(m, g, stereo ? d : std::vector<float>{}, {100, 37},
                                                 [style](int pos) {
                                                     ReglagesMoteur x;
                                                     x.style = pos < 4000 ? style : (style + 1) % 6;
                                                     x.drive = pos < 2000 ? 30.0f : 95.0f;
                                                     x.caractere = 40.0f;
                                                     x.ton = 50.0f;
                                                     x.coupeBas = 80.0f;
                                                     x.autoGain = true;
                                                     return x;
                                                 });
                    sorties.push_back(r.gauche);
                    sorties.push_back(r.droite);
                    sorties.push_back(r.ajout);
                }
        return sorties;
    };
    const bool present = permettreVoiesLarges(false);
    EXPECT_FALSE(voiesLarges());
    const auto etroites = rendreTout();
    permettreVoiesLarges(true);
    EXPECT_EQ(voiesLarges(), present);
    const auto larges = rendreTout();
    ASSERT_EQ(etroites.size(), larges.size());
    for (size_t k = 0; k < etroites.size(); ++k)
        EXPECT_TRUE(etroites[k] == larges[k]) << "render " << k;
    if (!present)
        std::printf("AVX2 absent: only the SSE2 path was compared with itself\n");
}
} // namespace
