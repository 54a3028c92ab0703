/*
 * Gives each of six styles six equaliser entries, with unused slots set to the neutral identity.
 * concevoirBiquad turns an entry into normalised cookbook coefficients for a given gain and rate.
 * inverserBiquad builds the exact inverse that undoes the full-gain pre-emphasis entries after the
 * shaper.
 */
#include "filtres_styles.h"

#include <algorithm>
#include <cmath>

namespace
{
// Its type aucun makes concevoirBiquad return the identity, whatever its frequency, gain and Q.
constexpr FiltreStyle neutre{aucun, 1000.0, 0.0, 0.707};
constexpr double pi = 3.14159265358979323846;
}

const FiltreStyle filtresStyles[6][6] = {
    // Warm
    {neutre, {plateauGrave, 300.0, 4.0, 0.707}, neutre, {plateauGrave, 120.0, 1.0, 0.707},
     {plateauAigu, 7000.0, -2.0, 0.707}, neutre},
    // Tube
    {neutre, {cloche, 1800.0, 4.0, 0.7}, neutre, {cloche, 220.0, 1.2, 0.8},
     {plateauAigu, 12000.0, -1.5, 0.707}, neutre},
    // Tape
    {neutre, {plateauAigu, 3000.0, 6.0, 0.707}, neutre, {cloche, 70.0, 2.0, 1.1},
     {plateauAigu, 11000.0, -2.5, 0.707}, neutre},
    // Crunch
    {{plateauAigu, 5000.0, -6.0, 0.707}, {plateauGrave, 220.0, -6.0, 0.707},
     {cloche, 1000.0, 3.0, 0.8}, {plateauAigu, 5500.0, -4.0, 0.707}, {cloche, 1400.0, 1.5, 0.9},
     neutre},
    // Fuzz
    {{plateauAigu, 2500.0, -9.0, 0.707}, {plateauGrave, 150.0, -8.0, 0.707}, neutre,
     {cloche, 700.0, -4.0, 0.8}, {plateauAigu, 4500.0, -5.0, 0.707}, neutre},
    // Bit
    {neutre, neutre, neutre, neutre, neutre, neutre},
};

Biquad concevoirBiquad(const FiltreStyle& filtre, double gainDb, double frequence)
{
    Biquad r;
    if (filtre.type == aucun || std::fabs(gainDb) < 1e-9)
        return r;

    // A is the square root of the linear gain, which the cookbook peaking and shelf formulas use;
    // for example, +6 dB gives A ≈ 1.413.
    const double A = std::pow(10.0, gainDb / 40.0);
    // For example, at an 8000 Hz rate a 12000 Hz shelf is designed at 0.45 × 8000 = 3600 Hz, which
    // keeps w under pi.
    const double f = std::min(0.45 * frequence, filtre.frequence);
    const double w = 2.0 * pi * f / frequence;
    const double cs = std::cos(w);
    const double sn = std::sin(w);
    const double alpha = sn / (2.0 * filtre.q);
    const double beta = 2.0 * std::sqrt(A) * alpha;

    double b0, b1, b2, a0, a1, a2;
    if (filtre.type == cloche)
    {
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * cs;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * cs;
        a2 = 1.0 - alpha / A;
    }
    else if (filtre.type == plateauGrave)
    {
        b0 = A * ((A + 1.0) - (A - 1.0) * cs + beta);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs);
        b2 = A * ((A + 1.0) - (A - 1.0) * cs - beta);
        a0 = (A + 1.0) + (A - 1.0) * cs + beta;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs);
        a2 = (A + 1.0) + (A - 1.0) * cs - beta;
    }
    else  // any other non-zero type is a high shelf
    {
        b0 = A * ((A + 1.0) + (A - 1.0) * cs + beta);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
        b2 = A * ((A + 1.0) + (A - 1.0) * cs - beta);
        a0 = (A + 1.0) - (A - 1.0) * cs + beta;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
        a2 = (A + 1.0) - (A - 1.0) * cs - beta;
    }
    // Dividing every coefficient by a0 leaves a leading denominator of 1, the form Biquad assumes.
    r.b0 = b0 / a0;
    r.b1 = b1 / a0;
    r.b2 = b2 / a0;
    r.a1 = a1 / a0;
    r.a2 = a2 / a0;
    return r;
}

Biquad inverserBiquad(const Biquad& b)
{
    Biquad r;
    // The old numerator becomes the denominator, so dividing by b.b0 makes its leading term 1;
    // b.b0 must be non-zero.
    r.b0 = 1.0 / b.b0;
    r.b1 = b.a1 / b.b0;
    r.b2 = b.a2 / b.b0;
    r.a1 = b.b1 / b.b0;
    r.a2 = b.b2 / b.b0;
    return r;
}
