// The shaper kernels of the six styles and the per-sample bias terms they read.
// Kernels run at the top rate, in float; everything expensive that depends only
// on the bias is done once per host sample in calculerBiais.

#include <cmath>

#include "courbes.h"
#include "moteur.h"
#include "rapide.h"

void Moteur::calculerBiais(int slot, int style, int canal, int n)
{
    const int s = style < 0 ? 0 : (style > 5 ? 5 : style);
    const bool dynamique = courbesStyles[s].biaisDynamique > 0.0;
    float* be = biaisEchantillon[slot][canal];
    float* cb = courbeBiais[slot][canal];
    float* ab = argumentBiais[slot][canal];
    float* fp = facteurPente[slot][canal];
    for (int i = 0; i < n; ++i)
    {
        double b = static_cast<double>(biaisReglage[slot][i]);
        if (dynamique)
        {
            const double e = biaisDynamiqueStyle(s, caractereLisse[i]);
            if (e > 0.0)
            {
                const double g = static_cast<double>(gainDrive[slot][i + 1])
                                 * static_cast<double>(enveloppe[canal][i]);
                b = b + g * e * g / (g * g + 1.0);
            }
        }
        const float bf = static_cast<float>(b);
        be[i] = bf;
        if (!dynamique && i > 0 && bf == be[i - 1])
        {
            cb[i] = cb[i - 1];
            ab[i] = ab[i - 1];
            fp[i] = fp[i - 1];
            continue;
        }
        switch (s)
        {
        case 0:
            cb[i] = static_cast<float>(std::tanh(b));
            break;
        case 2:
        {
            const double r = std::sqrt(std::sqrt(b * 0.3 * b + 1.0));
            cb[i] = static_cast<float>(std::tanh(b / r));
            ab[i] = bf / std::sqrt(std::sqrt(bf * 0.3f * bf + 1.0f));
            fp[i] = static_cast<float>(1.0 / ((b * 0.15 * b + 1.0) / ((b * 0.3 * b + 1.0) * r)));
            break;
        }
        case 3:
        {
            const double b4 = b * b * (b * b);
            const float bf4 = bf * bf * (bf * bf);
            ab[i] = bf / std::sqrt(std::sqrt(bf4 + 1.0f));
            fp[i] = static_cast<float>(std::sqrt(std::sqrt(b4 + 1.0)) * (b4 + 1.0));
            break;
        }
        case 4:
            cb[i] = static_cast<float>(std::tanh(b * 0.25 * b * b + b));
            fp[i] = static_cast<float>(1.0 / (b * 0.75 * b + 1.0));
            break;
        default:
            break;
        }
    }
}

namespace
{
// Top-rate samples of one sub-block (16 x 32 at most).
constexpr int tailleHaute = 16 * 32;

// Per host sample: the kernel's weight, and the drive gain and compensation
// ramps (start and step) that the F top-rate samples interpolate.
struct Rampe
{
    float w, g0, dg, k0, dk;
};

inline Rampe rampe(const Moteur& m, int slot, int i)
{
    const double pf = m.poidsFondu[i];
    Rampe r;
    r.w = static_cast<float>(slot == 1 ? pf : 1.0 - pf);
    r.g0 = m.gainDrive[slot][i];
    r.dg = m.gainDrive[slot][i + 1] - r.g0;
    r.k0 = m.compensation[slot][i];
    r.dk = m.compensation[slot][i + 1] - r.k0;
    return r;
}

// First pass shared by the curve kernels: u = driven input, k = compensation
// times weight, both interpolated inside the host sample.
inline void preparerRampes(const Moteur& m, int slot, int F, const float* entree, float* u,
                           float* k, int n)
{
    const float inverse = 1.0f / static_cast<float>(F);
    for (int i = 0; i < n; ++i)
    {
        const Rampe r = rampe(m, slot, i);
        const float* x = entree + F * i;
        float* ui = u + F * i;
        float* ki = k + F * i;
        for (int j = 0; j < F; ++j)
        {
            const float t = static_cast<float>(j + 1) * inverse;
            ui[j] = (r.g0 + r.dg * t) * x[j];
            ki[j] = (r.k0 + r.dk * t) * r.w;
        }
    }
}

inline float poids(const Moteur& m, int slot, int i)
{
    const double pf = m.poidsFondu[i];
    return static_cast<float>(slot == 1 ? pf : 1.0 - pf);
}

// Writes or adds F values; a host sample of weight 0 writes zeros or leaves the
// output as it is.
template <class Forme>
inline void combiner(const Moteur& m, int slot, int F, const float* a, const float* k, float* sortie,
                     int n, bool accumuler, Forme forme)
{
    for (int i = 0; i < n; ++i)
    {
        float* o = sortie + F * i;
        if (poids(m, slot, i) == 0.0f)
        {
            if (!accumuler)
                for (int j = 0; j < F; ++j)
                    o[j] = 0.0f;
            continue;
        }
        const float* ai = a + F * i;
        const float* ki = k + F * i;
        if (accumuler)
            for (int j = 0; j < F; ++j)
                o[j] += forme(i, ai[j], ki[j]);
        else
            for (int j = 0; j < F; ++j)
                o[j] = forme(i, ai[j], ki[j]);
    }
}

inline void finir(Moteur& m, int slot, int canal, int n)
{
    m.dernierBiais[slot][canal] = m.biaisEchantillon[slot][canal][n - 1];
}

// Rounds to nearest, ties to even, as nearbyint does in the default rounding
// mode, without a library call: adding 2^23 leaves no fraction bits.
inline float arrondir(float v)
{
    const float a = std::fabs(v);
    if (!(a < 8388608.0f))
        return v;
    return std::copysign((a + 8388608.0f) - 8388608.0f, v);
}
} // namespace

