/*
 * Checks the shaping curves, the laws that turn drive, character and sample rate into curve
 * settings, and the numeric helpers from outils. courbe and penteCourbe are checked for styles 0
 * to 4, while style 5 and the outside values 17 and -2 act as identity. reglagesStyle gathers
 * gain, bias, and the Bit depth and rate ratio into one ReglagesCourbe, whose valeur applies them.
 * Most laws are also fed NaN, infinities and out-of-range values, which must land on a fixed
 * fallback instead of spreading.
 */
#include "courbes.h"
#include "outils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// NaN is fed to each law to check that it falls back to a set value instead of propagating.
const double pasNombre = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
}  // namespace

// Central differences with h = 1e-5 on a 0.0625 grid over [-4, 4] give 129 points per style, and
// the 1e-8 tolerance makes penteCourbe track the true derivative closely.
TEST(Courbes, PenteEgaleLaDeriveeNumerique)
{
    for (int style = 0; style <= 5; ++style)
        for (double x = -4.0; x <= 4.0; x += 0.0625)
        {
            const double h = 1e-5;
            const double numerique = (courbe(style, x + h) - courbe(style, x - h)) / (2.0 * h);
            EXPECT_NEAR(penteCourbe(style, x), numerique, 1e-8) << "style " << style << " x " << x;
        }
    for (double x = -3.0; x <= 3.0; x += 0.125)
    {
        const double h = 1e-5;
        EXPECT_NEAR(penteArgumentTape(x), (argumentTape(x + h) - argumentTape(x - h)) / (2.0 * h), 1e-8);
    }
}

// Oddness is compared exactly, not within a tolerance, with inputs up to 1e6. The slope bound
// allows a slope that underflows to 0 far out.
TEST(Courbes, CourbesImpairesEtBornees)
{
    for (int style = 0; style <= 4; ++style)
        for (double x : {0.1, 0.7, 2.0, 30.0, 1e6})
        {
            EXPECT_EQ(courbe(style, -x), -courbe(style, x)) << style;
            EXPECT_LE(std::fabs(courbe(style, x)), 1.0) << style;
            EXPECT_GT(penteCourbe(style, x), 0.0 - 1e-300) << style;
        }
    // Style 5, the Bit style, and styles outside the table leave the value unchanged, with slope
    // 1.
    EXPECT_EQ(courbe(5, 0.3), 0.3);
    EXPECT_EQ(courbe(17, 0.3), 0.3);
    EXPECT_EQ(penteCourbe(-2, 0.3), 1.0);
}

// For any drive and character, silence maps to exactly 0 and small signals pass with unit slope,
// so valeur must undo both the drive gain and the bias offset around 0.
TEST(Courbes, CentreeEtPenteUnitaireEnZeroQuelsQueSoientBiaisEtDrive)
{
    for (int style = 0; style <= 4; ++style)
        for (double caractere : {-100.0, -40.0, 0.0, 55.0, 100.0})
            for (double drive : {0.0, 50.0, 100.0})
            {
                const ReglagesCourbe r = reglagesStyle(style, drive, caractere, 48000.0);
                EXPECT_EQ(r.valeur(0.0), 0.0);
                const double h = 1e-6;
                const double pente = (r.valeur(h) - r.valeur(-h)) / (2.0 * h);
                EXPECT_NEAR(pente, 1.0, 1e-5)
                    << "style " << style << " caractere " << caractere << " drive " << drive;
            }
}

TEST(Courbes, BiaisDeBaseDeWarm)
{
    // The base bias is pinned to the last digit and tied to its definition: its tanh squared is
    // 1/3, and the Warm curve's slope there is 2/3.
    const double b = courbesStyles[0].biaisBase;
    EXPECT_EQ(b, 0.6584789484624084);
    EXPECT_NEAR(std::tanh(b) * std::tanh(b), 1.0 / 3.0, 1e-15);
    EXPECT_NEAR(penteCourbe(0, b), 2.0 / 3.0, 1e-15);
    EXPECT_EQ(biaisStyle(0, 0.0), b);
}

TEST(Courbes, LoiDeDrive)
{
    for (int style = 0; style <= 4; ++style)
    {
        EXPECT_EQ(gainDriveDb(style, 0.0), courbesStyles[style].driveMinDb);
        EXPECT_EQ(gainDriveDb(style, 100.0), courbesStyles[style].driveMaxDb);
        EXPECT_EQ(gainDriveDb(style, pasNombre), gainDriveDb(style, 25.0));
        EXPECT_EQ(gainDriveDb(style, -5.0), gainDriveDb(style, 0.0));
        EXPECT_EQ(gainDriveDb(style, 250.0), gainDriveDb(style, 100.0));
    }
    // At 50, style 1 sits exactly halfway between -31 and 18 dB, at -6.5 dB.
    EXPECT_EQ(gainDriveDb(1, 50.0), (18.0 + 31.0) * 0.5 - 31.0);
    EXPECT_EQ(gainDriveDb(9, 70.0), 0.0);  // treated as Bit
    EXPECT_EQ(gainDriveDb(-4, 70.0), gainDriveDb(0, 70.0));
}

