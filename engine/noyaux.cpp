// The shaper kernels of the six styles and the per-sample bias terms they read.
// Kernels run at the top rate, in float; everything expensive that depends only
// on the bias is done once per host sample in calculerBiais.

#include <cmath>

#include <emmintrin.h>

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
inline float poids(const Moteur& m, int slot, int i)
{
    const double pf = m.poidsFondu[i];
    return static_cast<float>(slot == 1 ? pf : 1.0 - pf);
}

// The frame shared by the five curve kernels. The F top-rate samples of a host
// sample (F = 4, 8 or 16, always whole vectors of four) interpolate the drive
// gain and the compensation times the weight; forme(i) returns, for host sample
// i, the style's function of (u, k, t) on four lanes. Every lane runs the
// operations of the scalar formula in its order, so the result does not depend
// on how the samples are grouped.
template <class Forme>
inline void noyauCourbe(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                        bool accumuler, Forme&& forme)
{
    const int F = m.facteur.load(std::memory_order_relaxed);
    const float inverse = 1.0f / static_cast<float>(F);
    alignas(16) float ts[16];
    for (int j = 0; j < F; ++j)
        ts[j] = static_cast<float>(j + 1) * inverse;
    const float* gd = m.gainDrive[slot];
    const float* cp = m.compensation[slot];
    for (int i = 0; i < n; ++i)
    {
        float* o = sortie + F * i;
        const float w = poids(m, slot, i);
        if (w == 0.0f)
        {
            if (!accumuler)
                for (int j = 0; j < F; ++j)
                    o[j] = 0.0f;
            continue;
        }
        const __m128 g0 = _mm_set1_ps(gd[i]);
        const __m128 dg = _mm_set1_ps(gd[i + 1] - gd[i]);
        const __m128 k0 = _mm_set1_ps(cp[i]);
        const __m128 dk = _mm_set1_ps(cp[i + 1] - cp[i]);
        const __m128 wv = _mm_set1_ps(w);
        const auto f = forme(i);
        const float* x = entree + F * i;
        for (int j = 0; j < F; j += 4)
        {
            const __m128 t = _mm_load_ps(ts + j);
            const __m128 u = _mm_mul_ps(_mm_add_ps(g0, _mm_mul_ps(dg, t)), _mm_loadu_ps(x + j));
            const __m128 k = _mm_mul_ps(_mm_add_ps(k0, _mm_mul_ps(dk, t)), wv);
            const __m128 y = f(u, k, t);
            _mm_storeu_ps(o + j, accumuler ? _mm_add_ps(_mm_loadu_ps(o + j), y) : y);
        }
    }
    m.dernierBiais[slot][canal] = m.biaisEchantillon[slot][canal][n - 1];
}

inline __m128 un() { return _mm_set1_ps(1.0f); }

// c / (c * T + 1), the tanh addition identity shared by Warm, Tape and Fuzz.
inline __m128 identiteTanh(__m128 c, __m128 T)
{
    return _mm_div_ps(c, _mm_add_ps(_mm_mul_ps(c, T), un()));
}

inline __m128 racine4(__m128 x) { return _mm_sqrt_ps(x); }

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
    const float* cb = m.courbeBiais[slot][canal];
    noyauCourbe(m, slot, canal, entree, sortie, n, accumuler, [cb](int i) {
        const __m128 T = _mm_set1_ps(cb[i]);
        return [T](__m128 u, __m128 k, __m128) { return _mm_mul_ps(identiteTanh(tanhRapide4(u), T), k); };
    });
}