void traiterWarm(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                 bool accumuler)
{
    if (n < 1)
        return;
    const int F = m.facteur.load(std::memory_order_relaxed);
    float u[tailleHaute], k[tailleHaute];
    preparerRampes(m, slot, F, entree, u, k, n);
    tanhBloc(u, u, F * n);
    const float* T = m.courbeBiais[slot][canal];
    combiner(m, slot, F, u, k, sortie, n, accumuler,
             [T](int i, float s, float kk) { return s / (s * T[i] + 1.0f) * kk; });
    finir(m, slot, canal, n);
}

void traiterTube(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                 bool accumuler)
{
    if (n < 1)
        return;
    const int F = m.facteur.load(std::memory_order_relaxed);
    const float inverse = 1.0f / static_cast<float>(F);
    float u[tailleHaute], k[tailleHaute];
    preparerRampes(m, slot, F, entree, u, k, n);
    const float* be = m.biaisEchantillon[slot][canal];
    float b0 = m.dernierBiais[slot][canal];
    for (int i = 0; i < n; ++i)
    {
        const float b1 = be[i];
        const float db = b1 - b0;
        float* o = sortie + F * i;
        if (poids(m, slot, i) == 0.0f)
        {
            if (!accumuler)
                for (int j = 0; j < F; ++j)
                    o[j] = 0.0f;
            b0 = b1;
            continue;
        }
        const float* ui = u + F * i;
        const float* ki = k + F * i;
        for (int j = 0; j < F; ++j)
        {
            const float t = static_cast<float>(j + 1) * inverse;
            const float b = b0 + db * t;
            const float uu = ui[j];
            const float s = b + uu;
            const float M = b * b + 1.0f;
            const float N = racineRapide(M);
            const float P = racineRapide(s * s + 1.0f);
            float v;
            if (b <= 1e-6f)
                v = uu / P;
            else if (s >= 0.0f)
                v = (2.0f * b + uu) * uu / ((b * P + s * N) * (P * N));
            else
                v = s / P - b / N;
            const float y = (N * M) * v * ki[j];
            if (accumuler)
                o[j] += y;
            else
                o[j] = y;
        }
        b0 = b1;
    }
    finir(m, slot, canal, n);
}

