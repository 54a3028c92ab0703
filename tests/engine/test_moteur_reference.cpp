// The vectorised engine against a plain, scalar, channel-by-channel rendering of
// the same chain without any of its shortcuts (no lanes, no caches, no settled
// fast path): every constant, order of operations, smoothing, crossfade, filter
// design, kernel and output step written out one at a time.
// The reference uses std::tanh where the kernels use the fast form (about one
// ulp apart) and sums the energies channel by channel, so the two agree to
// float rounding, not bit for bit; any wrong constant, clamp, section, time
// constant or step order shows as a difference far above that.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "courbes.h"
#include "essai_moteur.h"
#include "outils.h"

namespace
{
// Used for the filter designs and for the crossfade's cosine weight.
constexpr double pi = 3.14159265358979323846;

// The two state values of one transposed direct form II section, for one channel.
struct Etat2
{
    double s1 = 0.0, s2 = 0.0;
};

// Transposed direct form II, the same recurrence as the K-weighting and impulse tests: y = b0·x +
// s1, then s1 and s2 are updated from x and y.
double biquad(const Biquad& b, Etat2& e, double x)
{
    const double y = b.b0 * x + e.s1;
    e.s1 = b.b1 * x - b.a1 * y + e.s2;
    e.s2 = b.b2 * x - b.a2 * y;
    return y;
}

void eteindrePaire(Etat2& e)
{
    // Written as !(|s| < 1e15) so that a NaN also resets the pair. The two checks below then flush
    // values under 1e-30 to exactly zero.
    if (!(std::fabs(e.s1) < 1e15) || !(std::fabs(e.s2) < 1e15))
        e.s1 = e.s2 = 0.0;
    if (std::fabs(e.s1) < 1e-30)
        e.s1 = 0.0;
    if (std::fabs(e.s2) < 1e-30)
        e.s2 = 0.0;
}

// Scalar model of the engine, driven with the same preparer-then-traiter calls. Every value is
// computed one sample and one channel at a time, so the test can compare the engine against it.
struct Reference
{
    double f = 48000.0;
    // F is the oversampling factor, S the number of half-band stages and L the latency at the base
    // rate. complement is the padding, in oversampled samples, that makes the stages' total delay
    // a whole number of base samples.
    int F = 16, S = 4, L = 1, complement = 0;
    std::vector<DemiBande> etages;
    double coefLissage = 1, pasFondu = 1, coefMoyenne = 1, coefCorrection = 1, coefContinu = 1,
           coefMontee = 1, coefDescente = 1;
    // k1 and k2 are the two cascaded weighting stages used for the automatic gain. pb is the
    // low-pass run twice before each energy sum.
    Biquad k1, k2, pb;
    // Per style: sec[0] is the drive-scaled section from table entry 0 and sec[1..2] the fixed
    // entries 1..2. sec[3..4] are the inverses of sec[1..2], and sec[5..7] the drive-scaled
    // entries 3..5. actif is indexed by table entry, et by section and channel.
    struct Chaine
    {
        Biquad sec[8];
        bool actif[6] = {};
        Etat2 et[8][2];
    } ch[6];
    // drive, caractere, ton, coupeBas, sortie, mix, autoGain
    double lisse[7] = {25, 0, 0, 0, 0, 1, 1}, cible[7] = {25, 0, 0, 0, 0, 1, 1};
    // enLissage stays true while any smoothed value is still moving. amorcer makes the first block
    // seed the start of each gain ramp.
    bool enLissage = false, premierAppel = true, amorcer = true;
    // precedent and courant are the two styles mixed by the crossfade; styleCible is the style the
    // caller last asked for.
    int precedent = 0, courant = 0, styleCible = 0;
    // fondu is the crossfade's progress from 0 to 1. The other three hold the values the filters
    // were last designed for. They start at -1, -1 and -1e9, which no clamped setting can equal,
    // so the first block always designs them.
    double fondu = 1, driveFiltres = -1, coupeBasFiltre = -1, tonFiltre = -1e9;
    // kEt[0] holds the dry and kEt[1] the processed weighting states, per stage and channel.
    // pbEt[0..1] hold the added signal's low-pass states and pbEt[2..3] the dry signal's.
    Etat2 kEt[2][2][2], pbEt[4][2];
    // Coefficients and per-channel integrator states of the low-cut state-variable filter. The
    // initial values leave it passing everything until the first design.
    double svfA1 = 1, svfA2 = 0, svfA3 = 0, ic1[2] = {}, ic2[2] = {};
    // gainTon is the tilt gain now and gainTonDebut the gain at the start of the current 32-sample
    // sub-block, so G can ramp between them. coefTon is the one-pole coefficient.
    double gainTon = 1, gainTonDebut = 1, coefTon = 0, etatTon[2] = {};
    // continu tracks each channel's DC at 3 Hz. suivi is the envelope follower's smoothed power.
    double continu[2] = {}, suivi[2] = {};
    double moyenneSec = 0, moyenneTraitee = 0, correction = 0, gainAuto = 0;
    double energieAjout = 0, energieSec = 0;
    // The phase starts at 1, so the very first oversampled sample of the bit style already takes a
    // fresh held value.
    double phaseBit[2][2] = {{1, 1}, {1, 1}};
    // dernierBiais is each slot's bias at the end of the previous block, the starting point of
    // style 1's bias interpolation. tenue is the bit style's held sample.
    float dernierBiais[2][2] = {}, tenue[2][2] = {};
    // Delay lines of L base samples: the dry signal, the split-off low band, and the section-0
    // output used as reference. rComp holds the oversampled padding and is at least one long so it
    // always exists.
    std::vector<float> rSec[2], rGraves[2], rRef[2], rComp[2];
    // posRetard is one write position shared by all three L-long lines and both channels. posComp
    // is the padding line's own position.
    int posRetard = 0, posComp = 0;
    // Total base samples processed. compteur % 32 is the position inside the current 32-sample
    // sub-block.
    long long compteur = 0;
    // Per-sample values of the sub-block.
    float entreeSur[2][32], sortieSur[2][32], secR[2][32], gravesR[2][32], refR[2][32], env[2][32];
    double somme[32], poids[32], quantite[32], gainS[32], mixL[32], poidsAuto[32], caract[32];
    // 33 entries: index 0 holds the value from the end of the previous sub-block and index i+1 the
    // value at sample i. Sample i then ramps from [i] to [i+1].
    float gainDrive[2][33] = {}, compens[2][33] = {}, biaisR[2][32], pasBit[2][32], rapportBit[2][32];
    float bE[2][2][32], cB[2][2][32], aB[2][2][32], fP[2][2][32];

