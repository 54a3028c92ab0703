#include "reechantillonneur.h"
#include "signaux.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dovrane::autoreglage;
using namespace dovrane::autoreglage::essais;

namespace
{
std::vector<float> aleatoire (size_t n, std::uint64_t graine)
{
    Hasard h (graine);
    std::vector<float> x (n);
    for (auto& v : x)
        v = static_cast<float> (h.uniforme());
    return x;
}

double amplitudeApres (int l, int m, double cyclesParEchantillon)
{
    Reechantillonneur r;
    r.concevoir (l, m);
    std::vector<float> x (8000), y;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (std::sin (2.0 * pi * cyclesParEchantillon * static_cast<double> (i)));
    r.traiter (x.data(), static_cast<int> (x.size()), y);
    // RMS × √2 over whole outputs past the start: a sampled peak would depend on the phase.
    double somme = 0.0;
    for (size_t k = 200; k < y.size(); ++k)
        somme += static_cast<double> (y[k]) * y[k];
    return std::sqrt (2.0 * somme / static_cast<double> (y.size() - 200));
}
} // namespace

TEST (Reechantillonneur, Bessel)
{
    EXPECT_DOUBLE_EQ (besselI0Analyse (0.0), 1.0);
    EXPECT_NEAR (besselI0Analyse (1.0), 1.2660658777520082, 1e-13);
    for (const double x : { 0.5, 3.0, 7.85726, 12.0 })
        EXPECT_NEAR (besselI0Analyse (x) / std::cyl_bessel_i (0.0, x), 1.0, 1e-12) << x;
}

TEST (Reechantillonneur, IdentiteUnSurUn)
{
    Reechantillonneur r;
    r.concevoir (1, 1);
    const auto x = aleatoire (300, 3);
    std::vector<float> y;
    r.traiter (x.data(), 32, y);
    EXPECT_TRUE (y.empty()); // output 0 waits for the 32 inputs after it
    r.traiter (x.data() + 32, 1, y);
    ASSERT_EQ (y.size(), 1u);
    r.traiter (x.data() + 33, 267, y);
    ASSERT_EQ (y.size(), 300u - 32u);
    for (size_t k = 0; k < y.size(); ++k)
        EXPECT_NEAR (y[k], x[k], 1e-6) << k;
}

TEST (Reechantillonneur, GainContinuUnite)
{
    for (const auto& [l, m] : { std::pair { 160, 147 }, std::pair { 3, 2 }, std::pair { 1, 2 }, std::pair { 147, 160 } })
    {
        Reechantillonneur r;
        r.concevoir (l, m);
        std::vector<float> x (3000, 1.0f), y;
        r.traiter (x.data(), static_cast<int> (x.size()), y);
        ASSERT_GT (y.size(), 200u);
        // Once the ring holds no more of the silence before the recording.
        const size_t premier = static_cast<size_t> ((32.0 * l) / m) + 2;
        for (size_t k = premier; k < y.size(); ++k)
            ASSERT_NEAR (y[k], 1.0f, 2e-6) << l << "/" << m << " sortie " << k;
        // The first outputs still see the silence before the recording.
        double ecart = 0.0;
        for (size_t k = 0; k < 10; ++k)
            ecart = std::max (ecart, std::abs (y[k] - 1.0));
        EXPECT_GT (ecart, 0.01) << l << "/" << m;
    }
}

TEST (Reechantillonneur, NombreDeSortiesIndependantDuDecoupage)
{
    const int n = 9000;
    const auto x = aleatoire (n, 11);
    Reechantillonneur entier;
    entier.concevoir (160, 147);
    std::vector<float> enUneFois;
    entier.traiter (x.data(), n, enUneFois);

    // Exactly the outputs k with floor(k·147/160) ≤ n − 33.
    size_t attendu = 0;
    while ((static_cast<std::int64_t> (attendu) * 147) / 160 <= n - 33)
        ++attendu;
    EXPECT_EQ (enUneFois.size(), attendu);
    EXPECT_EQ (entier.nombreSorties(), static_cast<std::int64_t> (attendu));
    EXPECT_EQ (entier.nombreEntrees(), n);

    Reechantillonneur morceaux;
    morceaux.concevoir (160, 147);
    std::vector<float> parMorceaux;
    Hasard h (5);
    for (int debut = 0; debut < n;)
    {
        const int taille = std::min (n - debut, 1 + static_cast<int> ((h.uniforme() + 1.0) * 350.0));
        morceaux.traiter (x.data() + debut, taille, parMorceaux);
        debut += taille;
    }
    morceaux.traiter (x.data(), 0, parMorceaux); // nothing for n ≤ 0
    ASSERT_EQ (parMorceaux.size(), enUneFois.size());
    for (size_t k = 0; k < enUneFois.size(); ++k)
        ASSERT_EQ (parMorceaux[k], enUneFois[k]) << k;

    // reinitialiser starts over from silence with the same design.
    morceaux.reinitialiser();
    std::vector<float> encore;
    morceaux.traiter (x.data(), n, encore);
    EXPECT_EQ (encore, enUneFois);
}

TEST (Reechantillonneur, CoupureAuQuartPourUnDemi)
{
    // Halving: the cut-off sits at a quarter of the input rate.
    EXPECT_NEAR (amplitudeApres (1, 2, 0.1), 1.0, 0.01);
    EXPECT_LT (amplitudeApres (1, 2, 0.4), 1e-3);
    // Up 160/147: the input band is kept whole, nothing above it is made.
    EXPECT_NEAR (amplitudeApres (160, 147, 0.45), 1.0, 0.02);
}
