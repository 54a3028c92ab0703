#include "filtres_mesure.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

// tan(pi * fc / f) of a bilinear design reaches pi/2 when the rate falls to
// twice fc, and the filter turns unstable past it. Below 0.45 * pi the argument
// is used as it is, so every usual rate keeps its exact coefficients; lower rates
// hold the warped frequency just under Nyquist.
inline double tangenteBornee(double argument)
{
    constexpr double limite = 0.45 * pi;
    return std::tan(argument < limite ? argument : limite);
}
} // namespace

void concevoirPonderationK(double frequence, Biquad& etage1, Biquad& etage2)
{
    const double f = frequence;
    {
        const double K = tangenteBornee(5284.078578647628 / f);
        const double Q = 0.7071752369554196;
        const double Vh = std::pow(10.0, 0.19999219269866736);
        const double Vb = std::pow(Vh, 0.4996667741545416);
        const double a0 = 1.0 + K / Q + K * K;
        etage1.b0 = (Vh + Vb * K / Q + K * K) / a0;
        etage1.b1 = 2.0 * (K * K - Vh) / a0;
        etage1.b2 = (Vh - Vb * K / Q + K * K) / a0;
        etage1.a1 = 2.0 * (K * K - 1.0) / a0;
        etage1.a2 = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double K = tangenteBornee(119.8061151453059 / f);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        etage2.b0 = 1.0;
        etage2.b1 = -2.0;
        etage2.b2 = 1.0;
        etage2.a1 = 2.0 * (K * K - 1.0) / a0;
        etage2.a2 = (1.0 - K / Q + K * K) / a0;
    }
}

Biquad concevoirPasseBasMesure(double frequence)
{
    const double f = frequence;
    const double fc = std::min(0.42 * f, 20000.0);
    const double w = 2.0 * pi * fc / f;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha;
    const double cw = std::cos(w);
    Biquad passeBas;
    passeBas.b0 = (1.0 - cw) * 0.5 / a0;
    passeBas.b2 = passeBas.b0;
    passeBas.b1 = (1.0 - cw) / a0;
    passeBas.a1 = -2.0 * cw / a0;
    passeBas.a2 = (1.0 - alpha) / a0;
    return passeBas;
}