    void preparer(double frequence, int mode)
    {
        if (!(frequence > 0.0) || !std::isfinite(frequence))
            frequence = 48000.0;
        f = frequence;
        // Example: 96000 Hz in mode 0 gives F = 8 and S = 3, since each half-band stage doubles
        // the rate (2³ = 8).
        F = mode == 4 ? 4 : (f <= 50000 ? 16 : (f <= 100000 ? 8 : 4));
        S = F == 16 ? 4 : (F == 8 ? 3 : 2);
        etages.assign(static_cast<size_t>(S), DemiBande{});
        int somme_ = 0;
        for (int k = 0; k < S; ++k)
        {
            etages[static_cast<size_t>(k)].concevoir(tapsDemiBande[k], attenuationsDemiBande[k]);
            etages[static_cast<size_t>(k)].allouer();
            // Stage k runs at 2^(k+1) times the base rate. Its delay of 4·taps+2 samples at that
            // rate is counted as (4·taps+2)·(F >> (k+1)) samples at the full factor F.
            somme_ += (4 * tapsDemiBande[k] + 2) * (F >> (k + 1));
        }
        // Pads the total up to a multiple of F. Example: a total of 1000 at F = 16 leaves 1000 %
        // 16 = 8, so complement = 8 and L = 1008 / 16 = 63. The max keeps L at least 1.
        complement = (F - somme_ % F) % F;
        L = std::max(1, (somme_ + complement) / F);
        for (int c = 0; c < 2; ++c)
        {
            rSec[c].assign(static_cast<size_t>(L), 0.0f);
            rGraves[c].assign(static_cast<size_t>(L), 0.0f);
            rRef[c].assign(static_cast<size_t>(L), 0.0f);
            rComp[c].assign(static_cast<size_t>(std::max(1, complement)), 0.0f);
        }
        // One-pole coefficient for a time constant of T seconds. At 48000 Hz with T = 0.005 this
        // is 1 − e^(−1/240) ≈ 0.004158.
        const auto k = [this](double T) { return 1.0 - std::exp(-1.0 / (T * f)); };
        coefLissage = k(0.005);
        // The crossfade lasts 0.03 s, which is 1440 samples at 48000 Hz. The max keeps the step at
        // most 1, so below about 33 Hz a switch completes in one step.
        pasFondu = 1.0 / std::max(1.0, 0.03 * f);
        coefMoyenne = k(0.8);
        coefCorrection = k(0.15);
        coefMontee = k(0.01);
        coefDescente = k(0.08);
        // A one-pole low-pass with its corner at 3 Hz, used to strip DC from the added signal.
        coefContinu = 1.0 - std::exp(-2.0 * pi * 3.0 / f);
        {
            // A shelf designed through the bilinear tangent K. Every coefficient is divided by a0,
            // so the section's own a0 is 1.
            const double K = std::tan(pi * 1681.974450955533 / f), Q = 0.7071752369554196;
            const double Vh = std::pow(10.0, 3.999843853973347 / 20.0), Vb = std::pow(Vh, 0.4996667741545416);
            const double a0 = 1.0 + K / Q + K * K;
            k1 = {(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
                  2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
        }
        {
            const double K = std::tan(pi * 38.13547087602444 / f), Q = 0.5003270373238773;
            const double a0 = 1.0 + K / Q + K * K;
            // Only the denominator is normalised here; the numerator stays exactly 1, −2, 1.
            k2 = {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0};
        }
        {
            // A second-order low-pass at min(0.42·f, 20000 Hz), with alpha = sin w/√2, that is Q =
            // 1/√2. At 44100 Hz the corner is 18522 Hz; at 96000 Hz it is 20000 Hz.
            const double fc = std::min(0.42 * f, 20000.0), w = 2.0 * pi * fc / f;
            const double alpha = std::sin(w) / std::sqrt(2.0), a0 = 1.0 + alpha, cw = std::cos(w);
            pb = {(1.0 - cw) * 0.5 / a0, (1.0 - cw) / a0, (1.0 - cw) * 0.5 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0};
        }
        // The fixed sections 1..2 and their inverses are designed once at full table gain. The
        // drive-scaled sections are left to majDrive.
        for (int s = 0; s < 6; ++s)
            for (int j = 1; j <= 2; ++j)
            {
                const FiltreStyle& e = filtresStyles[s][j];
                ch[s].actif[j] = e.type != aucun;
                ch[s].sec[j] = concevoirBiquad(e, e.gainDb, f);
                ch[s].sec[j + 2] = inverserBiquad(ch[s].sec[j]);
            }
    }

    // One smoothing step per sample toward the targets. A value within its epsilon snaps exactly
    // onto its target, so smoothing ends after a finite number of steps and egaux can compare
    // exactly. Returns true once every value has arrived.
    bool lisser()
    {
        const double eps[7] = {1e-6, 1e-6, 1e-6, 1e-7, 1e-6, 1e-8, 1e-8};
        bool fini = true;
        for (int k = 0; k < 7; ++k)
        {
            if (lisse[k] == cible[k])
                continue;
            lisse[k] = (cible[k] - lisse[k]) * coefLissage + lisse[k];
            if (std::fabs(cible[k] - lisse[k]) < eps[k])
                lisse[k] = cible[k];
            else
                fini = false;
        }
        return fini;
    }

    bool egaux() const
    {
        for (int k = 0; k < 7; ++k)
            if (!(lisse[k] == cible[k]))
                return false;
        return true;
    }

    void traiter(float* const* P, int c, int n, const ReglagesMoteur& R, float* A)
    {
        // The channel count is clamped to 1..2, and a null second channel downgrades the call to
        // mono.
        c = std::clamp(c, 1, 2);
        if (c == 2 && P[1] == nullptr)
            c = 1;
        cible[0] = borner(R.drive, 0, 100, 25);
        cible[1] = borner(R.caractere, -100, 100, 0);
        cible[2] = borner(R.ton, -100, 100, 0);
        // The low cut is held in octaves above 10 Hz: 10 Hz gives 0 and 1000 Hz gives log2(100) ≈
        // 6.64. bloc recomputes 10·2^x, so smoothing moves the corner evenly in octaves.
        cible[3] = std::log2(borner(R.coupeBas, 10, 1000, 10) / 10.0);
        cible[4] = borner(R.sortie, -18, 18, 0);
        cible[5] = borner(R.mix, 0, 100, 100) / 100.0;
        cible[6] = R.autoGain ? 1.0 : 0.0;
        styleCible = std::clamp(R.style, 0, 5);
        // On the very first call the smoothed values and the style jump straight to the targets,
        // so nothing glides from the defaults.
        if (premierAppel)
        {
            precedent = courant = styleCible;
            std::copy(cible, cible + 7, lisse);
            fondu = 1;
            enLissage = false;
            premierAppel = false;
        }
        for (int fait = 0; fait < n;)
        {
            // Cuts calls at multiples of 32 in compteur, so each bloc stays inside one sub-block.
            // Example: compteur 30 with n = 100 gives pieces of 2, 32, 32, 32 and 2.
            const int k = std::min(32 - static_cast<int>(compteur % 32), n - fait);
            float* p[2] = {P[0] + fait, c == 2 ? P[1] + fait : nullptr};
            bloc(p, c, k, A ? A + fait : nullptr);
            compteur += k;
            fait += k;
        }
    }

    // Redesigns every style's drive-dependent sections, each table gain scaled by poidsDrive(d),
    // and records d. bloc uses that record to skip redesigns for tiny moves.
    void majDrive(double d)
    {
        const double w = poidsDrive(d);
        for (int s = 0; s < 6; ++s)
        {
            const FiltreStyle& e0 = filtresStyles[s][0];
            ch[s].actif[0] = e0.type != aucun;
            ch[s].sec[0] = concevoirBiquad(e0, w * e0.gainDb, f);
            for (int j = 0; j < 3; ++j)
            {
                const FiltreStyle& e = filtresStyles[s][3 + j];
                ch[s].actif[3 + j] = e.type != aucun;
                ch[s].sec[5 + j] = concevoirBiquad(e, w * e.gainDb, f);
            }
        }
        driveFiltres = d;
    }

    // Runs sections of the six chains on v and crossfades.
    double sections(double v, int c, std::initializer_list<int> quelles, double w)
    {
        double r[6];
        for (int s = 0; s < 6; ++s)
        {
            double x = v;
            for (const int q : quelles)
            {
                // Maps a section index to the table entry whose active flag governs it: inverses 3
                // and 4 follow entries 1 and 2.
                constexpr int drapeau[8] = {0, 1, 2, 1, 2, 3, 4, 5};
                if (ch[s].actif[drapeau[q]])
                    x = biquad(ch[s].sec[q], ch[s].et[q][c], x);
            }
            r[s] = x;
        }
        const double a = r[precedent], b = r[courant];
        return (b - a) * w + a;
    }

    // Computes the per-sample bias for one slot and the constants that noyau needs for that style.
    // A style with a dynamic bias adds g·e·g/(g²+1), where g is the drive gain times the envelope.
    // That term grows like e·g² for small g and approaches e for large g.
    void biais(int slot, int style, int c, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            double b = biaisR[slot][i];
            if (courbesStyles[style].biaisDynamique > 0.0)
            {
                const double e = biaisDynamiqueStyle(style, caract[i]);
                if (e > 0.0)
                {
                    const double g = static_cast<double>(gainDrive[slot][i + 1]) * env[c][i];
                    b = b + g * e * g / (g * g + 1.0);
                }
            }
            const float bf = static_cast<float>(b);
            bE[slot][c][i] = bf;
            const double r = std::sqrt(std::sqrt(b * 0.3 * b + 1.0));
            const double b4 = b * b * (b * b);
            // Only styles 0, 2, 3 and 4 need precomputed constants. Style 1 uses the bias directly
            // and style 5 quantises.
            switch (style)
            {
            case 0: cB[slot][c][i] = static_cast<float>(std::tanh(b)); break;
            case 2:
                cB[slot][c][i] = static_cast<float>(std::tanh(b / r));
                aB[slot][c][i] = bf / std::sqrt(std::sqrt(bf * 0.3f * bf + 1.0f));
                fP[slot][c][i] = static_cast<float>(1.0 / ((b * 0.15 * b + 1.0) / ((b * 0.3 * b + 1.0) * r)));
                break;
            case 3:
                aB[slot][c][i] = bf / std::sqrt(std::sqrt(bf * bf * (bf * bf) + 1.0f));
                fP[slot][c][i] = static_cast<float>(std::sqrt(std::sqrt(b4 + 1.0)) * (b4 + 1.0));
                break;
            case 4:
                cB[slot][c][i] = static_cast<float>(std::tanh(b * 0.25 * b * b + b));
                fP[slot][c][i] = static_cast<float>(1.0 / (b * 0.75 * b + 1.0));
                break;
            default: break;
            }
        }
    }

    // For each base sample i, produces F oversampled samples. The current slot 1 is weighted by
    // poids and the outgoing slot 0 by 1 − poids. With acc set the result is added to o, so slot 1
    // must be written before slot 0.
    void noyau(int slot, int style, int c, const float* x, float* o, int n, bool acc)
    {
        for (int i = 0; i < n; ++i)
        {
            const float w = static_cast<float>(slot == 1 ? poids[i] : 1.0 - poids[i]);
            // Sample and hold: the phase advances by r every oversampled sample, and each time it
            // crosses 1 a new value round(x/q)·q is held. Example: r = 0.25 takes a new value
            // every 4 samples.
            if (style == 5)
            {
                const float q = pasBit[slot][i];
                const double r = rapportBit[slot][i];
                const float z = 1.0f / q;
                for (int j = 0; j < F; ++j)
                {
                    phaseBit[slot][c] += r;
                    if (phaseBit[slot][c] >= 1.0)
                    {
                        phaseBit[slot][c] -= std::floor(phaseBit[slot][c]);
                        tenue[slot][c] = std::nearbyint(z * x[F * i + j]) * q;
                    }
                    const float y = w * tenue[slot][c];
                    o[F * i + j] = acc ? o[F * i + j] + y : y;
                }
                continue;
            }
            // A slot with zero weight only clears the output if it writes first. When accumulating
            // it is skipped, leaving the other slot's result.
            if (w == 0.0f)
            {
                if (!acc)
                    for (int j = 0; j < F; ++j)
                        o[F * i + j] = 0.0f;
                continue;
            }
            const float g0 = gainDrive[slot][i], dg = gainDrive[slot][i + 1] - g0;
            const float k0 = compens[slot][i], dk = compens[slot][i + 1] - k0;
            const float b = bE[slot][c][i], T = cB[slot][c][i], a = aB[slot][c][i], pente = fP[slot][c][i];
            for (int j = 0; j < F; ++j)
            {
                // t = (j+1)/F, so with F = 4 the gain ramps through t = 0.25, 0.5, 0.75 and
                // reaches the new value exactly at the last sample.
                const float t = static_cast<float>(j + 1) * (1.0f / static_cast<float>(F));
                const float u = (g0 + dg * t) * x[F * i + j];
                const float k = (k0 + dk * t) * w;
                float y = 0.0f;
                if (style == 0)
                {
                    const float s = std::tanh(u);
                    y = s / (s * T + 1.0f) * k;
                }
                else if (style == 1)
                {
                    // Style 1 also ramps its bias, from the previous sample's bias or, at i = 0,
                    // from the value saved at the end of the previous block.
                    const float b0 = i == 0 ? dernierBiais[slot][c] : bE[slot][c][i - 1];
                    const float bb = b0 + (b - b0) * t;
                    const float s = bb + u, N = std::sqrt(bb * bb + 1.0f), M = bb * bb + 1.0f;
                    const float Pp = std::sqrt(s * s + 1.0f);
                    float v;
                    if (bb <= 1e-6f)
                        v = u / Pp;
                    else if (s >= 0.0f)
                        v = (2.0f * bb + u) * u / ((bb * Pp + s * N) * (Pp * N));
                    else
                        v = s / Pp - bb / N;
                    y = (N * M) * v * k;
                }
                else if (style == 2)
                {
                    const float v = u + b;
                    const float cc = std::tanh(v / std::sqrt(std::sqrt(v * 0.3f * v + 1.0f)) - a);
                    y = cc / (cc * T + 1.0f) * pente * k;
                }
                else if (style == 3)
                {
                    const float v = u + b;
                    y = (v / std::sqrt(std::sqrt(v * v * (v * v) + 1.0f)) - a) * pente * k;
                }
                else
                {
                    const float aa = ((u * 3.0f * b + u * u) + b * 3.0f * b) * 0.25f + 1.0f;
                    const float cc = std::tanh(aa * u);
                    y = cc / (cc * T + 1.0f) * pente * k;
                }
                o[F * i + j] = acc ? o[F * i + j] + y : y;
            }
        }
        // Saves the last bias as the start of the next block's ramp; the bit style has no bias
        // ramp.
        if (style != 5)
            dernierBiais[slot][c] = bE[slot][c][n - 1];
    }

    // Processes one piece inside a 32-sample sub-block. At the sub-block start it updates the
    // filters, the tone and any style switch. It then sets the per-sample controls and runs the
    // pre-chain and delay lines, then the oversampled shaping. After that come the post-chain,
    // energies and tone, then the automatic gain and mix, and finally a state flush at the
    // sub-block end.
    void bloc(float* sig[2], int C, int n, float* A)
    {
        const int k0 = static_cast<int>(compteur % 32);
        if (k0 == 0)
        {
            gainTonDebut = gainTon;
            // The drive sections are redesigned only once the smoothed drive has moved more than
            // 1e-4.
            if (std::fabs(lisse[0] - driveFiltres) > 1e-4)
                majDrive(lisse[0]);
            if (lisse[3] != coupeBasFiltre)
            {
                // The low-cut corner is 10·2^x, capped at 0.45·f. The three coefficients are those
                // of a trapezoidal state-variable filter with damping √2.
                const double fc = std::min(0.45 * f, 10.0 * std::pow(2.0, lisse[3]));
                const double g = std::tan(pi * fc / f);
                coupeBasFiltre = lisse[3];
                svfA1 = 1.0 / ((g + std::sqrt(2.0)) * g + 1.0);
                svfA2 = svfA1 * g;
                svfA3 = svfA2 * g;
            }
            if (lisse[2] != tonFiltre)
            {
                tonFiltre = lisse[2];
                // ±100 maps to ±6 dB: at 100, gainTon = 10^(6/20) ≈ 1.995. The tilt's corner is
                // 1000·gainTon Hz, capped at 0.45·f.
                gainTon = std::pow(10.0, lisse[2] * 6.0 / 100.0 / 20.0);
                const double g = std::tan(pi * std::min(0.45 * f, 1000.0 * gainTon) / f);
                coefTon = g / (g + 1.0);
            }
            // Styles switch only at a sub-block start and only once the previous fade has
            // finished; a request made during a fade waits. The running slot's ramp, bias and hold
            // state move to slot 0 as the outgoing style, and slot 1 restarts fresh.
            if (fondu >= 1.0 && styleCible != courant)
            {
                precedent = courant;
                courant = styleCible;
                // If the step is already 1 (very low rates), the switch completes at once with no
                // fade.
                fondu = pasFondu < 1.0 ? 0.0 : 1.0;
                gainDrive[0][0] = gainDrive[1][0];
                compens[0][0] = compens[1][0];
                for (int c = 0; c < 2; ++c)
                {
                    dernierBiais[0][c] = dernierBiais[1][c];
                    phaseBit[0][c] = phaseBit[1][c];
                    tenue[0][c] = tenue[1][c];
                    phaseBit[1][c] = 1.0;
                    dernierBiais[1][c] = 0.0f;
                }
            }
        }
        // Taken before the loop, so the outgoing style's kernel runs over the whole piece even if
        // the fade ends inside it.
        const bool fading = fondu < 1.0;
        for (int i = 0; i < n; ++i)
        {
            // Smoothing runs only while a value is still moving or a target has just changed.
            if (enLissage || !egaux())
                enLissage = !lisser();
            if (fondu < 1.0)
                fondu = std::min(fondu + pasFondu, 1.0);
            // A raised-cosine weight: fondu = 0.5 gives 0.5 and fondu = 1 gives exactly 1.
            poids[i] = fondu >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos(pi * fondu);
            for (int slot = 0; slot < 2; ++slot)
            {
                const int s = slot == 0 ? precedent : courant;
                const double g = s == 5 ? 1.0 : std::pow(10.0, gainDriveDb(s, lisse[0]) / 20.0);
                gainDrive[slot][i + 1] = static_cast<float>(g);
                compens[slot][i + 1] = static_cast<float>(1.0 / g);
                biaisR[slot][i] = static_cast<float>(biaisStyle(s, lisse[1]));
                if (s == 5)
                {
                    double bits = 0, rapport = 0;
                    // Bit settings are computed for the oversampled rate F·f. The step is
                    // 2^(1−bits), so 3 bits give 0.25.
                    reglagesBit(lisse[0], lisse[1], F * f, bits, rapport);
                    pasBit[slot][i] = static_cast<float>(std::pow(2.0, 1.0 - bits));
                    rapportBit[slot][i] = static_cast<float>(rapport);
                }
            }
            caract[i] = lisse[1];
            // Fades the low cut in between 10 and 20 Hz: 10 Hz gives 0, 15 Hz gives 0.5 and 20 Hz
            // or more gives 1.
            quantite[i] = std::clamp((10.0 * std::pow(2.0, lisse[3]) - 10.0) / 10.0, 0.0, 1.0);
            mixL[i] = lisse[5];
            // At 0 dB the gain is exactly 1, with no pow call.
            gainS[i] = lisse[4] == 0.0 ? 1.0 : std::pow(10.0, lisse[4] / 20.0);
            poidsAuto[i] = lisse[6];
        }
        // On the first block each ramp starts at its first value rather than at zero.
        if (amorcer)
        {
            for (int slot = 0; slot < 2; ++slot)
            {
                gainDrive[slot][0] = gainDrive[slot][1];
                compens[slot][0] = compens[slot][1];
            }
            amorcer = false;
        }

        for (int c = 0; c < C; ++c)
        {
            // Every channel starts from the same shared position, which is advanced once after the
            // loop.
            int q = posRetard;
            for (int i = 0; i < n; ++i)
            {
                const double x = sig[c][i], w = poids[i];
                // The slot is read before it is overwritten, so the value read was written L
                // samples earlier.
                secR[c][i] = rSec[c][static_cast<size_t>(q)];
                rSec[c][static_cast<size_t>(q)] = static_cast<float>(x);
                const double e = x - ic2[c];
                const double bp = svfA1 * ic1[c] + svfA2 * e;
                const double lp = ic2[c] + svfA2 * ic1[c] + svfA3 * e;
                ic1[c] = 2.0 * bp - ic1[c];
                ic2[c] = 2.0 * lp - ic2[c];
                // x − √2·bp − lp is the high-pass output, blended with x by quantite. At quantite
                // 0 this is exactly x, so the low band x − y carries exact zeros.
                const double y = ((x - std::sqrt(2.0) * bp - lp) - x) * quantite[i] + x;
                gravesR[c][i] = rGraves[c][static_cast<size_t>(q)];
                rGraves[c][static_cast<size_t>(q)] = static_cast<float>(x - y);
                // Section 0's output is also delayed by L as the reference, so that later the
                // shaped signal can be compared with it and only what the shaper added is
                // measured.
                const double r = sections(y, c, {0}, w);
                refR[c][i] = rRef[c][static_cast<size_t>(q)];
                rRef[c][static_cast<size_t>(q)] = static_cast<float>(r);
                const double p = sections(r, c, {1, 2}, w);
                // Values under 1e-20 enter the oversampler as exact zeros.
                entreeSur[c][i] = std::fabs(p) >= 1e-20 ? static_cast<float>(p) : 0.0f;
                const double sq = 2.0 * p * p;
                double fs = suivi[c];
                // Follows 2·p² with the attack coefficient when rising and the release coefficient
                // when falling. env is its square root.
                fs = (sq - fs) * (sq > fs ? coefMontee : coefDescente) + fs;
                suivi[c] = fs;
                env[c][i] = static_cast<float>(std::sqrt(fs));
                if (++q == L)
                    q = 0;
            }
        }
        posRetard = (posRetard + n) % L;

        // Keeps the padding position unchanged when there is no padding.
        int fin = posComp;
        for (int c = 0; c < C; ++c)
        {
            if (fading)
                biais(0, precedent, c, n);
            biais(1, courant, c, n);
            // 512 = 32 × 16, one full sub-block at the largest factor.
            float a[512], b[512];
            std::copy(entreeSur[c], entreeSur[c] + n, a);
            int m = n;
            // Each half-band stage doubles the length, so n samples become n·F.
            for (int k = 0; k < S; ++k)
            {
                etages[static_cast<size_t>(k)].interpoler(c, a, b, m);
                m *= 2;
                std::copy(b, b + m, a);
            }
            if (complement > 0)
            {
                // Each swap returns the value stored complement samples earlier, delaying the
                // oversampled signal by complement. Both channels start from posComp, and fin
                // records where they end.
                int p = posComp;
                for (int j = 0; j < m; ++j)
                {
                    std::swap(a[j], rComp[c][static_cast<size_t>(p)]);
                    if (++p == complement)
                        p = 0;
                }
                fin = p;
            }
            noyau(1, courant, c, a, b, n, false);
            if (fading)
                noyau(0, precedent, c, a, b, n, true);
            // Decimation undoes the stages in reverse order, halving the length each time back to
            // n.
            for (int k = S - 1; k >= 0; --k)
            {
                m /= 2;
                etages[static_cast<size_t>(k)].decimer(c, b, a, m);
                std::copy(a, a + m, b);
            }
            std::copy(b, b + n, sortieSur[c]);
        }
        posComp = fin;

        for (int c = 0; c < C; ++c)
            for (int i = 0; i < n; ++i)
            {
                const double w = poids[i];
                float v = sortieSur[c][i];
                if (std::fabs(v) < 1e-30f)
                    v = 0.0f;
                // Sections 4 then 3 invert sections 2 then 1 in reverse order, undoing the fixed
                // pre-emphasis around the shaper.
                const double humide = sections(v, c, {4, 3}, w);
                // d is the processed signal minus the delayed section-0 reference, with DC
                // removed. After the double low-pass its energy is what the shaper added; the dry
                // signal is measured the same way.
                double d = humide - refR[c][i];
                continu[c] = (d - continu[c]) * coefContinu + continu[c];
                d = d - continu[c];
                const double a = biquad(pb, pbEt[1][c], biquad(pb, pbEt[0][c], d));
                const double s = biquad(pb, pbEt[3][c], biquad(pb, pbEt[2][c], secR[c][i]));
                energieAjout = energieAjout + a * a;
                energieSec = energieSec + s * s;
                somme[i] = c == 0 ? a : somme[i] + a;
                // The delayed low band is added back after the shaper, then the post sections 5..7
                // run.
                const double u = (humide - continu[c]) + gravesR[c][i];
                const double t = sections(u, c, {5, 6, 7}, w);
                double out;
                // Tilt around a one-pole split: the high part is scaled by G and the low part by
                // 1/G. G ramps linearly over the sub-block, since 0.03125 = 1/32. Example: k0 = 0,
                // i = 31 gives exactly gainTon.
                if (gainTon != 1.0 || gainTonDebut != 1.0)
                {
                    const double st = etatTon[c], dp = (t - st) * coefTon, l = st + dp;
                    const double G = (k0 + 1 + i) * (gainTon - gainTonDebut) * 0.03125 + gainTonDebut;
                    out = (t - l) * G + l / G;
                    etatTon[c] = l + dp;
                }
                else
                {
                    out = t;
                    // In bypass the state follows the signal, so a later tilt starts without a
                    // jump.
                    etatTon[c] = t;
                }
                sortieSur[c][i] = static_cast<float>(out);
            }

        for (int i = 0; i < n; ++i)
        {
            double Sd = 0, Sw = 0;
            for (int c = 0; c < C; ++c)
            {
                const double kd = biquad(k2, kEt[0][1][c], biquad(k1, kEt[0][0][c], secR[c][i]));
                const double kw = biquad(k2, kEt[1][1][c], biquad(k1, kEt[1][0][c], sortieSur[c][i]));
                Sd = Sd + kd * kd;
                Sw = Sw + kw * kw;
            }
            // The mean weighted power over the channels is smoothed with the 0.8 s coefficient.
            moyenneSec = (Sd / C - moyenneSec) * coefMoyenne + moyenneSec;
            moyenneTraitee = (Sw / C - moyenneTraitee) * coefMoyenne + moyenneTraitee;
            // The correction moves only while both powers are above their floors. The target is
            // the dry-to-processed ratio in dB, clamped to −6..+24. Otherwise the correction
            // holds.
            if (moyenneSec > 1e-8 && moyenneTraitee > 1e-30)
            {
                const double t = std::clamp(10.0 * std::log10(moyenneSec / moyenneTraitee), -6.0, 24.0);
                correction = (t - correction) * coefCorrection + correction;
            }
            // poidsAuto is smoothed, so turning the automatic gain on or off fades it in or out.
            gainAuto = poidsAuto[i] * correction;
            const double ga = gainAuto == 0.0 ? 1.0 : std::pow(10.0, gainAuto / 20.0);
            const double m = mixL[i], o = gainS[i];
            if (A)
                A[i] = static_cast<float>((somme[i] / C) * ga * m * o);
            for (int c = 0; c < C; ++c)
            {
                const double x = secR[c][i], y = sortieSur[c][i];
                // At mix 0 the delayed dry sample is used unchanged, and unit output gain skips
                // the multiply, so the dry path stays bit-exact.
                double out = m == 0.0 ? x : (y * ga - x) * m + x;
                if (o != 1.0)
                    out = out * o;
                sig[c][i] = static_cast<float>(out);
            }
        }

        // Each ramp's last value becomes the start of the next piece.
        for (int slot = 0; slot < 2; ++slot)
        {
            gainDrive[slot][0] = gainDrive[slot][n];
            compens[slot][0] = compens[slot][n];
        }
        // At the end of a sub-block every recursive state is flushed by eteindre or eteindrePaire,
        // and a non-finite correction is reset.
        if ((compteur + n) % 32 == 0)
        {
            for (int c = 0; c < C; ++c)
            {
                for (double* e : {&ic1[c], &ic2[c], &etatTon[c], &continu[c], &suivi[c]})
                    eteindre(*e);
                for (auto& sig2 : kEt)
                    for (auto& et : sig2)
                        eteindrePaire(et[c]);
                for (auto& p : pbEt)
                    eteindrePaire(p[c]);
                for (auto& chaine : ch)
                    for (auto& et : chaine.et)
                        eteindrePaire(et[c]);
            }
            eteindre(moyenneSec);
            eteindre(moyenneTraitee);
            if (!std::isfinite(correction))
                correction = 0.0;
        }
    }
};

// Settings that move through every control, with two style changes (one while
// a crossfade runs), the automatic gain switched on, and a low cut that passes
// through its 10..20 Hz fade-in.
ReglagesMoteur parcours(int depart, int pos)
{
    // Mid-stream the drive, tone, character, low cut, mix and output move. At 6000 and 6500 the
    // style changes twice, the second time during the 1440-sample fade at 48 kHz.
    ReglagesMoteur r;
    r.style = depart;
    r.drive = 30.0f;
    r.caractere = 25.0f;
    r.ton = -40.0f;
    // A 14 Hz low cut lies inside the 10..20 Hz fade-in, so quantite sits between 0 and 1.
    r.coupeBas = 14.0f;
    r.mix = 100.0f;
    r.autoGain = true;
    if (pos >= 3000)
    {
        r.drive = 90.0f;
        r.ton = 70.0f;
        r.caractere = -30.0f;
        r.coupeBas = 180.0f;
        r.mix = 80.0f;
        r.sortie = -3.0f;
    }
    if (pos >= 6000)
        r.style = (depart + 3) % 6;
    if (pos >= 6500)
        r.style = (depart + 1) % 6;
    if (pos >= 9000)
    {
        // Back to neutral tone, output and low cut: the tilt ramps out and is bypassed.
        r.caractere = 90.0f;
        r.autoGain = false;
        r.ton = 0.0f;
        r.sortie = 0.0f;
        r.coupeBas = 10.0f;
    }
    return r;
}

TEST(MoteurReference, LeMoteurSuitLaChaineDecrite)
{
    const int n = 12000;
    const auto g = essai::musique(n, 0.7, 51u);
    const auto d = essai::musique(n, 0.5, 52u);
    struct Cas
    {
        double taux;
        int mode;
        bool stereo;
    };
    // 16x, 8x, 4x in mode 4, mono, and a low rate where the designs meet their
    // 0.45 * rate bounds.
    for (const Cas cas : {Cas{48000.0, 0, true}, Cas{96000.0, 0, true}, Cas{44100.0, 4, true},
                          Cas{48000.0, 0, false}, Cas{8000.0, 0, true}})
        for (int style = 0; style < 6; ++style)
        {
            Moteur m;
            Reference ref;
            m.preparer(cas.taux, 512, 2, cas.mode);
            ref.preparer(cas.taux, cas.mode);
            // The engine's latency must equal the model's L computed from the stage delays.
            ASSERT_EQ(m.latence.load(), ref.L);
            std::vector<float> mg = g, md = d, rg = g, rd = d, ma(n), ra(n);
            // Call sizes cycle and are cut at each settings change, so both renderers see every
            // change at the same sample.
            const int tailles[] = {100, 37, 512, 3};
            int k = 0;
            for (int debut = 0; debut < n;)
            {
                int taille = std::min(tailles[k++ % 4], n - debut);
                for (const int c : {3000, 6000, 6500, 9000})
                    if (debut < c && debut + taille > c)
                        taille = c - debut;
                const ReglagesMoteur r = parcours(style, debut);
                float* pm[2] = {mg.data() + debut, cas.stereo ? md.data() + debut : nullptr};
                float* pr[2] = {rg.data() + debut, cas.stereo ? rd.data() + debut : nullptr};
                // Both are asked for two channels; in mono the null second pointer downgrades the
                // call.
                m.traiter(pm, 2, taille, r, ma.data() + debut);
                ref.traiter(pr, 2, taille, r, ra.data() + debut);
                debut += taille;
            }
            double ecart = 0.0, ecartAjout = 0.0, niveau = 0.0;
            for (int i = 0; i < n; ++i)
            {
                // The largest sample difference over both channels, judged against the peak level
                // of the reference's left channel.
                ecart = std::max({ecart, static_cast<double>(std::fabs(mg[i] - rg[i])),
                                  static_cast<double>(std::fabs(md[i] - rd[i]))});
                ecartAjout = std::max(ecartAjout, static_cast<double>(std::fabs(ma[i] - ra[i])));
                niveau = std::max(niveau, static_cast<double>(std::fabs(rg[i])));
            }
            const auto nom = [&] {
                return "style " + std::to_string(style) + " rate " + std::to_string(cas.taux)
                       + (cas.stereo ? " stereo" : " mono");
            };
            // A few float ulps of the signal; a wrong constant leaves 1e-4 and more.
            EXPECT_LT(ecart, 1e-6 * niveau) << nom();
            EXPECT_LT(ecartAjout, 1e-6 * niveau) << nom();
            EXPECT_NEAR(m.energieAjout, ref.energieAjout, 1e-6 * ref.energieAjout) << nom();
            EXPECT_NEAR(m.energieSec, ref.energieSec, 1e-9 * ref.energieSec) << nom();
            EXPECT_NEAR(m.correctionAuto, ref.correction, 1e-6) << nom();
            EXPECT_NEAR(m.gainAutoApplique, ref.gainAuto, 1e-6) << nom();
            if (!cas.stereo)
            {
                // In mono the right buffer must come back untouched.
                EXPECT_TRUE(md == d) << nom();
            }
            EXPECT_EQ(m.styleCourant, ref.courant);
        }
}
} // namespace

namespace
{
// Settings drawn at random for every call, out of range and not-a-number
// included, with calls of random sizes: the clamps, the smoothing, the style
// switches and the neutral shortcuts agree with the plain chain too.
TEST(MoteurReference, ReglagesAuHasardAChaqueAppel)
{
    uint32_t graine = 12345u;
    const auto hasard = [&graine](double a, double b) {
        // A 32-bit linear congruential step. The top 24 bits divided by 2^24 give a value in [0,
        // 1), scaled to [a, b).
        graine = graine * 1664525u + 1013904223u;
        return a + (b - a) * (static_cast<double>(graine >> 8) / 16777216.0);
    };
    struct Cas
    {
        double taux;
        int mode;
        bool stereo;
    };
    for (const Cas cas : {Cas{48000.0, 0, true}, Cas{88200.0, 0, false}, Cas{192000.0, 0, true},
                          Cas{22050.0, 4, true}})
    {
        const int n = 12000;
        const auto g = essai::musique(n, hasard(0.05, 2.0), graine);
        const auto d = essai::bruit(n, hasard(0.05, 1.0), graine + 1u);
        Moteur m;
        Reference ref;
        m.preparer(cas.taux, 512, 2, cas.mode);
        ref.preparer(cas.taux, cas.mode);
        std::vector<float> mg = g, md = d, rg = g, rd = d, ma(n), ra(n);
        for (int debut = 0; debut < n;)
        {
            const int taille = std::min(static_cast<int>(hasard(1.0, 700.0)), n - debut);
            ReglagesMoteur r;
            // Style, drive, tone and the other controls are drawn beyond their ranges to exercise
            // the clamps.
            r.style = static_cast<int>(hasard(-2.0, 8.0));
            r.drive = static_cast<float>(hasard(-10.0, 110.0));
            r.ton = static_cast<float>(hasard(-120.0, 120.0));
            r.caractere = static_cast<float>(hasard(-120.0, 120.0));
            r.coupeBas = static_cast<float>(hasard(5.0, 1500.0));
            r.mix = static_cast<float>(hasard(-10.0, 110.0));
            r.sortie = static_cast<float>(hasard(-25.0, 25.0));
            r.autoGain = hasard(0.0, 1.0) > 0.5;
            const double tirage = hasard(0.0, 1.0);
            // About 15% of calls get NaN drive, character and mix. Another quarter get neutral
            // tone, output and low cut, which take the bypass paths.
            if (tirage > 0.85)
                r.drive = r.caractere = r.mix = std::numeric_limits<float>::quiet_NaN();
            else if (tirage > 0.6)
            {
                r.ton = r.sortie = 0.0f;
                r.coupeBas = 10.0f;
            }
            float* pm[2] = {mg.data() + debut, cas.stereo ? md.data() + debut : nullptr};
            float* pr[2] = {rg.data() + debut, cas.stereo ? rd.data() + debut : nullptr};
            m.traiter(pm, 2, taille, r, ma.data() + debut);
            ref.traiter(pr, 2, taille, r, ra.data() + debut);
            debut += taille;
        }
        double ecart = 0.0, niveau = 0.0;
        for (int i = 0; i < n; ++i)
        {
            ecart = std::max({ecart, static_cast<double>(std::fabs(mg[i] - rg[i])),
                              static_cast<double>(std::fabs(md[i] - rd[i])),
                              static_cast<double>(std::fabs(ma[i] - ra[i]))});
            niveau = std::max(niveau, static_cast<double>(std::fabs(rg[i])));
        }
        EXPECT_GT(niveau, 0.01) << cas.taux;
        EXPECT_LT(ecart, 1e-6 * niveau) << cas.taux;
        EXPECT_NEAR(m.energieAjout, ref.energieAjout, 1e-6 * ref.energieAjout) << cas.taux;
        EXPECT_NEAR(m.energieSec, ref.energieSec, 1e-9 * ref.energieSec) << cas.taux;
    }
}
} // namespace

namespace
{
// The smoothing, crossfade and energy low-pass constants at the rates where
// their values are known in advance.
TEST(MoteurReference, ConstantesDeLissageEtDeMesure)
{
    Moteur m;
    m.preparer(48000.0, 512, 2, 0);
    // At 48000 Hz: 1 − e^(−1/240).
    EXPECT_NEAR(m.coefLissage, 0.004157998154890041, 1e-17);
    EXPECT_EQ(m.pasFondu, 1.0 / 1440.0);
    // A drive step from 25 to 50 settles exactly at the 4089th smoothing step.
    m.lisse.drive = m.cible.drive = 25.0;
    m.cible.drive = 50.0;
    int pas = 0;
    // Counts the smoothing steps until lisserReglages reports that it has settled; the snap to the
    // target happens on the 4089th step.
    while (!m.lisserReglages() && pas < 10000)
        ++pas;
    EXPECT_EQ(pas + 1, 4089);
    EXPECT_EQ(m.lisse.drive, 50.0);

    // The energy low-pass sits at min(0.42 f, 20 kHz): its gain at that
    // frequency is -3 dB (Q = 1/sqrt 2).
    const auto gainA = [](const Biquad& b, double f, double fe) {
        // |H(e^jw)|² in dB, from the real and imaginary parts of numerator and denominator.
        const double w = 2.0 * pi * f / fe;
        const double cr = std::cos(w), ci = -std::sin(w), c2r = std::cos(2 * w), c2i = -std::sin(2 * w);
        const double nr = b.b0 + b.b1 * cr + b.b2 * c2r, ni = b.b1 * ci + b.b2 * c2i;
        const double dr = 1.0 + b.a1 * cr + b.a2 * c2r, di = b.a1 * ci + b.a2 * c2i;
        return 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
    };
    // 0.42 × 44100 = 18522 Hz. At 47619.05 Hz, 0.42·f is just over 20000, so the cap applies.
    for (const auto& [taux, coin] : {std::pair{44100.0, 18522.0}, std::pair{47619.05, 20000.0},
                                     std::pair{96000.0, 20000.0}})
    {
        Moteur e;
        e.preparer(taux, 512, 2, 0);
        EXPECT_NEAR(gainA(e.passeBas, coin, taux), -3.0103, 1e-3) << taux;
    }
}
} // namespace
