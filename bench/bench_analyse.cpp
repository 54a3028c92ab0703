// The listening analysis of a whole capture: what the Auto's worker runs once
// before the Drive search. 6 s of stereo, the length the Auto captures.

#include "mesureur.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using namespace dovrane::autoreglage;

// Six seconds of stereo: a chord of sines over a noise floor, different per channel.
std::vector<std::vector<float>> captureStereo (double taux)
{
    const size_t n = static_cast<size_t> (6.0 * taux);
    std::vector<std::vector<float>> canaux (2, std::vector<float> (n));
    std::uint64_t etat = 12345;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < n; ++i)
        {
            etat = etat * 6364136223846793005ull + 1442695040888963407ull;
            const double bruit = static_cast<double> (etat >> 11) * (2.0 / 9007199254740992.0) - 1.0;
            const double t = static_cast<double> (i) / taux;
            canaux[c][i] = static_cast<float> (0.2 * std::sin (2.0 * 3.141592653589793 * 110.0 * t)
                                               + 0.1 * std::sin (2.0 * 3.141592653589793 * (660.0 + 3.0 * c) * t)
                                               + 0.05 * bruit);
        }
    return canaux;
}
} // namespace

static void BM_analyserEcoute (benchmark::State& etat)
{
    const double taux = static_cast<double> (etat.range (0));
    const auto canaux = captureStereo (taux);
    const float* pointeurs[2] = { canaux[0].data(), canaux[1].data() };
    const VueAudio vue { pointeurs, 2, static_cast<int> (canaux[0].size()) };
    for (auto _ : etat)
    {
        Bilan b = analyserEcoute (vue, taux);
        benchmark::DoNotOptimize (b);
    }
    etat.counters["secondes_audio_par_seconde"] =
        benchmark::Counter (6.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_analyserEcoute)->Arg (48000)->Arg (44100)->Arg (96000)->Unit (benchmark::kMillisecond);
