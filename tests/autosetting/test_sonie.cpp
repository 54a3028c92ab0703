// Loudness against an independent reference (libebur128) and the EBU test cases.

#include "mesureur.h"
#include "signaux.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace dovrane::autoreglage;
using namespace dovrane::autoreglage::essais;

namespace
{
// The reference library takes frames interleaved, so each sample of channel c at index i goes to i
// × canaux + c before one add call; EBUR128_MODE_I is the mode that allows the gated integrated
// loudness read back in LUFS.
double sonieReference (const Enregistrement& e, double taux)
{
    const unsigned canaux = static_cast<unsigned> (e.canaux.size());
    // The rate is truncated to an integer for the library, so 44100.0 becomes 44100. A null state
    // only records a failure here, and the calls below still run.
    ebur128_state* etat = ebur128_init (canaux, static_cast<unsigned long> (taux), EBUR128_MODE_I);
    EXPECT_NE (etat, nullptr);
    std::vector<float> entrelace (e.longueur() * canaux);
    for (size_t i = 0; i < e.longueur(); ++i)
        for (unsigned c = 0; c < canaux; ++c)
            entrelace[i * canaux + c] = e.canaux[c][i];
    ebur128_add_frames_float (etat, entrelace.data(), e.longueur());
    double sonie = 0.0;
    // The status code is ignored, so a failed read leaves sonie at 0.0.
    ebur128_loudness_global (etat, &sonie);
    ebur128_destroy (&etat);
    return sonie;
}

// Pink noise whose level moves by segments, some of them under the relative gate,
// so that both gates take part.
Enregistrement bruitEnMarches (int canaux, double taux, std::uint64_t graine)
{
    // Five segments whose RMS runs from 0.2 down to 0.004, a span of about 34 dB, so some segments
    // fall under the relative gate. Each segment takes the next seed, so no two segments repeat
    // the same noise.
    const double niveaux[] = { 0.1, 0.02, 0.2, 0.004, 0.05 };
    Enregistrement e (canaux, 0);
    std::uint64_t g = graine;
    for (const double rms : niveaux)
        e.ajouter (bruitRose (canaux, taux, 1.3, rms, g++));
    return e;
}
} // namespace

struct CasReference
{
    // Tolerance in LU. The 44.1 kHz case allows 0.1 where the other rates allow 0.05.
    double taux;
    int canaux;
    double tolerance;
};

// Lets gtest print a case as its rate and channel count in failure messages instead of raw bytes.
void PrintTo (const CasReference& c, std::ostream* os) { *os << c.taux << " Hz, " << c.canaux << " canal(aux)"; }

class SonieContreReference : public ::testing::TestWithParam<CasReference> {};

TEST_P (SonieContreReference, IntegreeSuitLaReference)
{
    const auto cas = GetParam();
    auto e = bruitEnMarches (cas.canaux, cas.taux, 7);
    const double attendu = sonieReference (e, cas.taux);
    // The same stepped noise goes through the analyser and through libebur128, and the two
    // integrated values must agree within the case's tolerance.
    const Bilan b = analyserEcoute (e.vue(), cas.taux);
    ASSERT_TRUE (b.valide);
    EXPECT_NEAR (b.sonieIntegree, attendu, cas.tolerance) << "taux " << cas.taux;

    // A plain sine high in the band, where the shelf of the weighting matters.
    auto s = sinus (cas.canaux, 9000.0, cas.taux, -12.0, 2.0);
    EXPECT_NEAR (analyserEcoute (s.vue(), cas.taux).sonieIntegree, sonieReference (s, cas.taux), cas.tolerance);
}

// Three rates in stereo plus one mono case at 48 kHz, so the channel sum is checked both with and
// without a second channel.
INSTANTIATE_TEST_SUITE_P (Taux, SonieContreReference,
                          ::testing::Values (CasReference { 44100.0, 2, 0.1 }, CasReference { 48000.0, 2, 0.05 },
                                             CasReference { 96000.0, 2, 0.05 }, CasReference { 48000.0, 1, 0.05 }));

// EBU Tech 3341, stereo 1 kHz sines (levels are peak dBFS per channel).
struct CasEbu
{
    const char* nom;
    std::vector<Segment> segments;
    double attendu;
};

void PrintTo (const CasEbu& c, std::ostream* os) { *os << c.nom; }

class Tech3341 : public ::testing::TestWithParam<CasEbu> {};

TEST_P (Tech3341, SonieIntegree)
{
    // Each segment is a pair of a peak level in dBFS and a duration in seconds. The signal is a 1
    // kHz stereo sine at 48 kHz, and the integrated value must be within 0.1 LU.
    const auto& cas = GetParam();
    auto e = sinusParSegments (2, 1000.0, 48000.0, cas.segments);
    const Bilan b = analyserEcoute (e.vue(), 48000.0);
    ASSERT_TRUE (b.valide);
    EXPECT_NEAR (b.sonieIntegree, cas.attendu, 0.1) << cas.nom;
}

// The name generator turns the parameter index into "cas1" to "cas5", so filters and reports use
// stable names.
INSTANTIATE_TEST_SUITE_P (
    Cas, Tech3341,
    ::testing::Values (CasEbu { "cas 1", { { -23.0, 20.0 } }, -23.0 }, CasEbu { "cas 2", { { -33.0, 20.0 } }, -33.0 },
                       CasEbu { "cas 3", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0 },
                       CasEbu { "cas 4", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 20.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, -23.0 },
                       CasEbu { "cas 5", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, -23.0 }),
    [] (const auto& p) { return "cas" + std::to_string (p.index + 1); });

class Tech3342 : public ::testing::TestWithParam<CasEbu> {};

