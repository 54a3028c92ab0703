#pragma once
// Fixed equaliser sections that colour each style around its shaper, and the
// biquad design behind them (audio-EQ-cookbook peaking and shelving filters,
// shelf slope set by Q).
//
// Entry roles per style: 0 before the shaper, gain scaled by the drive weight;
// 1 and 2 a pre-emphasis at full gain, undone after the shaper by their exact
// inverses; 3..5 after the shaper, gain scaled by the drive weight.

#include <cstdint>

enum TypeFiltre : int32_t
{
    aucun = 0,         // identity
    plateauGrave = 1,  // low shelf
    plateauAigu = 2,   // high shelf
    cloche = 3,        // peaking
};

struct FiltreStyle
{
    TypeFiltre type;
    double frequence;  // Hz
    double gainDb;
    double q;
};

extern const FiltreStyle filtresStyles[6][6];

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); the default is the identity.
struct Biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// Designs `filtre` with `gainDb` in place of its own gain at `frequence` Hz.
// The corner is kept at or below 0.45 * rate so low rates stay stable; a type
// `aucun` or a gain below 1e-9 dB gives exactly the identity.
Biquad concevoirBiquad(const FiltreStyle& filtre, double gainDb, double frequence);

// Exact inverse: numerator and denominator swapped and renormalised.
Biquad inverserBiquad(const Biquad& b);
