/*
 * Tests the per-style filter table and the section design helpers. The helpers evaluate each
 * designed biquad's transfer function on the unit circle. From that they check the gain at DC, at
 * the corner and at Nyquist, and the pole stability conditions. They also check that an
 * out-of-range corner is clamped at low rates. Finally they check that inverserBiquad cancels a
 * section, both in frequency and when run sample by sample. A zero gain, a near-zero gain and the
 * aucun type must all give the exact identity section.
 */
#include "filtres_styles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
// Evaluates H at z^-1 = e^(-j·2πf/fe), with a0 taken as 1: (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1
// + a2 z^-2). At f = 0, z1 = 1 and this is (b0+b1+b2)/(1+a1+a2). At f = fe/2, z1 = -1.
std::complex<double> reponse(const Biquad& b, double f, double fe)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fe);
    return (b.b0 + b.b1 * z1 + b.b2 * z1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1);
}

// Magnitude in dB; a response of exactly zero would give -infinity.
double gainDb(const Biquad& b, double f, double fe)
{
    return 20.0 * std::log10(std::abs(reponse(b, f, fe)));
}

bool identite(const Biquad& b)
{
    // Exact comparisons with no tolerance: the identity must come out bit for bit, not merely
    // close.
    return b.b0 == 1.0 && b.b1 == 0.0 && b.b2 == 0.0 && b.a1 == 0.0 && b.a2 == 0.0;
}
}  // namespace

TEST(FiltresStyles, TableDesSections)
{
    // Counts, for each style row, how many of its six entries are active (type other than aucun).
    int actives[6] = {0, 0, 0, 0, 0, 0};
    for (int s = 0; s < 6; ++s)
        for (int e = 0; e < 6; ++e)
        {
            const FiltreStyle& f = filtresStyles[s][e];
            if (f.type != aucun)
                ++actives[s];
            else
            {
                // Inactive entries must still hold exactly these default values.
                EXPECT_EQ(f.frequence, 1000.0);
                EXPECT_EQ(f.gainDb, 0.0);
                EXPECT_EQ(f.q, 0.707);
            }
        }
    // Expected active-section counts per style; the last style has no filtering at all.
    const int attendues[6] = {3, 3, 3, 5, 4, 0};
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(actives[s], attendues[s]) << s;
    EXPECT_EQ(filtresStyles[3][0].type, plateauAigu);
    EXPECT_EQ(filtresStyles[4][1].gainDb, -8.0);
    EXPECT_EQ(filtresStyles[1][3].q, 0.8);
}

TEST(FiltresStyles, GainNulDonneLIdentiteExacte)
{
    for (int s = 0; s < 6; ++s)
        for (int e = 0; e < 6; ++e)
        {
            // Whatever the entry's own gain, a designed gain of 0 dB or of 5e-10 dB must collapse
            // to the exact identity.
            EXPECT_TRUE(identite(concevoirBiquad(filtresStyles[s][e], 0.0, 48000.0)));
            EXPECT_TRUE(identite(concevoirBiquad(filtresStyles[s][e], 5e-10, 48000.0)));
        }
    // The aucun type gives the identity even with a non-zero gain, and a default-constructed
    // Biquad is itself the identity.
    EXPECT_TRUE(identite(concevoirBiquad({aucun, 500.0, 6.0, 0.7}, 6.0, 48000.0)));
    EXPECT_TRUE(identite(Biquad{}));
}