void traiterTape(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                 bool accumuler)
{
    if (n < 1)
        return;
    const int F = m.facteur.load(std::memory_order_relaxed);
    float u[tailleHaute], k[tailleHaute];
    preparerRampes(m, slot, F, entree, u, k, n);
    const float* be = m.biaisEchantillon[slot][canal];
    const float* ab = m.argumentBiais[slot][canal];
    for (int i = 0; i < n; ++i)
    {
        const float b = be[i];
        const float a = ab[i];
        float* ui = u + F * i;
        for (int j = 0; j < F; ++j)
        {
            const float v = ui[j] + b;
            ui[j] = v / racineRapide(racineRapide(v * 0.3f * v + 1.0f)) - a;
        }
    }
    tanhBloc(u, u, F * n);
    const float* cb = m.courbeBiais[slot][canal];
    const float* fp = m.facteurPente[slot][canal];
    combiner(m, slot, F, u, k, sortie, n, accumuler,
             [cb, fp](int i, float c, float kk) { return c / (c * cb[i] + 1.0f) * fp[i] * kk; });
    finir(m, slot, canal, n);
}

void traiterCrunch(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                   bool accumuler)
{
    if (n < 1)
        return;
    const int F = m.facteur.load(std::memory_order_relaxed);
    float u[tailleHaute], k[tailleHaute];
    preparerRampes(m, slot, F, entree, u, k, n);
    const float* be = m.biaisEchantillon[slot][canal];
    const float* ab = m.argumentBiais[slot][canal];
    const float* fp = m.facteurPente[slot][canal];
    combiner(m, slot, F, u, k, sortie, n, accumuler, [be, ab, fp](int i, float uu, float kk) {
        const float v = uu + be[i];
        const float v2 = v * v;
        return (v / racineRapide(racineRapide(v2 * v2 + 1.0f)) - ab[i]) * fp[i] * kk;
    });
    finir(m, slot, canal, n);
}

void traiterFuzz(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                 bool accumuler)
{
    if (n < 1)
        return;
    const int F = m.facteur.load(std::memory_order_relaxed);
    float u[tailleHaute], k[tailleHaute];
    preparerRampes(m, slot, F, entree, u, k, n);
    const float* be = m.biaisEchantillon[slot][canal];
    for (int i = 0; i < n; ++i)
    {
        const float b = be[i];
        float* ui = u + F * i;
        for (int j = 0; j < F; ++j)
        {
            const float uu = ui[j];
            const float a = ((uu * 3.0f * b + uu * uu) + b * 3.0f * b) * 0.25f + 1.0f;
            ui[j] = a * uu;
        }
    }
    tanhBloc(u, u, F * n);
    const float* cb = m.courbeBiais[slot][canal];
    const float* fp = m.facteurPente[slot][canal];
    combiner(m, slot, F, u, k, sortie, n, accumuler,
             [cb, fp](int i, float c, float kk) { return c / (c * cb[i] + 1.0f) * fp[i] * kk; });
    finir(m, slot, canal, n);
}

void traiterBit(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                bool accumuler)
{
    if (n < 1)
        return;
    const int F = m.facteur.load(std::memory_order_relaxed);
    double phase = m.phaseBit[slot][canal];
    float tenue = m.valeurTenue[slot][canal];
    for (int i = 0; i < n; ++i)
    {
        const float w = poids(m, slot, i);
        const float q = m.pasBit[slot][i];
        const double r = static_cast<double>(m.rapportBit[slot][i]);
        const float z = 1.0f / q;
        const float* x = entree + F * i;
        float* o = sortie + F * i;
        for (int j = 0; j < F; ++j)
        {
            phase += r;
            if (phase >= 1.0)
            {
                phase -= std::floor(phase);
                tenue = arrondir(z * x[j]) * q;
            }
            const float y = w * tenue;
            if (accumuler)
                o[j] += y;
            else
                o[j] = y;
        }
    }
    m.phaseBit[slot][canal] = phase;
    m.valeurTenue[slot][canal] = tenue;
}

void traiterStyle(Moteur& m, int slot, int style, int canal, const float* entree, float* sortie,
                  int n, bool accumuler)
{
    switch (style)
    {
    case 0:
        traiterWarm(m, slot, canal, entree, sortie, n, accumuler);
        break;
    case 1:
        traiterTube(m, slot, canal, entree, sortie, n, accumuler);
        break;
    case 2:
        traiterTape(m, slot, canal, entree, sortie, n, accumuler);
        break;
    case 3:
        traiterCrunch(m, slot, canal, entree, sortie, n, accumuler);
        break;
    case 4:
        traiterFuzz(m, slot, canal, entree, sortie, n, accumuler);
        break;
    default:
        traiterBit(m, slot, canal, entree, sortie, n, accumuler);
        break;
    }
}
