// Blocks longer than the maximum the host declared in setupProcessing. The
// SDK defines it as the maximum, but hosts get it wrong (around a change of
// buffer size, for one); JUCE's wrapper sized its buffers from it and wrote
// past them. Such a block must come out exactly as the same audio does in
// blocks within the maximum, with the parameter changes of each piece applied
// where a host's legal blocks would carry them.
#include "hote_velmora.h"

#include <cmath>
#include <cstring>
#include <map>

using namespace Steinberg;
using hotesdk::ParamID;

namespace
{
constexpr double frequence = 48000.0;

// Stereo music-like input: two detuned tones, a chirp and a little noise
// from a fixed seed, different on each channel.
std::vector<std::vector<float>> signalDEntree (size_t longueur)
{
    std::vector<std::vector<float>> canaux (2, std::vector<float> (longueur));
    uint32_t graine = 12345u;
    for (size_t i = 0; i < longueur; ++i)
    {
        const double t = (double) i / frequence;
        graine = graine * 1664525u + 1013904223u;
        const double bruit = ((double) (graine >> 8) / 16777216.0 - 0.5) * 0.05;
        const double commun = 0.3 * std::sin (2.0 * M_PI * 110.0 * t) + 0.15 * std::sin (2.0 * M_PI * (300.0 + 900.0 * t) * t);
        canaux[0][i] = (float) (commun + 0.2 * std::sin (2.0 * M_PI * 441.0 * t) + bruit);
        canaux[1][i] = (float) (commun + 0.2 * std::sin (2.0 * M_PI * 659.0 * t) - bruit);
    }
    return canaux;
}

// A parameter change at an absolute position of the stream.
struct Changement
{
    ParamID id;
    int64_t position;
    double valeur;
};

// The stream through one fresh instance prepared with this maximum, cut into
// these blocks; each change goes to the block that holds its position, at its
// offset there. The output, or empty after a failure.
std::vector<std::vector<float>> rendre (int32 tailleMax, const std::vector<int32>& blocs,
                                         const std::vector<std::vector<float>>& entree,
                                         const std::vector<std::pair<const char*, double>>& reglages,
                                         const std::vector<Changement>& changements)
{
    auto hote = ouvrirVelmora();
    if (! hote->pret())
        return {};
    for (const auto& [titre, valeur] : reglages)
        EXPECT_EQ (hote->regler (hote->identifiant (titre), valeur), kResultOk) << titre;
    EXPECT_EQ (hote->preparer (frequence, tailleMax, 2), kResultOk);

    std::vector<hotesdk::Bloc> suite (blocs.size());
    int64_t debut = 0;
    for (size_t b = 0; b < blocs.size(); ++b)
    {
        const auto n = blocs[b];
        auto& bloc = suite[b];
        bloc.echantillons = n;
        bloc.contexte.state = Vst::ProcessContext::kPlaying;
        for (const auto& canal : entree)
            bloc.entree.emplace_back (canal.begin() + debut, canal.begin() + debut + n);
        std::map<ParamID, std::vector<std::pair<int32, double>>> files;
        for (const auto& c : changements)
            if (c.position >= debut && c.position < debut + n)
                files[c.id].emplace_back ((int32) (c.position - debut), c.valeur);
        for (auto& [id, points] : files)
            bloc.changements.ajouterAuxDecalages (id, points);
        debut += n;
    }
    if (hote->traiterALaSuite (suite) != kResultOk)
    {
        ADD_FAILURE() << "process refused a block";
        return {};
    }
    std::vector<std::vector<float>> sortie (2);
    for (const auto& bloc : suite)
        for (size_t c = 0; c < 2; ++c)
            sortie[c].insert (sortie[c].end(), bloc.sortie[c].begin(), bloc.sortie[c].end());
    hote->fermer();
    return sortie;
}
} // namespace

class BlocsLongs : public ::testing::TestWithParam<int32>
{
};

TEST_P (BlocsLongs, RendusCommeEnBlocsPermis)
{
    // Blocks just over the maximum, at eight times it, 65536 samples, then
    // blocks of the maximum and of one sample after them.
    const int32 m = GetParam();
    const std::vector<int32> blocs = { m + 1, 8 * m, 65536, 2 * m + 64, m, 1 };
    size_t longueur = 0;
    for (auto n : blocs)
        longueur += (size_t) n;
    const auto entree = signalDEntree (longueur);

    // A host keeping to the maximum cuts the same audio into blocks of it.
    std::vector<int32> permis;
    for (auto n : blocs)
        for (int32 reste = n; reste > 0; reste -= m)
            permis.push_back (std::min (reste, m));

    // Mix 0: exactly the input delayed by the latency, sample for sample.
    {
        const auto sortie = rendre (m, blocs, entree, { { "Drive", 1.0 }, { "Mix", 0.0 } }, {});
        ASSERT_EQ (sortie.size(), 2u);
        constexpr size_t latence = 104;
        for (size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ (sortie[c].size(), longueur);
            for (size_t i = 0; i < longueur; ++i)
                ASSERT_EQ (sortie[c][i], i < latence ? 0.0f : entree[c][i - latence]) << "channel " << c << ", sample " << i;
        }
    }

    // Drive 100, with changes inside the 65536-sample block: two pieces apart,
    // two points in one piece (the last counts), the host's bypass on and off.
    // Identical to the render in legal blocks, bit for bit.
    std::vector<Changement> changements;
    {
        auto hote = ouvrirVelmora();
        ASSERT_TRUE (hote->pret());
        const auto drive = hote->identifiant ("Drive"), bypass = hote->identifiantBypass();
        const int64_t debut65536 = 9 * (int64_t) m + 1;
        changements = { { drive, debut65536 + 5 * m + m / 2, 0.6 },
                        { drive, debut65536 + 20000, 0.9 },
                        { drive, debut65536 + 20000 + m / 3, 0.8 },
                        { bypass, debut65536 + 40000, 1.0 },
                        { bypass, debut65536 + 50000 + m / 2, 0.0 } };
    }
    const std::vector<std::pair<const char*, double>> reglages = { { "Style", 0.6 }, { "Drive", 1.0 } };
    const auto longs = rendre (m, blocs, entree, reglages, changements);
    const auto reference = rendre (m, permis, entree, reglages, changements);
    ASSERT_EQ (longs.size(), 2u);
    ASSERT_EQ (reference.size(), 2u);
    double ecart = 0;
    for (size_t c = 0; c < 2; ++c)
    {
        ASSERT_EQ (longs[c].size(), longueur);
        ASSERT_EQ (reference[c].size(), longueur);
        for (size_t i = 0; i < longueur; ++i)
        {
            ASSERT_EQ (std::memcmp (&longs[c][i], &reference[c][i], sizeof (float)), 0)
                << "channel " << c << ", sample " << i << ": " << longs[c][i] << " against " << reference[c][i];
            ecart += std::abs ((double) reference[c][i] - (i < 104 ? 0.0 : (double) entree[c][i - 104]));
        }
    }
    // The saturation really ran: the render is far from the delayed input.
    EXPECT_GT (ecart / (2.0 * (double) longueur), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Maxima, BlocsLongs, ::testing::Values (1, 32, 512),
                          [] (const ::testing::TestParamInfo<int32>& cas) { return "Max" + std::to_string (cas.param); });
