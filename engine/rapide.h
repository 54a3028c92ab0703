#pragma once
// Fast float forms of the functions the shaper kernels evaluate at the top
// rate (up to 16 times the host rate per channel, for two styles during a
// crossfade), where std::tanh would dominate the engine's cost.
//
// tanhRapide is within 1 ulp of the correctly rounded tanh (checked over every
// float from 1e-8 to 12; below, it returns x exactly, as tanh does), odd,
// exactly +-0 at +-0, saturates to +-1, and keeps NaN. Its scalar form and the
// four-lane form run the same IEEE operations in the same order, so they give
// identical bits: a kernel may process most samples four at a time and the rest
// one by one, and the output still does not depend on where calls start. The
// same holds for expm1Rapide and ecartTanh (the kernels' whole tanh step), and
// for the eight-lane forms, which code compiled for AVX2 may call.
// Nothing here depends on -ffast-math; no fused multiply-add is used.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rapide
{
// Below this |x| an odd polynomial; above, 1 - 2 / (exp(2|x|) + 1).
constexpr float seuilPolynome = 0.625f;
// tanh(x) rounds to 1 in float from x = 9.011 on; larger |x| would only risk
// overflow in exp.
constexpr float bornePlateau = 10.0f;
// 1.5 * 2^23: adding then subtracting it rounds a float to an integer.
constexpr float magieArrondi = 12582912.0f;
constexpr float log2e = 1.44269504088896341f;
// ln 2 split into a high half exact in float and the rest (range reduction of exp).
constexpr float ln2Haut = 0.693359375f;
constexpr float ln2Bas = -2.12194440e-4f;
constexpr float e0 = 1.9875691500e-4f;
constexpr float e1 = 1.3981999507e-3f;
constexpr float e2 = 8.3334519073e-3f;
constexpr float e3 = 4.1665795894e-2f;
constexpr float e4 = 1.6666665459e-1f;
constexpr float e5 = 5.0000001201e-1f;
constexpr float t0 = -5.70498872745e-3f;
constexpr float t1 = 2.06390887954e-2f;
constexpr float t2 = -5.37397155531e-2f;
constexpr float t3 = 1.33314422036e-1f;
constexpr float t4 = -3.33332819422e-1f;
}  // namespace rapide

inline float tanhRapide(float x)
{
    using namespace rapide;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint32_t signe = bits & 0x80000000u;
    bits &= 0x7fffffffu;
    float a;
    std::memcpy(&a, &bits, sizeof a);
    a = a > bornePlateau ? bornePlateau : a;  // NaN stays NaN

    // Small |x|: x + x^3 P(x^2).
    const float z = a * a;
    const float petit = ((((t0 * z + t1) * z + t2) * z + t3) * z + t4) * z * a + a;

    // Large |x|: exp(2|x|) by range reduction 2^n e^r, |r| <= ln2 / 2.
    const float ab = a > seuilPolynome ? a : seuilPolynome;
    const float e = ab + ab;
    const float n = (e * log2e + magieArrondi) - magieArrondi;
    float r = e - n * ln2Haut;
    r = r - n * ln2Bas;
    const float r2 = r * r;
    const float p = (((((e0 * r + e1) * r + e2) * r + e3) * r + e4) * r + e5) * r2 + r + 1.0f;
    const int32_t exposant = (static_cast<int32_t>(n) + 127) << 23;
    float deuxN;
    std::memcpy(&deuxN, &exposant, sizeof deuxN);
    const float ex = p * deuxN;
    const float grand = 1.0f - 2.0f / (ex + 1.0f);

    float y = a > seuilPolynome ? grand : petit;
    std::memcpy(&bits, &y, sizeof bits);
    bits |= signe;
    std::memcpy(&y, &bits, sizeof y);
    return y;
}

// expm1 on the whole line, within about 1 ulp, in one branch-free formula:
// with x = n ln2 + r, |r| <= ln2 / 2, expm1(x) = 2^n (r + r^2 P(r)) + (2^n - 1),
// where r + r^2 P(r) is e^r - 1 without cancellation and 2^n - 1 is exact.
// Arguments are held to [-30, 80] (expm1 is -1 in float below; above, the
// result would near the float range once the kernels scale it).
namespace rapide
{
constexpr float borneExpBasse = -30.0f;
constexpr float borneExpHaute = 80.0f;
}  // namespace rapide

