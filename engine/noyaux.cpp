// The shaper kernels of the six styles and the per-sample bias terms they read.
// Kernels run at the top rate, in float; everything expensive that depends only
// on the bias is done once per host sample in calculerBiais.

#include <cmath>

#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "courbes.h"
#include "moteur.h"
#include "noyaux.h"
#include "rapide.h"

void Moteur::calculerBiais(int slot, int style, int canal, int nombre)
{
    const int n = nombre;
    const int s = style < 0 ? 0 : (style > 5 ? 5 : style);
    const bool dynamique = courbesStyles[s].biaisDynamique > 0.0;
    float* be = biaisEchantillon[slot][canal];
    float* cb = courbeBiais[slot][canal];
    float* ab = argumentBiais[slot][canal];
    float* fp = facteurPente[slot][canal];
    // Tube (the dynamic style, with nothing else to precompute) under a steady
    // character: one weight for the sub-block and a loop without branches, the
    // same operations on every sample as below.
    if (dynamique && s == 1)
    {
        bool constant = true;
        for (int i = 1; i < n; ++i)
            constant = constant && caractereLisse[i] == caractereLisse[0];
        const double e = constant ? biaisDynamiqueStyle(s, caractereLisse[0]) : 0.0;
        if (constant && e > 0.0)
        {
            const float* br = biaisReglage[slot];
            const float* gd = gainDrive[slot] + 1;
            const float* en = enveloppe[canal];
            for (int i = 0; i < n; ++i)
            {
                const double g = static_cast<double>(gd[i]) * static_cast<double>(en[i]);
                be[i] = static_cast<float>(static_cast<double>(br[i]) + g * e * g / (g * g + 1.0));
            }
            return;
        }
    }
    // The dynamic bias weight depends on the smoothed character alone: computed
    // again only when that moves.
    double caractereVu = 0.0, poidsDynamique = 0.0;
    bool poidsConnu = false;
    for (int i = 0; i < n; ++i)
    {
        double b = static_cast<double>(biaisReglage[slot][i]);
        if (dynamique)
        {
            if (!poidsConnu || !(caractereLisse[i] == caractereVu))
            {
                caractereVu = caractereLisse[i];
                poidsDynamique = biaisDynamiqueStyle(s, caractereVu);
                poidsConnu = true;
            }
            const double e = poidsDynamique;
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
        // A sub-block that starts on the bias the last computation started on
        // takes its terms (pure functions of the style and the bias) as they
        // are. Bit has none.
        EntreeBiais& memoire = cacheTermesBiais[slot][canal];
        const bool memorisable = !dynamique && s != 5 && i == 0;
        if (memorisable && memoire.style == s && memoire.biais == b)
        {
            cb[0] = memoire.courbe;
            ab[0] = memoire.argument;
            fp[0] = memoire.pente;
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
        if (memorisable)
            memoire = EntreeBiais{s, b, cb[0], ab[0], fp[0]};
    }
}

namespace
{
inline float poids(const Moteur& m, int slot, int i)
{
    const double pf = m.poidsFondu[i];
    return static_cast<float>(slot == 1 ? pf : 1.0 - pf);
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

// Interpolation positions (j + 1) / F of the top-rate samples in a host sample.
struct Positions
{
    alignas(32) float t[16];
    explicit Positions(int F)
    {
        const float inverse = 1.0f / static_cast<float>(F);
        for (int j = 0; j < F; ++j)
            t[j] = static_cast<float>(j + 1) * inverse;
    }
};
} // namespace

// The SSE2 kernels: N registers of four floats side by side, 4N lanes. Each
// operation is issued for every register back to back, so the processor works
// on N independent chains at the same step: the kernels' chains of square
// roots, divisions and polynomials are long, and one register at a time left
// the processor waiting on them. Lane for lane the operations are those of the
// scalar formula, so every N gives the same bits as the AVX2 kernels.
namespace sse2
{
namespace
{
template <int N>
struct Registres
{
    __m128 r[N];
};

template <int N, class Operation>
inline Registres<N> pourChaque(Operation&& operation)
{
    Registres<N> z;
    for (int k = 0; k < N; ++k)
        z.r[k] = operation(k);
    return z;
}

template <int N>
inline Registres<N> operator+(Registres<N> x, Registres<N> y)
{
    return pourChaque<N>([&](int k) { return _mm_add_ps(x.r[k], y.r[k]); });
}
template <int N>
inline Registres<N> operator-(Registres<N> x, Registres<N> y)
{
    return pourChaque<N>([&](int k) { return _mm_sub_ps(x.r[k], y.r[k]); });
}
template <int N>
inline Registres<N> operator*(Registres<N> x, Registres<N> y)
{
    return pourChaque<N>([&](int k) { return _mm_mul_ps(x.r[k], y.r[k]); });
}
template <int N>
inline Registres<N> operator/(Registres<N> x, Registres<N> y)
{
    return pourChaque<N>([&](int k) { return _mm_div_ps(x.r[k], y.r[k]); });
}
template <int N>
inline Registres<N> racine(Registres<N> x)
{
    return pourChaque<N>([&](int k) { return racineRapide4(x.r[k]); });
}
template <int N>
inline Registres<N> ecart(Registres<N> u, Registres<N> T)
{
    return pourChaque<N>([&](int k) { return ecartTanh4(u.r[k], T.r[k]); });
}
template <int N>
inline Registres<N> infOuEgal(Registres<N> x, Registres<N> y)
{
    return pourChaque<N>([&](int k) { return _mm_cmple_ps(x.r[k], y.r[k]); });
}
template <int N>
inline Registres<N> supOuEgal(Registres<N> x, Registres<N> y)
{
    return pourChaque<N>([&](int k) { return _mm_cmpge_ps(x.r[k], y.r[k]); });
}
template <int N>
inline Registres<N> choisir(Registres<N> masque, Registres<N> x, Registres<N> y)
{
    return pourChaque<N>([&](int k) {
        return _mm_or_ps(_mm_and_ps(masque.r[k], x.r[k]), _mm_andnot_ps(masque.r[k], y.r[k]));
    });
}
template <int N>
inline void ranger(float* p, Registres<N> x)
{
    for (int k = 0; k < N; ++k)
        _mm_storeu_ps(p + 4 * k, x.r[k]);
}
template <int N>
inline void rangerQuatre(float* p, Registres<N> x)
{
    _mm_storeu_ps(p, x.r[0]);
}

// The forms whose lane count the arguments do not tell.
template <int N>
struct Formes
{
    using V = Registres<N>;
    static V charger(const float* p)
    {
        return pourChaque<N>([&](int k) { return _mm_loadu_ps(p + 4 * k); });
    }
    static V diffuser(float x)
    {
        const __m128 v = _mm_set1_ps(x);
        return pourChaque<N>([&](int) { return v; });
    }
    // a in the low half of the lanes, b in the high half.
    static V deux(float a, float b)
    {
        const __m128 va = _mm_set1_ps(a), vb = _mm_set1_ps(b);
        return pourChaque<N>([&](int k) { return 2 * k < N ? va : vb; });
    }
    // Four floats in every register (the 4x pair form reads one host sample so).
    static V chargerQuatre(const float* p)
    {
        const __m128 v = _mm_loadu_ps(p);
        return pourChaque<N>([&](int) { return v; });
    }
};
} // namespace
} // namespace sse2

// Eight lanes (two registers): 8x oversampling, and 4x with two host samples
// side by side.
namespace sse2x2
{
namespace
{
using namespace sse2;
using V = Registres<2>;
constexpr int largeur = 8;
inline V charger(const float* p) { return Formes<2>::charger(p); }
inline V diffuser(float x) { return Formes<2>::diffuser(x); }
inline V deux(float a, float b) { return Formes<2>::deux(a, b); }
inline V chargerQuatre(const float* p) { return Formes<2>::chargerQuatre(p); }
#include "formes_noyaux.inc"
} // namespace
} // namespace sse2x2

// Sixteen lanes (four registers): one host sample at 16x, the only factor it
// is called with (it compiles the eight-lane pair form of 4x, never taken).
namespace sse2x4
{
namespace
{
using namespace sse2;
using V = Registres<4>;
constexpr int largeur = 16;
inline V charger(const float* p) { return Formes<4>::charger(p); }
inline V diffuser(float x) { return Formes<4>::diffuser(x); }
inline V deux(float a, float b) { return Formes<4>::deux(a, b); }
inline V chargerQuatre(const float* p) { return Formes<4>::chargerQuatre(p); }
#include "formes_noyaux.inc"
} // namespace
} // namespace sse2x4

// The wide path needs GCC's target regions; other compilers keep the SSE2 path.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define VELMORA_NOYAUX_AVX2 1
#endif

#if defined(VELMORA_NOYAUX_AVX2)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace huit
{
namespace
{
struct V
{
    __m256 v;
};
constexpr int largeur = 8;
inline V charger(const float* p) { return {_mm256_loadu_ps(p)}; }
inline void ranger(float* p, V a) { _mm256_storeu_ps(p, a.v); }
inline V diffuser(float x) { return {_mm256_set1_ps(x)}; }
inline V deux(float a, float b) { return {_mm256_set_m128(_mm_set1_ps(b), _mm_set1_ps(a))}; }
inline V chargerQuatre(const float* p) { return {_mm256_broadcast_ps(reinterpret_cast<const __m128*>(p))}; }
inline void rangerQuatre(float* p, V a) { _mm_storeu_ps(p, _mm256_castps256_ps128(a.v)); }
inline V operator+(V a, V b) { return {_mm256_add_ps(a.v, b.v)}; }
inline V operator-(V a, V b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline V operator*(V a, V b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline V operator/(V a, V b) { return {_mm256_div_ps(a.v, b.v)}; }
inline V racine(V a) { return {_mm256_sqrt_ps(a.v)}; }
inline V ecart(V u, V T) { return {ecartTanh8(u.v, T.v)}; }
inline V infOuEgal(V a, V b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OS)}; }
inline V supOuEgal(V a, V b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OS)}; }
inline V choisir(V masque, V a, V b) { return {_mm256_or_ps(_mm256_and_ps(masque.v, a.v), _mm256_andnot_ps(masque.v, b.v))}; }
#include "formes_noyaux.inc"
} // namespace
} // namespace huit
#pragma GCC pop_options

namespace
{
// Eight lanes take eight top-rate samples of one host sample, or at 4x the
// four of two host samples side by side.
inline bool huitVoies(int F)
{
    return F >= 4 && voiesLarges();
}
} // namespace
#endif

#if defined(VELMORA_NOYAUX_AVX2)
#define VELMORA_NOYAU(nom)                                                                         \
    if (nombre < 1)                                                                                \
        return;                                                                                    \
    const int F = m.facteur.load(std::memory_order_relaxed);                                       \
    const Positions positions(F);                                                                  \
    if (huitVoies(F))                                                                              \
        huit::nom(m, slot, canal, entree, sortie, nombre, accumuler, positions.t, F);              \
    else if (F == 16)                                                                              \
        sse2x4::nom(m, slot, canal, entree, sortie, nombre, accumuler, positions.t, F);            \
    else                                                                                           \
        sse2x2::nom(m, slot, canal, entree, sortie, nombre, accumuler, positions.t, F)
#else
#define VELMORA_NOYAU(nom)                                                                         \
    if (nombre < 1)                                                                                \
        return;                                                                                    \
    const int F = m.facteur.load(std::memory_order_relaxed);                                       \
    const Positions positions(F);                                                                  \
    if (F == 16)                                                                                   \
        sse2x4::nom(m, slot, canal, entree, sortie, nombre, accumuler, positions.t, F);            \
    else                                                                                           \
        sse2x2::nom(m, slot, canal, entree, sortie, nombre, accumuler, positions.t, F)
#endif

void traiterWarm(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre, bool accumuler)
{
    VELMORA_NOYAU(warm);
}

void traiterTube(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre, bool accumuler)
{
    VELMORA_NOYAU(tube);
}

void traiterTape(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre, bool accumuler)
{
    VELMORA_NOYAU(tape);
}

void traiterCrunch(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre, bool accumuler)
{
    VELMORA_NOYAU(crunch);
}

void traiterFuzz(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre, bool accumuler)
{
    VELMORA_NOYAU(fuzz);
}

void traiterBit(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre,
                bool accumuler)
{
    const int n = nombre;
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
                  int nombre, bool accumuler)
{
    switch (style)
    {
    case 0:
        traiterWarm(m, slot, canal, entree, sortie, nombre, accumuler);
        break;
    case 1:
        traiterTube(m, slot, canal, entree, sortie, nombre, accumuler);
        break;
    case 2:
        traiterTape(m, slot, canal, entree, sortie, nombre, accumuler);
        break;
    case 3:
        traiterCrunch(m, slot, canal, entree, sortie, nombre, accumuler);
        break;
    case 4:
        traiterFuzz(m, slot, canal, entree, sortie, nombre, accumuler);
        break;
    default:
        traiterBit(m, slot, canal, entree, sortie, nombre, accumuler);
        break;
    }
}
