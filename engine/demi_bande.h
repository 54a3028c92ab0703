#pragma once
// One 2x half-band oversampling stage: a linear-phase FIR designed with a
// Kaiser window, run in polyphase form both ways (up: n samples in, 2n out;
// down: 2n in, n out), with an independent history per channel (0 or 1).
//
// Only concevoir and allouer allocate; interpoler, decimer and vider run on the
// audio thread. All history lives in the per-channel rings, so cutting a signal
// into calls of any sizes gives bit-identical output.

#include <array>
#include <cstdint>
#include <vector>

// Design row of each stage of the cascade (stage 0 between the host rate and
// twice it): t, giving 4t + 3 prototype taps, and the stop-band attenuation in dB.
constexpr int32_t tapsDemiBande[4] = {44, 9, 6, 5};
constexpr double attenuationsDemiBande[4] = {125.0, 130.0, 140.0, 145.0};

// The filter loops use AVX when the processor has it and SSE2 otherwise, with
// identical results. For tests that compare the two paths: allows or forbids
// the AVX path (not thread-safe; call before processing) and tells whether the
// processor has AVX at all.
bool demiBandeLargeurAvx(bool permis);

// Modified Bessel function of the first kind, order 0 (the Kaiser window).
double besselI0(double x);

// Doubled rings: a ring of length L lives in 2L floats and each sample is
// written at p and p + L, so the last L samples are always contiguous.
struct EtatDemiBande
{
    std::vector<float> montee;    // upsampler input, L = 2t + 2
    std::vector<float> paires;    // downsampler even inputs, L = 2t + 2
    std::vector<float> impaires;  // downsampler odd inputs, L = t + 2
    int32_t positionMontee = 0;
    int32_t positionPaires = 0;
    int32_t positionImpaires = 0;
};

struct DemiBande
{
    int32_t taps = 0;
    // The t + 1 non-zero side taps, doubled, outermost first; the centre tap
    // (0.5) and the mirrored half are implicit.
    std::vector<float> coefficients;
    std::array<EtatDemiBande, 2> etats;

    // Designs the coefficients for t (4t + 3 taps) and a stop-band attenuation in dB.
    void concevoir(int32_t t, double attenuationDb);
    // Sizes both channels' rings for the current taps, zeroed, positions 0.
    void allouer();
    // Zeroes both channels' rings and positions without changing any size.
    void vider();
    // n samples at the low rate in, 2n at the high rate out; delays by 2t + 1
    // samples of the high rate. entree and sortie must not overlap.
    void interpoler(int canal, const float* entree, float* sortie, int n);
    // 2n samples at the high rate in, n at the low rate out; delays by 2t + 1
    // samples of the high rate.
    void decimer(int canal, const float* entree, float* sortie, int n);

private:
    // Linear copies of the histories for one call, so the filter loops run
    // over several outputs at once without ring arithmetic. Sized by allouer.
    std::vector<float> travail;
};