TEST(Courbes, LoiDeBiais)
{
    for (int style = 0; style <= 5; ++style)
    {
        const CourbeStyle& c = courbesStyles[style];
        EXPECT_EQ(biaisStyle(style, -100.0), 0.0);
        EXPECT_EQ(biaisStyle(style, 100.0), c.biaisMax);
        EXPECT_EQ(biaisStyle(style, 0.0), c.biaisBase);
        // The law is continuous across character 0: the two sides meet within 1e-10.
        EXPECT_NEAR(biaisStyle(style, 1e-9), biaisStyle(style, -1e-9), 1e-10);
        EXPECT_EQ(biaisStyle(style, pasNombre), c.biaisBase);
        EXPECT_EQ(biaisStyle(style, -400.0), 0.0);
    }
    // An out-of-range style reads the nearest row instead of past the table.
    EXPECT_EQ(biaisStyle(9, 50.0), 0.0);
    EXPECT_EQ(biaisStyle(-1, 100.0), courbesStyles[0].biaisMax);
    // Only style 1 has a dynamic bias: 0.25 at character 0, 0.5 at 100 and 0 at -100. Every other
    // style tested here, in range or not, gives 0.
    EXPECT_EQ(biaisDynamiqueStyle(1, 0.0), 0.25);
    EXPECT_EQ(biaisDynamiqueStyle(1, 100.0), 0.5);
    EXPECT_EQ(biaisDynamiqueStyle(1, -100.0), 0.0);
    EXPECT_EQ(biaisDynamiqueStyle(1, pasNombre), 0.25);
    EXPECT_EQ(biaisDynamiqueStyle(0, 100.0), 0.0);
    EXPECT_EQ(biaisDynamiqueStyle(12, 100.0), 0.0);
    EXPECT_EQ(biaisDynamiqueStyle(-7, 100.0), 0.0);
}

TEST(Courbes, ReglagesDeBit)
{
    double bits = 0, rapport = 0;
    reglagesBit(0.0, 0.0, 48000.0, bits, rapport);
    EXPECT_EQ(bits, 24.0);
    EXPECT_EQ(rapport, 1.0);
    // The ratio is the 2 kHz hold rate over the processing rate, 2000 / 768000 at full drive, and
    // the depth falls to 3 bits.
    reglagesBit(100.0, 0.0, 768000.0, bits, rapport);
    EXPECT_NEAR(bits, 3.0, 1e-12);
    EXPECT_NEAR(rapport, 2000.0 / 768000.0, 1e-15);
    // Character below 0 spares the rate, above 0 spares the depth.
    reglagesBit(100.0, -100.0, 768000.0, bits, rapport);
    EXPECT_NEAR(bits, 3.0, 1e-12);
    EXPECT_EQ(rapport, 1.0);
    reglagesBit(100.0, 100.0, 768000.0, bits, rapport);
    EXPECT_EQ(bits, 24.0);
    EXPECT_NEAR(rapport, 2000.0 / 768000.0, 1e-15);
    // NaN drive and NaN character behave like drive 25 and character 0.
    reglagesBit(pasNombre, pasNombre, 768000.0, bits, rapport);
    double b25 = 0, r25 = 0;
    reglagesBit(25.0, 0.0, 768000.0, b25, r25);
    EXPECT_EQ(bits, b25);
    EXPECT_EQ(rapport, r25);
    // A processing rate below the 2 kHz hold rate never asks for more than one hold per sample.
    reglagesBit(100.0, 0.0, 1000.0, bits, rapport);
    EXPECT_EQ(rapport, 1.0);
    reglagesBit(100.0, 0.0, inf, bits, rapport);
    EXPECT_EQ(rapport, 1.0);
}

