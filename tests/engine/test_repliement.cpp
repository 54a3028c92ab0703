// Aliasing of the whole engine: a pure sine goes through a style at a drive,
// and the strongest spectral line below 20 kHz that is not a harmonic of the
// sine is measured relative to the fundamental. Lines between harmonics can
// only come from folding (the oversampled shaper's harmonics above the top
// Nyquist, or leaks through the half-band stop bands). The half-band
// transition above 0.454 fs folds by design, which is why only the band below
// 20 kHz is judged.
//
// The window is a 7-term Blackman-Harris (side lobes near -180 dB): the common
// 4-term one leaks at -92 dB and would hide what is measured here.

#include "moteur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int tailleFft = 1 << 16;
constexpr double amplitude = 0.5;  // -6 dBFS peak

// In-place iterative radix-2 FFT.
void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t longueur = 2; longueur <= n; longueur <<= 1)
    {
        const double angle = -2.0 * pi / static_cast<double>(longueur);
        for (size_t debut = 0; debut < n; debut += longueur)
            for (size_t k = 0; k < longueur / 2; ++k)
            {
                const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
                const std::complex<double> a = x[debut + k];
                const std::complex<double> b = x[debut + k + longueur / 2] * w;
                x[debut + k] = a + b;
                x[debut + k + longueur / 2] = a - b;
            }
    }
}

std::vector<double> fenetreBlackmanHarris7(int n)
{
    static const double a[7] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                0.06592544638803, 0.01081174209837, 0.00077658482522,
                                0.00001388721735};
    std::vector<double> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (int k = 0; k < 7; ++k)
            v += (k % 2 == 0 ? 1.0 : -1.0) * a[k] * std::cos(2.0 * pi * k * i / n);
        w[static_cast<size_t>(i)] = v;
    }
    return w;
}

// Strongest non-harmonic line below 20 kHz, in dB relative to the fundamental;
// `harmonique` receives the strongest harmonic from the second up, likewise.
double raieNonHarmonique(const std::vector<float>& signal, double f0, double fe,
                         double* harmonique = nullptr)
{
    static const std::vector<double> fenetre = fenetreBlackmanHarris7(tailleFft);
    std::vector<std::complex<double>> x(tailleFft);
    for (int i = 0; i < tailleFft; ++i)
        x[static_cast<size_t>(i)] = signal[static_cast<size_t>(i)] * fenetre[static_cast<size_t>(i)];
    fft(x);
    const double binHz = fe / tailleFft;
    // The window's main lobe spans +-7 bins; keep a margin around each harmonic.
    const int marge = 10;
    std::vector<bool> exclu(tailleFft / 2, false);
    for (int b = 0; b <= marge; ++b)
        exclu[static_cast<size_t>(b)] = true;  // DC
    for (double h = f0; h < fe / 2; h += f0)
    {
        const int centre = static_cast<int>(std::lround(h / binHz));
        for (int b = centre - marge; b <= centre + marge; ++b)
            if (b >= 0 && b < tailleFft / 2)
                exclu[static_cast<size_t>(b)] = true;
    }
    const int c0 = static_cast<int>(std::lround(f0 / binHz));
    double fondamentale = 0.0;
    for (int b = c0 - 3; b <= c0 + 3; ++b)
        fondamentale = std::max(fondamentale, std::abs(x[static_cast<size_t>(b)]));
    if (harmonique)
    {
        double h = 0.0;
        for (double f = 2.0 * f0; f < 20000.0; f += f0)
        {
            const int c = static_cast<int>(std::lround(f / binHz));
            for (int b = c - 3; b <= c + 3; ++b)
                h = std::max(h, std::abs(x[static_cast<size_t>(b)]));
        }
        *harmonique = 20.0 * std::log10(std::max(h, 1e-300) / fondamentale);
    }
    double pire = 0.0;
    const int limite = static_cast<int>(20000.0 / binHz);
    for (int b = 0; b < limite; ++b)
        if (!exclu[static_cast<size_t>(b)])
            pire = std::max(pire, std::abs(x[static_cast<size_t>(b)]));
    return 20.0 * std::log10(std::max(pire, 1e-300) / fondamentale);
}

// One second to settle (smoothing, DC follower, filters), then the analysed span.
std::vector<float> rendre(int style, double drive, double f0, double fe)
{
    Moteur moteur;
    moteur.preparer(fe, 512, 1, 0);
    ReglagesMoteur r;
    r.style = style;
    r.drive = static_cast<float>(drive);
    const int amorce = static_cast<int>(fe);
    const int total = amorce + tailleFft;
    std::vector<float> x(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * pi * f0 * i / fe));
    for (int i = 0; i < total; i += 512)
    {
        float* canaux[1] = {x.data() + i};
        moteur.traiter(canaux, 1, std::min(512, total - i), r, nullptr);
    }
    return std::vector<float>(x.begin() + amorce, x.end());
}

struct Cas
{
    double fe, f0, drive;
};
}  // namespace

TEST(Repliement, AnalyseurVoitUneRaieAMoins100dB)
{
    // The measurement itself: a sine with a line 100 dB down between two harmonics.
    const double fe = 48000.0;
    std::vector<float> x(tailleFft);
    for (int i = 0; i < tailleFft; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * pi * 997.0 * i / fe) +
                                                       0.5e-5 * std::sin(2.0 * pi * 1503.0 * i / fe));
    EXPECT_NEAR(raieNonHarmonique(x, 997.0, fe), -100.0, 0.5);
}

TEST(Repliement, SousMoins90dBDansChaqueStyleCourbe)
{
    // The gentlest case (997 Hz at Drive 50) and the hardest (4999 Hz at Drive
    // 100, whose harmonics reach furthest above the top Nyquist), at both rates
    // that run 16x. Bit is left out: its sample-rate reduction aliases on purpose.
    const Cas cas[] = {{44100.0, 997.0, 50.0}, {48000.0, 997.0, 50.0},
                       {44100.0, 4999.0, 100.0}, {48000.0, 4999.0, 100.0}};
    for (const Cas& c : cas)
        for (int style = 0; style <= 4; ++style)
        {
            const double niveau = raieNonHarmonique(rendre(style, c.drive, c.f0, c.fe), c.f0, c.fe);
            EXPECT_LT(niveau, -90.0) << "style " << style << ", " << c.f0 << " Hz at Drive "
                                     << c.drive << ", rate " << c.fe;
        }
}

// The full table (both sines, Drive 50 and 100, both rates): printed for the
// README, not asserted. Run with --gtest_also_run_disabled_tests.
TEST(Repliement, DISABLED_Tableau)
{
    const char* noms[5] = {"Warm", "Tube", "Tape", "Crunch", "Fuzz"};
    // Each cell: strongest non-harmonic line / strongest harmonic, both relative
    // to the fundamental (the second figure shows how hard the style works).
    std::printf("| style | rate (Hz) | 997 Hz, Drive 50 | 997 Hz, Drive 100 | 4999 Hz, Drive 50 | 4999 Hz, Drive 100 |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (int style = 0; style <= 4; ++style)
        for (double fe : {44100.0, 48000.0})
        {
            std::printf("| %s | %.0f |", noms[style], fe);
            for (double f0 : {997.0, 4999.0})
                for (double drive : {50.0, 100.0})
                {
                    double h = 0.0;
                    const double r = raieNonHarmonique(rendre(style, drive, f0, fe), f0, fe, &h);
                    std::printf(" %.1f / %.1f |", r, h);
                }
            std::printf("\n");
        }
}