inline float expm1Rapide(float x)
{
    using namespace rapide;
    float a = x > borneExpHaute ? borneExpHaute : x;  // NaN stays NaN
    a = a < borneExpBasse ? borneExpBasse : a;
    const float sur = a == a ? a : 0.0f;  // the exponent of a NaN would be undefined
    const float n = (sur * log2e + magieArrondi) - magieArrondi;
    float r = a - n * ln2Haut;
    r = r - n * ln2Bas;
    const float r2 = r * r;
    const float p = (((((e0 * r + e1) * r + e2) * r + e3) * r + e4) * r + e5) * r2 + r;
    const int32_t exposant = (static_cast<int32_t>(n) + 127) << 23;
    float deuxN;
    std::memcpy(&deuxN, &exposant, sizeof deuxN);
    return p * deuxN + (deuxN - 1.0f);
}

// tanh(u) / (tanh(u) * T + 1) with one division: the form the curve kernels
// need, since with T = tanh(b) it is (tanh(u + b) - tanh(b)) / (1 - T^2), free
// of the cancellation of the difference. With E = expm1(2|u|) >= 0 and s the
// sign of u it is s E / (E (1 + s T) + 2): for 0 <= T < 1 (every bias of the
// styles is >= 0) nothing cancels, 1 - T included (exact when T >= 0.5).
// |u| is held to 10, where tanh has saturated.
inline float ecartTanh(float u, float T)
{
    using namespace rapide;
    uint32_t bits;
    std::memcpy(&bits, &u, sizeof bits);
    const uint32_t signe = bits & 0x80000000u;
    bits &= 0x7fffffffu;
    float a;
    std::memcpy(&a, &bits, sizeof a);
    a = a > bornePlateau ? bornePlateau : a;  // NaN stays NaN
    uint32_t bitsT;
    std::memcpy(&bitsT, &T, sizeof bitsT);
    bitsT ^= signe;
    float Ts;
    std::memcpy(&Ts, &bitsT, sizeof Ts);
    const float E = expm1Rapide(a + a);
    float y = E / (E * (Ts + 1.0f) + 2.0f);
    std::memcpy(&bits, &y, sizeof bits);
    bits ^= signe;
    std::memcpy(&y, &bits, sizeof y);
    return y;
}

#if defined(__SSE2__)
inline __m128 tanhRapide4(__m128 x)
{
    using namespace rapide;
    const __m128 masqueSigne = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x80000000u)));
    const __m128 signe = _mm_and_ps(x, masqueSigne);
    __m128 a = _mm_andnot_ps(masqueSigne, x);
    a = _mm_min_ps(_mm_set1_ps(bornePlateau), a);  // NaN stays NaN (second operand)

    const __m128 z = _mm_mul_ps(a, a);
    __m128 q = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(t0), z), _mm_set1_ps(t1));
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(t2));
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(t3));
    q = _mm_add_ps(_mm_mul_ps(q, z), _mm_set1_ps(t4));
    const __m128 petit = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(q, z), a), a);

    const __m128 seuil = _mm_set1_ps(seuilPolynome);
    const __m128 ab = _mm_max_ps(a, seuil);  // NaN -> seuil, as in the scalar form
    const __m128 e = _mm_add_ps(ab, ab);
    const __m128 magie = _mm_set1_ps(magieArrondi);
    const __m128 n = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(e, _mm_set1_ps(log2e)), magie), magie);
    __m128 r = _mm_sub_ps(e, _mm_mul_ps(n, _mm_set1_ps(ln2Haut)));
    r = _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(ln2Bas)));
    const __m128 r2 = _mm_mul_ps(r, r);
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(e0), r), _mm_set1_ps(e1));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(e2));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(e3));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(e4));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(e5));
    p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, r2), r), _mm_set1_ps(1.0f));
    const __m128i exposant =
        _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(n), _mm_set1_epi32(127)), 23);
    const __m128 ex = _mm_mul_ps(p, _mm_castsi128_ps(exposant));
    const __m128 grand = _mm_sub_ps(
        _mm_set1_ps(1.0f), _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(ex, _mm_set1_ps(1.0f))));

    const __m128 choix = _mm_cmpgt_ps(a, seuil);
    const __m128 y = _mm_or_ps(_mm_and_ps(choix, grand), _mm_andnot_ps(choix, petit));
    return _mm_or_ps(y, signe);
}

