#pragma once
// The filters of the engine's measures, designed for the host rate: the
// K-weighting of the automatic gain's loudness means (ITU-R BS.1770, two
// stages) and the low-pass that band-limits the added and dry energies.

#include "filtres_styles.h"

// The two K-weighting stages: the high shelf, then the high-pass.
void concevoirPonderationK(double frequence, Biquad& etage1, Biquad& etage2);

// Second-order Butterworth low-pass at 0.42 times the rate, 20 kHz at most.
Biquad concevoirPasseBasMesure(double frequence);
