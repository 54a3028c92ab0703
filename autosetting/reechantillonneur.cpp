/*
 * Implements a rational polyphase resampler. concevoir builds a Kaiser-windowed sinc prototype of
 * 64·L+1 points and splits it into L phases of 64 taps, each scaled to sum to 1. traiter pushes
 * inputs into a doubled ring and emits every output whose input instant is at least 32 samples
 * behind the newest input. The counters entrees and sorties carry the stream across calls.
 */
#include "reechantillonneur.h"

#include <algorithm>
#include <cmath>

namespace dovrane::autoreglage
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double betaKaiser = 7.85726;
} // namespace

// Power series of the sum of ((x/2)^k/k!)^2: each term is the previous one times (x/2k)^2, and the
// loop stops once a term is under 1e-14 of the sum, or after 79 terms.
double besselI0Analyse (double x)
{
    double somme = 1.0;
    double terme = 1.0;
    for (int k = 1; k < 80; ++k)
    {
        const double r = x / (2.0 * k);
        terme *= r * r;
        somme += terme;
        if (terme < 1e-14 * somme)
            break;
    }
    return somme;
}

void Reechantillonneur::concevoir (int l, int m)
{
    haut = l;
    bas = m;
    tapsParPhase = 64;
    const int t = tapsParPhase;
    const int taille = l * t + 1;

    // Cut-off at half the lower of the two rates, in cycles per input sample.
    const double c = 0.5 * std::min (1.0, static_cast<double> (l) / static_cast<double> (m));
    const double i0Beta = besselI0Analyse (betaKaiser);

    std::vector<double> prototype (static_cast<size_t> (taille));
    for (int i = 0; i < taille; ++i)
    {
        // x runs from −32·L to 32·L in steps of 1/L input sample, so the window's u spans exactly
        // [−1, 1]; at the centre the sinc takes its limit 2c.
        const double x = static_cast<double> (i - 32 * l);
        const double temps = x / l;
        const double sinc = std::abs (temps) < 1e-12 ? 2.0 * c : std::sin (2.0 * pi * c * temps) / (pi * temps);
        const double u = x / (32.0 * l);
        const double fenetre = std::abs (u) <= 1.0 ? besselI0Analyse (betaKaiser * std::sqrt (1.0 - u * u)) / i0Beta : 0.0;
        prototype[static_cast<size_t> (i)] = fenetre * sinc;
    }

    coefficients.assign (static_cast<size_t> (l) * static_cast<size_t> (t), 0.0f);
    for (int phase = 0; phase < l; ++phase)
    {
        // Dividing by the sum of the phase's own taps gives every phase unit gain at 0 Hz.
        double s = 0.0;
        for (int m2 = 0; m2 < t; ++m2)
            s += prototype[static_cast<size_t> (phase + l * m2)];
        // Reversed so that tap 0 meets the oldest sample of the ring.
        for (int k = 0; k < t; ++k)
            coefficients[static_cast<size_t> (phase * t + k)] =
                static_cast<float> (prototype[static_cast<size_t> (phase + l * (t - 1 - k))] / s);
    }

    // Each input is written twice, T apart, so the last T inputs always lie contiguous from
    // position without any wrap.
    anneau.assign (static_cast<size_t> (2 * t), 0.0f);
    position = 0;
    entrees = 0;
    sorties = 0;
}

void Reechantillonneur::reinitialiser()
{
    std::fill (anneau.begin(), anneau.end(), 0.0f);
    position = 0;
    entrees = 0;
    sorties = 0;
}

void Reechantillonneur::traiter (const float* entree, int n, std::vector<float>& sortie)
{
    if (n <= 0 || entree == nullptr)
        return;
    const int t = tapsParPhase;
    if (anneau.size() != static_cast<size_t> (2 * t))
        anneau.assign (static_cast<size_t> (2 * t), 0.0f);
    // A default-constructed object has no coefficients, so its first call designs the 1/1 case
    // here.
    if (coefficients.size() != static_cast<size_t> (haut) * static_cast<size_t> (t))
        concevoir (haut, bas);

    const std::int64_t l = haut;
    const std::int64_t m = bas;
    const std::int64_t moitie = t / 2;

    for (int i = 0; i < n; ++i)
    {
        const float x = entree[i];
        anneau[static_cast<size_t> (position)] = x;
        anneau[static_cast<size_t> (position + t)] = x;
        const std::int64_t e = entrees;
        ++entrees;
        position = position + 1 == t ? 0 : position + 1;

        // Output k needs input f = floor(k·M/L) plus 32 later ones. For example, with L=3, M=2 and
        // k=5: v=10, f=3, phase 1, so it is emitted when input 35 arrives. When upsampling, one
        // input can release several outputs.
        for (;;)
        {
            const std::int64_t v = sorties * m;
            const std::int64_t f = v / l;
            const std::int64_t phase = v - l * f;
            if (e < f + moitie)
                break;
            const float* h = anneau.data() + position;
            const float* coef = coefficients.data() + phase * t;
            double somme = 0.0;
            for (int k = 0; k < t; ++k)
                somme += static_cast<double> (h[k]) * static_cast<double> (coef[k]);
            sortie.push_back (static_cast<float> (somme));
            ++sorties;
        }
    }
}
} // namespace dovrane::autoreglage
