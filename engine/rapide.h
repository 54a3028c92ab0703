#pragma once
// Fast float forms of the functions the shaper kernels evaluate at the top
// rate (up to 16 times the host rate per channel, for two styles during a
// crossfade), where std::tanh would dominate the engine's cost.
//
// tanhRapide is within a few ulp of tanh (float) over the whole line, odd,
// exactly +-0 at +-0, saturates to +-1, and keeps NaN. Its scalar form and the
// four-lane form run the same IEEE operations in the same order, so they give
// identical bits: a kernel may process most samples four at a time and the rest
// one by one, and the output still does not depend on where calls start.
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
// ln 2 split in a part exact in float and the rest (range reduction of exp).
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

// Exact IEEE square root without the errno path that std::sqrt keeps for
// negative inputs (which stops the compiler from vectorising a loop). The
// square root is correctly rounded, so every form here gives the same bits.
inline float racineRapide(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }
inline __m128 racineRapide4(__m128 x) { return _mm_sqrt_ps(x); }
#else
#include <cmath>
inline float racineRapide(float x) { return std::sqrt(x); }
#endif

// Whole arrays, x and y possibly the same: y[i] = racineRapide(x[i]) and
// y[i] = tanhRapide(x[i]) for i < n. Eight lanes at a time with AVX2 when the
// processor has it (checked once at start-up), else four with SSE2; the bits
// are the same on every path.
void racineBloc(const float* x, float* y, int n);
void tanhBloc(const float* x, float* y, int n);