TEST_P (Tech3342, PlageDeSonie)
{
    const auto& cas = GetParam();
    auto e = sinusParSegments (2, 1000.0, 48000.0, cas.segments);
    const Bilan b = analyserEcoute (e.vue(), 48000.0);
    // A NaN range would never meet EXPECT_NEAR cleanly, so finiteness is asserted first and stops
    // the case.
    ASSERT_TRUE (std::isfinite (b.plageSonie)) << cas.nom;
    EXPECT_NEAR (b.plageSonie, cas.attendu, 1.0) << cas.nom;
}

INSTANTIATE_TEST_SUITE_P (
    Cas, Tech3342,
    ::testing::Values (CasEbu { "cas 1", { { -20.0, 20.0 }, { -30.0, 20.0 } }, 10.0 },
                       CasEbu { "cas 2", { { -20.0, 20.0 }, { -15.0, 20.0 } }, 5.0 },
                       CasEbu { "cas 3", { { -40.0, 20.0 }, { -20.0, 20.0 } }, 20.0 },
                       CasEbu { "cas 4", { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }, 15.0 }),
    [] (const auto& p) { return "cas" + std::to_string (p.index + 1); });

TEST (Sonie, SinusPleineEchelle997Hz)
{
    // A full-scale sine has a mean square of 0.5, which is −3.01 dB, so one channel reads −3.01
    // LUFS on all three time scales.
    auto mono = sinus (1, 997.0, 48000.0, 0.0, 3.0);
    const Bilan b = analyserEcoute (mono.vue(), 48000.0);
    EXPECT_NEAR (b.sonieIntegree, -3.01, 0.02);
    EXPECT_NEAR (b.sonieMomentanee, -3.01, 0.02);
    EXPECT_NEAR (b.sonieCourte, -3.01, 0.02);

    auto stereo = sinus (2, 997.0, 48000.0, 0.0, 3.0);
    // Two equal channels double the summed power, which adds 3.01 dB and brings the reading to 0
    // LUFS.
    EXPECT_NEAR (analyserEcoute (stereo.vue(), 48000.0).sonieIntegree, 0.0, 0.02);
}

TEST (Sonie, BlocsEtSilence)
{
    // 19199 samples hold no 400 ms block, 19200 exactly one.
    auto court = sinus (1, 997.0, 48000.0, -10.0, 0.0);
    // The sine's samples are replaced by a constant 0.25, and its length decides how many 400 ms
    // blocks fit: 0.4 × 48000 = 19200.
    court.canaux[0].assign (19199, 0.25f);
    Bilan b = analyserEcoute (court.vue(), 48000.0);
    EXPECT_FALSE (b.valide);
    EXPECT_TRUE (std::isinf (b.sonieIntegree) && b.sonieIntegree < 0);
    EXPECT_TRUE (std::isinf (b.sonieMomentanee));
    // The duration is still reported for a recording too short for any block.
    EXPECT_NEAR (b.duree, 19199.0 / 48000.0, 1e-12);

    court.canaux[0].push_back (0.25f);
    b = analyserEcoute (court.vue(), 48000.0);
    EXPECT_TRUE (b.valide);
    // With exactly one block, the integrated and momentary values come from the same single block.
    EXPECT_DOUBLE_EQ (b.sonieIntegree, b.sonieMomentanee);
    EXPECT_TRUE (std::isinf (b.sonieCourte)); // no 3 s block yet
    // One block gives no short-term values, so the range is NaN rather than 0.
    EXPECT_TRUE (std::isnan (b.plageSonie));

    // Two seconds of zeros in two channels. No block passes the gates, so the result is invalid.
    Enregistrement silence (2, 96000);
    b = analyserEcoute (silence.vue(), 48000.0);
    EXPECT_FALSE (b.valide);
    EXPECT_TRUE (std::isinf (b.sonieIntegree));
    // 20 × log10(1e-20) = −400 dB.
    EXPECT_DOUBLE_EQ (b.creteVraie, -400.0); // the 1e-20 amplitude floor
}

TEST (Sonie, CentileEtPortes)
{
    // Interpolates linearly on the sorted values: 0.1 × (5 − 1) = 0.4, so 1 + 0.4 × (2 − 1) = 1.4,
    // whatever the input order. For p = 0.95 the position is 3.8, which gives 4.8.
    EXPECT_NEAR (centile ({ 5, 3, 1, 4, 2 }, 0.1), 1.4, 1e-12);
    EXPECT_NEAR (centile ({ 1, 2, 3, 4, 5 }, 0.95), 4.8, 1e-12);
    EXPECT_TRUE (std::isnan (centile ({}, 0.5)));

    // Blocks at −20 and −40 LUFS: the relative gate (−10 LU) drops the quiet ones.
    const double fort = std::pow (10.0, (-20.0 + 0.691) / 10.0);
    const double faible = std::pow (10.0, (-40.0 + 0.691) / 10.0);
    const double tresFaible = std::pow (10.0, (-80.0 + 0.691) / 10.0);
    // The −80 block fails the absolute gate. The mean of the other three sits at −20 +
    // 10·log10(2.01 / 3) ≈ −21.74, so the relative gate is ≈ −31.74, which drops the −40 block.
    // The loudness of the kept blocks 0 and 2 is −20.
    const auto r = sonieAvecPortes ({ fort, faible, fort, tresFaible }, -10.0);
    EXPECT_NEAR (r.first, -20.0, 1e-9);
    EXPECT_EQ (r.second, (std::vector<int> { 0, 2 }));

    // When every block is gated out, the loudness is −inf and the list of kept indices is empty.
    const auto vide = sonieAvecPortes ({ tresFaible }, -10.0);
    EXPECT_TRUE (std::isinf (vide.first));
    EXPECT_TRUE (vide.second.empty());
}