TEST(Courbes, ReglagesStyle)
{
    const ReglagesCourbe w = reglagesStyle(0, 50.0, 0.0, 48000.0);
    EXPECT_EQ(w.style, 0);
    // Warm at drive 50 has a gain of -11 dB, about 0.282.
    EXPECT_NEAR(w.gain, std::pow(10.0, -11.0 / 20.0), 1e-15);
    EXPECT_EQ(w.bits, 24.0);
    EXPECT_EQ(w.rapportFrequence, 1.0);

    // Bit has unit gain and no bias. Rates of 0, -3 or NaN fall back to the same ratio as 768000.
    const ReglagesCourbe b = reglagesStyle(5, 100.0, 0.0, 0.0);
    EXPECT_EQ(b.gain, 1.0);
    EXPECT_EQ(b.biais, 0.0);
    double bits = 0, rapport = 0;
    reglagesBit(100.0, 0.0, 768000.0, bits, rapport);
    EXPECT_EQ(b.bits, bits);
    EXPECT_EQ(b.rapportFrequence, rapport);
    EXPECT_EQ(reglagesStyle(5, 100.0, 0.0, -3.0).rapportFrequence, rapport);
    EXPECT_EQ(reglagesStyle(5, 100.0, 0.0, pasNombre).rapportFrequence, rapport);
    EXPECT_EQ(reglagesStyle(12, 10.0, 0.0, 48000.0).style, 5);
    EXPECT_EQ(reglagesStyle(-1, 10.0, 0.0, 48000.0).style, 0);
}

TEST(Courbes, BitQuantifieAuPlusProche)
{
    ReglagesCourbe r = reglagesStyle(5, 0.0, 0.0, 48000.0);
    // At 24 bits the step is 2^-23, and at 3 bits it is 0.25, so the step is 2^-(bits - 1).
    const double q = std::ldexp(1.0, -23);
    EXPECT_EQ(r.valeur(0.3), std::nearbyint(0.3 / q) * q);
    EXPECT_EQ(r.valeur(2.5 * q), 2.0 * q);  // ties to even
    EXPECT_EQ(r.valeur(3.5 * q), 4.0 * q);
    r.bits = 3.0;  // step 0.25
    EXPECT_EQ(r.valeur(0.3), 0.25);
    EXPECT_EQ(r.valeur(-0.9), -1.0);
    // 0.125 is a tie between 0 and 0.25, and ties go to the even multiple, 0.
    EXPECT_EQ(r.valeur(0.125), 0.0);
}

// The weight goes from 0 at 0 through 0.5 at 20 to 1 at 40, then stays at 1. It rises strictly
// below 40, and NaN reads as 25.
TEST(Courbes, PoidsDuDrive)
{
    EXPECT_EQ(poidsDrive(0.0), 0.0);
    EXPECT_EQ(poidsDrive(20.0), 0.5);
    EXPECT_EQ(poidsDrive(40.0), 1.0);
    EXPECT_EQ(poidsDrive(100.0), 1.0);
    EXPECT_EQ(poidsDrive(pasNombre), poidsDrive(25.0));
    EXPECT_EQ(poidsDrive(-10.0), 0.0);
    for (double d = 0.0; d < 40.0; d += 0.5)
        EXPECT_LT(poidsDrive(d), poidsDrive(d + 0.5));
}

TEST(Outils, AidesNumeriques)
{
    EXPECT_EQ(dbEnGain(0.0), 1.0);
    EXPECT_NEAR(dbEnGain(20.0), 10.0, 1e-14);
    EXPECT_NEAR(dbEnGain(-6.0), 0.5011872336272722, 1e-15);

    EXPECT_EQ(coefficientLissage(0.0, 48000.0), 1.0);
    EXPECT_EQ(coefficientLissage(-1.0, 48000.0), 1.0);
    EXPECT_EQ(coefficientLissage(pasNombre, 48000.0), 1.0);
    // 5 ms at 48 kHz is 240 samples, hence 1 - exp(-1/240). Zero, negative or NaN times give a
    // coefficient of 1.
    EXPECT_EQ(coefficientLissage(0.005, 48000.0), 1.0 - std::exp(-1.0 / 240.0));

    // borner clamps to the range and returns its fourth argument for NaN; infinity clamps to the
    // upper bound.
    EXPECT_EQ(borner(pasNombre, 0.0, 1.0, 0.25), 0.25);
    EXPECT_EQ(borner(-2.0, 0.0, 1.0, 0.25), 0.0);
    EXPECT_EQ(borner(2.0, 0.0, 1.0, 0.25), 1.0);
    EXPECT_EQ(borner(0.5, 0.0, 1.0, 0.25), 0.5);
    EXPECT_EQ(borner(inf, 0.0, 1.0, 0.25), 1.0);

    // eteindre zeroes NaN, infinities, magnitudes of 1e15 or more, and values as small as 1e-31,
    // while 9.9e14 and 1e-30 pass unchanged.
    struct Cas { double entree, sortie; };
    const Cas cas[] = {{pasNombre, 0.0},   {inf, 0.0},    {-inf, 0.0}, {1e15, 0.0},   {-1e15, 0.0},
                       {1e-31, 0.0}, {1e-30, 1e-30}, {999.0, 999.0}, {-0.5, -0.5}, {9.9e14, 9.9e14}};
    for (const Cas& c : cas)
    {
        double v = c.entree;
        eteindre(v);
        EXPECT_EQ(v, c.sortie) << c.entree;
    }
}
