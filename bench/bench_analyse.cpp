// The listening analysis of a whole capture: what the Auto's worker runs once
// before the Drive search. 6 s of stereo, the length the Auto captures.

#include "decision.h"
#include "mesureur.h"
#include "rendu.h"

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

// ---------------------------------------------------------------------------
// calculer end to end: the listening analysis, the type guess and every render
// of the Drive search, on 6 s of a stereo bass line (the track name "Bass"
// types it by name, and its level crosses the target between Drive 0 and 100,
// so the search makes all fourteen renders). With several threads the wall
// time is what the musician waits for, hence UseRealTime.
namespace
{
struct EnregistrementBasse
{
    std::vector<float> gauche, droite;
    const float* canaux[2];

    explicit EnregistrementBasse (double frequence)
    {
        const int n = static_cast<int> (std::ceil (6.0 * frequence));
        gauche.resize (static_cast<size_t> (n));
        droite.resize (static_cast<size_t> (n));
        uint32_t graine = 2024u;
        for (int i = 0; i < n; ++i)
        {
            graine = graine * 1664525u + 1013904223u;
            const double bruit = (static_cast<double> (graine >> 8) / 8388608.0 - 1.0) * 0.01;
            const double t = i / frequence;
            const double basse = 0.45 * std::sin (2.0 * 3.14159265358979323846 * 55.0 * t)
                               + 0.1 * std::sin (2.0 * 3.14159265358979323846 * 110.0 * t);
            gauche[static_cast<size_t> (i)] = static_cast<float> (basse + bruit);
            droite[static_cast<size_t> (i)] = static_cast<float> (basse - bruit);
        }
        canaux[0] = gauche.data();
        canaux[1] = droite.data();
    }

    dovrane::autoreglage::VueAudio vue() const
    {
        return { canaux, 2, static_cast<int> (gauche.size()) };
    }
};

// Arguments: the sample rate, then the render threads of the Drive search
// (the calling thread included; 1 is the serial search).
void BM_calculer (benchmark::State& etat)
{
    const double frequence = static_cast<double> (etat.range (0));
    const EnregistrementBasse enregistrement (frequence);
    dovrane::autoreglage::OptionsCalcul options;
    options.fils = static_cast<int> (etat.range (1));
    for (auto _ : etat)
    {
        auto r = dovrane::autoreglage::calculer (enregistrement.vue(), frequence, "Bass", options);
        benchmark::DoNotOptimize (r.reglages.data());
    }
    etat.SetLabel ("6 s stereo");
}

// One render of the search: a fresh engine (the serial search's) against one
// engine reused render after render (each thread's in the parallel search).
void BM_rendu (benchmark::State& etat)
{
    const double frequence = static_cast<double> (etat.range (0));
    const bool reutilise = etat.range (1) != 0;
    const EnregistrementBasse enregistrement (frequence);
    dovrane::autoreglage::Rendu rendu (enregistrement.vue(), frequence, 1, 50.0);
    for (auto _ : etat)
    {
        const double n = reutilise ? rendu.niveau (37.5)
                                   : dovrane::autoreglage::niveauApres (enregistrement.vue(), frequence, 1, 37.5, 50.0);
        benchmark::DoNotOptimize (n);
    }
    etat.SetLabel (reutilise ? "6 s stereo, Tube, reused engine" : "6 s stereo, Tube, fresh engine");
}
} // namespace

BENCHMARK (BM_calculer)
    ->ArgNames ({ "taux", "fils" })
    ->Args ({ 48000, 1 })->Args ({ 48000, 2 })->Args ({ 48000, 4 })->Args ({ 48000, 8 })
    ->Args ({ 192000, 1 })->Args ({ 192000, 2 })->Args ({ 192000, 4 })->Args ({ 192000, 8 })
    ->Args ({ 44100, 1 })->Args ({ 44100, 8 })->Args ({ 96000, 1 })->Args ({ 96000, 8 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK (BM_rendu)->ArgNames ({ "taux", "reutilise" })->Args ({ 48000, 0 })->Args ({ 48000, 1 })->Unit (benchmark::kMillisecond);