inline __m128 expm1Rapide4(__m128 x)
{
    using namespace rapide;
    __m128 a = _mm_min_ps(_mm_set1_ps(borneExpHaute), x);  // NaN stays NaN
    a = _mm_max_ps(_mm_set1_ps(borneExpBasse), a);
    const __m128 sur = _mm_and_ps(a, _mm_cmpeq_ps(a, a));
    const __m128 magie = _mm_set1_ps(magieArrondi);
    const __m128 n = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(sur, _mm_set1_ps(log2e)), magie), magie);
    __m128 r = _mm_sub_ps(a, _mm_mul_ps(n, _mm_set1_ps(ln2Haut)));
    r = _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(ln2Bas)));
    const __m128 r2 = _mm_mul_ps(r, r);
    __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(e0), r), _mm_set1_ps(e1));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(e2));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(e3));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(e4));
    p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(e5));
    p = _mm_add_ps(_mm_mul_ps(p, r2), r);
    const __m128 deuxN = _mm_castsi128_ps(
        _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(n), _mm_set1_epi32(127)), 23));
    return _mm_add_ps(_mm_mul_ps(p, deuxN), _mm_sub_ps(deuxN, _mm_set1_ps(1.0f)));
}

inline __m128 ecartTanh4(__m128 u, __m128 T)
{
    using namespace rapide;
    const __m128 masqueSigne = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x80000000u)));
    const __m128 signe = _mm_and_ps(u, masqueSigne);
    __m128 a = _mm_andnot_ps(masqueSigne, u);
    a = _mm_min_ps(_mm_set1_ps(bornePlateau), a);
    const __m128 Ts = _mm_xor_ps(T, signe);
    const __m128 E = expm1Rapide4(_mm_add_ps(a, a));
    const __m128 y = _mm_div_ps(
        E, _mm_add_ps(_mm_mul_ps(E, _mm_add_ps(Ts, _mm_set1_ps(1.0f))), _mm_set1_ps(2.0f)));
    return _mm_xor_ps(y, signe);
}

// Exact IEEE square root without the errno path that std::sqrt keeps for
// negative inputs (which stops the compiler from vectorising a loop). The
// square root is correctly rounded, so every form here gives the same bits.
inline float racineRapide(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }
inline __m128 racineRapide4(__m128 x) { return _mm_sqrt_ps(x); }
#else
#include <cmath>
inline float racineRapide(float x) { return std::sqrt(x); }
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_RAPIDE_AVX2 1
// Eight-lane forms for code compiled for AVX2 (a function with
// __attribute__((target("avx2"))) chosen at run time): the same operations as
// the scalar forms, lane for lane, so they give the same bits.
#define VELMORA_AVX2_CIBLE __attribute__((target("avx2"), always_inline))
VELMORA_AVX2_CIBLE inline __m256 tanhRapide8(__m256 x)
{
    using namespace rapide;
    const __m256 masqueSigne = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(0x80000000u)));
    const __m256 signe = _mm256_and_ps(x, masqueSigne);
    __m256 a = _mm256_andnot_ps(masqueSigne, x);
    a = _mm256_min_ps(_mm256_set1_ps(bornePlateau), a);

    const __m256 z = _mm256_mul_ps(a, a);
    __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(t0), z), _mm256_set1_ps(t1));
    q = _mm256_add_ps(_mm256_mul_ps(q, z), _mm256_set1_ps(t2));
    q = _mm256_add_ps(_mm256_mul_ps(q, z), _mm256_set1_ps(t3));
    q = _mm256_add_ps(_mm256_mul_ps(q, z), _mm256_set1_ps(t4));
    const __m256 petit = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(q, z), a), a);

    const __m256 seuil = _mm256_set1_ps(seuilPolynome);
    const __m256 ab = _mm256_max_ps(a, seuil);
    const __m256 e = _mm256_add_ps(ab, ab);
    const __m256 magie = _mm256_set1_ps(magieArrondi);
    const __m256 n = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(e, _mm256_set1_ps(log2e)), magie), magie);
    __m256 r = _mm256_sub_ps(e, _mm256_mul_ps(n, _mm256_set1_ps(ln2Haut)));
    r = _mm256_sub_ps(r, _mm256_mul_ps(n, _mm256_set1_ps(ln2Bas)));
    const __m256 r2 = _mm256_mul_ps(r, r);
    __m256 p = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(e0), r), _mm256_set1_ps(e1));
    p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(e2));
    p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(e3));
    p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(e4));
    p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(e5));
    p = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p, r2), r), _mm256_set1_ps(1.0f));
    const __m256i exposant =
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(n), _mm256_set1_epi32(127)), 23);
    const __m256 ex = _mm256_mul_ps(p, _mm256_castsi256_ps(exposant));
    const __m256 grand = _mm256_sub_ps(
        _mm256_set1_ps(1.0f), _mm256_div_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(ex, _mm256_set1_ps(1.0f))));

    const __m256 choix = _mm256_cmp_ps(a, seuil, _CMP_GT_OQ);
    const __m256 y = _mm256_or_ps(_mm256_and_ps(choix, grand), _mm256_andnot_ps(choix, petit));
    return _mm256_or_ps(y, signe);
}

