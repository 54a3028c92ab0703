#pragma once

#include <cstdint>
#include <vector>

namespace dovrane::autoreglage
{
// Rational polyphase resampler (up by L, down by M) that brings a recording to
// the listening analysis's rate. Kaiser-windowed sinc prototype, 64 taps per
// phase, each phase normalised to unit gain at 0 Hz. Output k stands for input
// instant k·M/L and is produced once the 32 inputs after it have arrived; the
// ring starts as silence and there is no flush, so the tail of a recording that
// never gets its 32 following samples yields no output.
//
// Runs once over a whole recording on the analysis worker thread; successive
// traiter calls continue each other seamlessly, whatever their sizes.
class Reechantillonneur
{
public:
    Reechantillonneur() = default;

    // Designs the phases for L/M (both positive, at most 1024) and clears the state.
    void concevoir (int haut, int bas);

    // Consumes n input samples and appends every output sample that has become computable.
    void traiter (const float* entree, int n, std::vector<float>& sortie);

    // Back to an empty ring and zero counters; the design stays.
    void reinitialiser();

    int facteurHaut() const noexcept { return haut; }
    int facteurBas() const noexcept { return bas; }
    std::int64_t nombreEntrees() const noexcept { return entrees; }
    std::int64_t nombreSorties() const noexcept { return sorties; }
    const std::vector<float>& coefficientsPhases() const noexcept { return coefficients; }

private:
    std::int32_t haut = 1;
    std::int32_t bas = 1;
    std::int32_t tapsParPhase = 64;
    std::vector<float> coefficients; // phase p at p·T .. p·T + T − 1, oldest input first
    std::vector<float> anneau;       // doubled ring: the last T inputs at position .. position + T − 1
    std::int32_t position = 0;
    std::int64_t entrees = 0;
    std::int64_t sorties = 0;
};

// Modified Bessel function of order 0, for the Kaiser window.
double besselI0Analyse (double x);
} // namespace dovrane::autoreglage
