/*
 * Holds the per-style constants and the pure laws built on them. reglagesStyle clamps the style,
 * turns Drive into a linear gain through gainDriveDb and Character into a bias, or, for Bit, into
 * a bit depth and a hold ratio. ReglagesCourbe::valeur then evaluates the centred, normalised
 * curve or the quantiser. courbe and penteCourbe must stay exact derivatives of each other, since
 * valeur divides by the slope.
 */
#include "courbes.h"

#include "outils.h"

#include <cmath>

// Warm's base bias is atanh(1/sqrt(3)): tanh(b)^2 = 1/3, slope there 2/3.
const CourbeStyle courbesStyles[6] = {
    {-34.0, 12.0, 0.6584789484624084, 1.1, 0.0},  // Warm
    {-31.0, 18.0, 0.25, 0.95, 0.25},              // Tube
    {-21.0, 16.0, 0.08, 0.6, 0.0},                // Tape
    {-14.0, 18.0, 0.05, 0.6, 0.0},                // Crunch
    {-24.0, 30.0, 0.25, 0.9, 0.0},                // Fuzz
    {0.0, 0.0, 0.0, 0.0, 0.0},                    // Bit
};

namespace
{
// Every law indexes courbesStyles: an out-of-range style from a caller must
// never read past the table.
int32_t bornerStyle(int32_t style)
{
    // For example, -3 gives 0 and 9 gives 5.
    return style < 0 ? 0 : (style > 5 ? 5 : style);
}

double racineQuatrieme(double x) { return std::sqrt(std::sqrt(x)); }
}  // namespace

double argumentTape(double x)
{
    // x / (0.3x² + 1)^(1/4) has slope 1 at 0 and grows like √x for large x.
    return x / racineQuatrieme(0.3 * x * x + 1.0);
}

double penteArgumentTape(double x)
{
    const double m = 0.3 * x * x + 1.0;
    // Derivative of argumentTape: (1 + 0.15x²) / m^(5/4).
    return (x * 0.15 * x + 1.0) / (racineQuatrieme(m) * m);
}

double argumentFuzz(double x)
{
    return x * 0.25 * x * x + x;
}

double courbe(int32_t style, double x)
{
    // courbe does not clamp its style: Bit and any other value fall to the identity, and
    // penteCourbe gives slope 1 for them.
    switch (style)
    {
        case 0: return std::tanh(x);
        case 1: return x / std::sqrt(x * x + 1.0);
        case 2: return std::tanh(argumentTape(x));
        case 3:
        {
            const double x2 = x * x;
            return x / racineQuatrieme(x2 * x2 + 1.0);
        }
        case 4: return std::tanh(argumentFuzz(x));
        default: return x;
    }
}

double penteCourbe(int32_t style, double x)
{
    switch (style)
    {
        case 0:
        {
            const double t = std::tanh(x);
            return 1.0 - t * t;
        }
        case 1:
        {
            const double m = x * x + 1.0;
            return 1.0 / (std::sqrt(m) * m);
        }
        case 2:
        {
            const double t = std::tanh(argumentTape(x));
            return penteArgumentTape(x) * (1.0 - t * t);
        }
        case 3:
        {
            const double x2 = x * x;
            const double m = x2 * x2 + 1.0;
            return 1.0 / (racineQuatrieme(m) * m);
        }
        case 4:
        {
            const double t = std::tanh(argumentFuzz(x));
            return (x * 0.75 * x + 1.0) * (1.0 - t * t);
        }
        default: return 1.0;
    }
}

double gainDriveDb(int32_t style, double drive)
{
    const CourbeStyle& c = courbesStyles[bornerStyle(style)];
    const double d = borner(drive, 0.0, 100.0, 25.0);
    // For example, Warm at Drive 50 gives 46 × 0.5 − 34 = −11 dB.
    return (c.driveMaxDb - c.driveMinDb) * d / 100.0 + c.driveMinDb;
}

double biaisStyle(int32_t style, double caractere)
{
    const CourbeStyle& s = courbesStyles[bornerStyle(style)];
    const double c = borner(caractere, -100.0, 100.0, 0.0) / 100.0;
    // Linear from 0 at −100 to biaisBase at 0, then on to biaisMax at +100. Tube at +50 gives 0.25
    // + 0.7 × 0.5 = 0.6.
    if (c <= 0.0)
        return (c + 1.0) * s.biaisBase;
    return (s.biaisMax - s.biaisBase) * c + s.biaisBase;
}

double biaisDynamiqueStyle(int32_t style, double caractere)
{
    const double c = borner(caractere, -100.0, 100.0, 0.0);
    return (c / 100.0 + 1.0) * courbesStyles[bornerStyle(style)].biaisDynamique;
}

void reglagesBit(double drive, double caractere, double frequence, double& bits,
                 double& rapportFrequence)
{
    const double d = borner(drive, 0.0, 100.0, 25.0) / 100.0;
    const double e = borner(caractere, -100.0, 100.0, 0.0) / 100.0;
    const double a = e > 0.0 ? 1.0 - e : 1.0;
    // Positive Character spares the depth and negative Character spares the rate. At full Drive
    // and Character 0 this gives 3 bits and r = 2000 / rate, which is 0.0417 at 48 kHz.
    bits = 24.0 - 21.0 * std::pow(a * d, 0.6);
    const double b = e < 0.0 ? 1.0 + e : 1.0;
    const double f = b * d;
    const double r = (frequence / ((frequence / 2000.0 - 1.0) * f * f + 1.0)) / frequence;
    // Written so that a NaN ratio (an infinite rate) falls back to "no hold".
    rapportFrequence = r < 1.0 ? r : 1.0;
}

double poidsDrive(double drive)
{
    const double a = borner(drive, 0.0, 100.0, 25.0) / 40.0;
    if (a >= 1.0)
        return 1.0;
    // For example, Drive 20 gives a = 0.5 and a weight of 0.5.
    return (3.0 - 2.0 * a) * a * a;
}

ReglagesCourbe reglagesStyle(int32_t style, double drive, double caractere, double frequence)
{
    ReglagesCourbe r;
    r.style = bornerStyle(style);
    r.gain = std::pow(10.0, gainDriveDb(r.style, drive) / 20.0);
    r.biais = biaisStyle(r.style, caractere);
    if (r.style == 5)
    {
        r.gain = 1.0;
        reglagesBit(drive, caractere, frequence > 0.0 ? frequence : 768000.0, r.bits,
                    r.rapportFrequence);
    }
    return r;
}

double ReglagesCourbe::valeur(double x) const
{
    if (style == 5)
    {
        // For example, 3 bits gives q = 0.25, so 0.3 becomes 0.25.
        const double q = std::pow(2.0, 1.0 - bits);
        return std::nearbyint(x / q) * q;
    }
    return (courbe(style, gain * x + biais) - courbe(style, biais)) /
           (penteCourbe(style, biais) * gain);
}