VELMORA_AVX2_CIBLE inline __m256 expm1Rapide8(__m256 x)
{
    using namespace rapide;
    __m256 a = _mm256_min_ps(_mm256_set1_ps(borneExpHaute), x);
    a = _mm256_max_ps(_mm256_set1_ps(borneExpBasse), a);
    const __m256 sur = _mm256_and_ps(a, _mm256_cmp_ps(a, a, _CMP_EQ_OQ));
    const __m256 magie = _mm256_set1_ps(magieArrondi);
    const __m256 n = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(sur, _mm256_set1_ps(log2e)), magie), magie);
    __m256 r = _mm256_sub_ps(a, _mm256_mul_ps(n, _mm256_set1_ps(ln2Haut)));
    r = _mm256_sub_ps(r, _mm256_mul_ps(n, _mm256_set1_ps(ln2Bas)));
    const __m256 r2 = _mm256_mul_ps(r, r);
    __m256 p = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(e0), r), _mm256_set1_ps(e1));
    p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(e2));
    p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(e3));
    p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(e4));
    p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(e5));
    p = _mm256_add_ps(_mm256_mul_ps(p, r2), r);
    const __m256 deuxN = _mm256_castsi256_ps(
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(n), _mm256_set1_epi32(127)), 23));
    return _mm256_add_ps(_mm256_mul_ps(p, deuxN), _mm256_sub_ps(deuxN, _mm256_set1_ps(1.0f)));
}

VELMORA_AVX2_CIBLE inline __m256 ecartTanh8(__m256 u, __m256 T)
{
    using namespace rapide;
    const __m256 masqueSigne = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(0x80000000u)));
    const __m256 signe = _mm256_and_ps(u, masqueSigne);
    __m256 a = _mm256_andnot_ps(masqueSigne, u);
    a = _mm256_min_ps(_mm256_set1_ps(bornePlateau), a);
    const __m256 Ts = _mm256_xor_ps(T, signe);
    const __m256 E = expm1Rapide8(_mm256_add_ps(a, a));
    const __m256 y = _mm256_div_ps(
        E, _mm256_add_ps(_mm256_mul_ps(E, _mm256_add_ps(Ts, _mm256_set1_ps(1.0f))), _mm256_set1_ps(2.0f)));
    return _mm256_xor_ps(y, signe);
}
#endif

// Whole arrays, x and y possibly the same: y[i] = racineRapide(x[i]) and
// y[i] = tanhRapide(x[i]) for i < n. Eight lanes at a time with AVX2 when the
// processor has it (checked once at start-up), else four with SSE2; the bits
// are the same on every path.
void racineBloc(const float* x, float* y, int n);
void tanhBloc(const float* x, float* y, int n);

// log10 of a positive, finite, normal double with no library call, within 2 ulp
// of std::log10 (the reduction and polynomial of the classic fdlibm log, then
// one product by 1/ln 10). Plain scalar operations: every vector width that
// compiles it gives the same bits. The automatic gain takes one per sample of
// the ratio of its two mean powers, which stays between 1e-23 and 1e45.
inline double log10Rapide(double x)
{
    constexpr double ln2Haut = 6.93147180369123816490e-01, ln2Bas = 1.90821492927058770002e-10;
    constexpr double L1 = 6.666666666666735130e-01, L2 = 3.999999999940941908e-01,
                     L3 = 2.857142874366239149e-01, L4 = 2.222219843214978396e-01,
                     L5 = 1.818357216161805012e-01, L6 = 1.531383769920937332e-01,
                     L7 = 1.479819860511658591e-01;
    constexpr double inverseLn10 = 0.43429448190325181667;
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // x = 2^k m with m in [sqrt(2)/2, sqrt(2)): moving the exponent field by the
    // distance from sqrt(2)/2 to 1 carries into k exactly where m passes sqrt(2).
    const uint64_t decale = bits + (0x3ff0000000000000ull - 0x3fe6a09e00000000ull);
    const int32_t k = static_cast<int32_t>(decale >> 52) - 1023;
    const uint64_t bitsM = (decale & 0x000fffffffffffffull) + 0x3fe6a09e00000000ull;
    double m;
    std::memcpy(&m, &bitsM, sizeof m);
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (L2 + w * (L4 + w * L6));
    const double t2 = z * (L1 + w * (L3 + w * (L5 + w * L7)));
    const double R = t2 + t1;
    const double hfsq = 0.5 * f * f;
    const double dk = static_cast<double>(k);
    const double ln = dk * ln2Haut - ((hfsq - (s * (hfsq + R) + dk * ln2Bas)) - f);
    return ln * inverseLn10;
}