TEST(FiltresStyles, GainsAuxFrequencesCaracteristiques)
{
    struct Cas { TypeFiltre type; double f, g, q, fe; };
    const Cas cas[] = {{cloche, 1800, 4, 0.7, 48000},     {cloche, 70, 2, 1.1, 44100},
                       {cloche, 700, -4, 0.8, 96000},     {plateauGrave, 300, 4, 0.707, 48000},
                       {plateauGrave, 150, -8, 0.707, 44100}, {plateauAigu, 7000, -2, 0.707, 48000},
                       {plateauAigu, 3000, 6, 0.707, 192000}};
    for (const Cas& c : cas)
    {
        // The entry's own gain field is 0 and the gain goes in as the argument, so the checks
        // measure the argument's effect.
        const Biquad b = concevoirBiquad({c.type, c.f, 0.0, c.q}, c.g, c.fe);
        if (c.type == cloche)
        {
            // Peak: the full gain at its centre frequency, and 0 dB at both DC and Nyquist, within
            // 1e-9 dB.
            EXPECT_NEAR(gainDb(b, c.f, c.fe), c.g, 1e-9);
            EXPECT_NEAR(gainDb(b, 0.0, c.fe), 0.0, 1e-9);
            EXPECT_NEAR(gainDb(b, c.fe / 2, c.fe), 0.0, 1e-9);
        }
        else
        {
            const double bas = gainDb(b, 0.0, c.fe), haut = gainDb(b, c.fe / 2, c.fe);
            // A low shelf carries its gain at DC and 0 dB at Nyquist; a high shelf is the reverse.
            EXPECT_NEAR(c.type == plateauGrave ? bas : haut, c.g, 1e-9);
            EXPECT_NEAR(c.type == plateauGrave ? haut : bas, 0.0, 1e-9);
            // Half the shelf gain at the corner.
            EXPECT_NEAR(gainDb(b, c.f, c.fe), c.g / 2, 1e-9);
        }
        // Poles inside the unit circle.
        EXPECT_LT(std::fabs(b.a2), 1.0);
        // Together with the previous check, this is the condition for both roots of z² + a1 z + a2
        // to lie inside the unit circle.
        EXPECT_LT(std::fabs(b.a1), 1.0 + b.a2);
    }
}

TEST(FiltresStyles, FrequenceBorneeA045FoisLaCadence)
{
    const FiltreStyle e = filtresStyles[0][4];  // 7000 Hz high shelf
    // At 8000 Hz the bound is 0.45 × 8000 = 3600 Hz, so the 7000 Hz corner must give exactly the
    // coefficients of an explicit 3600 Hz design.
    const Biquad a = concevoirBiquad(e, -2.0, 8000.0);
    const Biquad b = concevoirBiquad({e.type, 3600.0, 0.0, e.q}, -2.0, 8000.0);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.b2, b.b2);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
    // Still stable at a rate far below the corner frequencies.
    for (int s = 0; s < 6; ++s)
        for (int k = 0; k < 6; ++k)
        {
            // At 1000 Hz every table corner above 450 Hz is clamped; each result must still pass
            // the stability test.
            const Biquad c = concevoirBiquad(filtresStyles[s][k], filtresStyles[s][k].gainDb, 1000.0);
            EXPECT_LT(std::fabs(c.a2), 1.0);
            EXPECT_LT(std::fabs(c.a1), 1.0 + c.a2);
        }
}

TEST(FiltresStyles, LInverseAnnuleLeFiltre)
{
    for (int s = 0; s < 6; ++s)
        for (int k = 0; k < 6; ++k)
        {
            const FiltreStyle& e = filtresStyles[s][k];
            const Biquad b = concevoirBiquad(e, e.gainDb, 48000.0);
            const Biquad inv = inverserBiquad(b);
            // The product of the section's response and its inverse's must equal 1 within 1e-12 at
            // each probe frequency.
            for (double f : {20.0, 300.0, 1000.0, 5000.0, 15000.0})
                EXPECT_NEAR(std::abs(reponse(b, f, 48000.0) * reponse(inv, f, 48000.0) - 1.0), 0.0,
                            1e-12);
            // In time: filter then inverse (transposed direct form II) returns the impulse.
            double s1 = 0, s2 = 0, r1 = 0, r2 = 0;
            // Runs an impulse through the section and then its inverse, each in transposed direct
            // form II with its own state pair. Every output sample must match the input (1, then
            // zeros) within 1e-12 over 2000 samples.
            for (int n = 0; n < 2000; ++n)
            {
                const double x = n == 0 ? 1.0 : 0.0;
                const double y = b.b0 * x + s1;
                s1 = b.b1 * x - b.a1 * y + s2;
                s2 = b.b2 * x - b.a2 * y;
                const double z = inv.b0 * y + r1;
                r1 = inv.b1 * y - inv.a1 * z + r2;
                r2 = inv.b2 * y - inv.a2 * z;
                EXPECT_NEAR(z, x, 1e-12) << s << " " << k << " " << n;
            }
            // Inverting twice must give back the original coefficients within 1e-14.
            const Biquad deux = inverserBiquad(inv);
            EXPECT_NEAR(deux.b0, b.b0, 1e-14);
            EXPECT_NEAR(deux.b1, b.b1, 1e-14);
            EXPECT_NEAR(deux.b2, b.b2, 1e-14);
            EXPECT_NEAR(deux.a1, b.a1, 1e-14);
            EXPECT_NEAR(deux.a2, b.a2, 1e-14);
        }
}