void traiterTube(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                 bool accumuler)
{
    if (n < 1)
        return;
    const float* be = m.biaisEchantillon[slot][canal];
    const float dernier = m.dernierBiais[slot][canal];
    noyauCourbe(m, slot, canal, entree, sortie, n, accumuler, [be, dernier](int i) {
        // The bias is ramped inside the host sample from the previous one.
        const float b0s = i == 0 ? dernier : be[i - 1];
        const __m128 b0 = _mm_set1_ps(b0s);
        const __m128 db = _mm_set1_ps(be[i] - b0s);
        return [b0, db](__m128 u, __m128 k, __m128 t) {
            const __m128 b = _mm_add_ps(b0, _mm_mul_ps(db, t));
            const __m128 s = _mm_add_ps(b, u);
            const __m128 M = _mm_add_ps(_mm_mul_ps(b, b), un());
            const __m128 N = racine4(M);
            const __m128 P = racine4(_mm_add_ps(_mm_mul_ps(s, s), un()));
            // Three forms of s/sqrt(s^2+1) - b/sqrt(b^2+1), each free of
            // cancellation where it is chosen.
            const __m128 v1 = _mm_div_ps(u, P);
            const __m128 v2 = _mm_div_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.0f), b), u), u),
                                         _mm_mul_ps(_mm_add_ps(_mm_mul_ps(b, P), _mm_mul_ps(s, N)),
                                                    _mm_mul_ps(P, N)));
            const __m128 v3 = _mm_sub_ps(_mm_div_ps(s, P), _mm_div_ps(b, N));
            const __m128 sansBiais = _mm_cmple_ps(b, _mm_set1_ps(1e-6f));
            const __m128 positif = _mm_cmpge_ps(s, _mm_setzero_ps());
            const __m128 v23 = _mm_or_ps(_mm_and_ps(positif, v2), _mm_andnot_ps(positif, v3));
            const __m128 v = _mm_or_ps(_mm_and_ps(sansBiais, v1), _mm_andnot_ps(sansBiais, v23));
            return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(N, M), v), k);
        };
    });
}

void traiterTape(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                 bool accumuler)
{
    if (n < 1)
        return;
    const float* be = m.biaisEchantillon[slot][canal];
    const float* ab = m.argumentBiais[slot][canal];
    const float* cb = m.courbeBiais[slot][canal];
    const float* fp = m.facteurPente[slot][canal];
    noyauCourbe(m, slot, canal, entree, sortie, n, accumuler, [be, ab, cb, fp](int i) {
        const __m128 b = _mm_set1_ps(be[i]);
        const __m128 a = _mm_set1_ps(ab[i]);
        const __m128 T = _mm_set1_ps(cb[i]);
        const __m128 pente = _mm_set1_ps(fp[i]);
        return [b, a, T, pente](__m128 u, __m128 k, __m128) {
            const __m128 v = _mm_add_ps(u, b);
            const __m128 r = racine4(racine4(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(v, _mm_set1_ps(0.3f)), v), un())));
            const __m128 c = tanhRapide4(_mm_sub_ps(_mm_div_ps(v, r), a));
            return _mm_mul_ps(_mm_mul_ps(identiteTanh(c, T), pente), k);
        };
    });
}

void traiterCrunch(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                   bool accumuler)
{
    if (n < 1)
        return;
    const float* be = m.biaisEchantillon[slot][canal];
    const float* ab = m.argumentBiais[slot][canal];
    const float* fp = m.facteurPente[slot][canal];
    noyauCourbe(m, slot, canal, entree, sortie, n, accumuler, [be, ab, fp](int i) {
        const __m128 b = _mm_set1_ps(be[i]);
        const __m128 a = _mm_set1_ps(ab[i]);
        const __m128 pente = _mm_set1_ps(fp[i]);
        return [b, a, pente](__m128 u, __m128 k, __m128) {
            const __m128 v = _mm_add_ps(u, b);
            const __m128 v2 = _mm_mul_ps(v, v);
            const __m128 r = racine4(racine4(_mm_add_ps(_mm_mul_ps(v2, v2), un())));
            return _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_div_ps(v, r), a), pente), k);
        };
    });
}

void traiterFuzz(Moteur& m, int slot, int canal, const float* entree, float* sortie, int n,
                 bool accumuler)
{
    if (n < 1)
        return;
    const float* be = m.biaisEchantillon[slot][canal];
    const float* cb = m.courbeBiais[slot][canal];
    const float* fp = m.facteurPente[slot][canal];
    noyauCourbe(m, slot, canal, entree, sortie, n, accumuler, [be, cb, fp](int i) {
        const __m128 b = _mm_set1_ps(be[i]);
        const __m128 b3b = _mm_set1_ps(be[i] * 3.0f * be[i]);
        const __m128 T = _mm_set1_ps(cb[i]);
        const __m128 pente = _mm_set1_ps(fp[i]);
        return [b, b3b, T, pente](__m128 u, __m128 k, __m128) {
            // a * u = argumentFuzz(u + b) - argumentFuzz(b), without cancellation.
            const __m128 a = _mm_add_ps(
                _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(u, _mm_set1_ps(3.0f)), b), _mm_mul_ps(u, u)), b3b),
                           _mm_set1_ps(0.25f)),
                un());
            const __m128 c = tanhRapide4(_mm_mul_ps(a, u));
            return _mm_mul_ps(_mm_mul_ps(identiteTanh(c, T), pente), k);
        };
    });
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
