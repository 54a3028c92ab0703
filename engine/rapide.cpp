/*
 * Fills whole float arrays with tanhRapide or the square root in three stages: eight lanes with
 * AVX2 when the processor has it, then four with SSE2, then one at a time for the tail. Each stage
 * starts at the index the previous one stopped at. All forms run the same operations, so an
 * element's bits do not depend on which stage computed it.
 */
#include "rapide.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_AVX2 1
#endif

namespace
{
#if defined(VELMORA_AVX2)
// tanhRapide on eight lanes: the operations of the scalar form, one for one.
__attribute__((target("avx2"))) inline __m256 tanhRapide8(__m256 x)
{
    using namespace rapide;
    // Only the sign bit set: and with it extracts the sign, andnot clears it to give |x|.
    const __m256 masqueSigne = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(0x80000000u)));
    const __m256 signe = _mm256_and_ps(x, masqueSigne);
    __m256 a = _mm256_andnot_ps(masqueSigne, x);
    // The bound is the first operand so a NaN lane, passed as the second, stays NaN, as the scalar
    // comparison keeps it.
    a = _mm256_min_ps(_mm256_set1_ps(bornePlateau), a);

    const __m256 z = _mm256_mul_ps(a, a);
    __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(t0), z), _mm256_set1_ps(t1));
    q = _mm256_add_ps(_mm256_mul_ps(q, z), _mm256_set1_ps(t2));
    q = _mm256_add_ps(_mm256_mul_ps(q, z), _mm256_set1_ps(t3));
    q = _mm256_add_ps(_mm256_mul_ps(q, z), _mm256_set1_ps(t4));
    const __m256 petit = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(q, z), a), a);

    const __m256 seuil = _mm256_set1_ps(seuilPolynome);
    // A NaN lane gets seuil here, so the exp branch works on a finite value; that lane takes petit
    // below anyway.
    const __m256 ab = _mm256_max_ps(a, seuil);
    const __m256 e = _mm256_add_ps(ab, ab);
    const __m256 magie = _mm256_set1_ps(magieArrondi);
    // Rounds to the nearest integer: for e = 1.4, e*log2e is about 2.02, and adding then
    // subtracting 1.5*2^23 leaves 2.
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
    // Puts n + 127 in the exponent field to make 2^n; with a at most 10, n stays at or below 29.
    const __m256i exposant =
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(n), _mm256_set1_epi32(127)), 23);
    const __m256 ex = _mm256_mul_ps(p, _mm256_castsi256_ps(exposant));
    const __m256 grand = _mm256_sub_ps(
        _mm256_set1_ps(1.0f), _mm256_div_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(ex, _mm256_set1_ps(1.0f))));

    // Ordered compare: a NaN lane gives false and takes petit, which carries the NaN.
    const __m256 choix = _mm256_cmp_ps(a, seuil, _CMP_GT_OQ);
    const __m256 y = _mm256_or_ps(_mm256_and_ps(choix, grand), _mm256_andnot_ps(choix, petit));
    return _mm256_or_ps(y, signe);
}

// Returns how many elements it handled, the largest multiple of 8 not above n; the caller finishes
// the rest.
__attribute__((target("avx2"))) int tanhAvx2(const float* x, float* y, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, tanhRapide8(_mm256_loadu_ps(x + i)));
    return i;
}

__attribute__((target("avx2"))) int racineAvx2(const float* x, float* y, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, _mm256_sqrt_ps(_mm256_loadu_ps(x + i)));
    return i;
}

bool detecterAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
// Static initialiser: the processor is queried once, before any call.
const bool avx2Present = detecterAvx2();
#endif
}  // namespace

void tanhBloc(const float* x, float* y, int n)
{
    int i = 0;
#if defined(VELMORA_AVX2)
    if (avx2Present)
        i = tanhAvx2(x, y, n);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(y + i, tanhRapide4(_mm_loadu_ps(x + i)));
#endif
    // Scalar tail; nothing runs when n is zero or negative.
    for (; i < n; ++i)
        y[i] = tanhRapide(x[i]);
}

void racineBloc(const float* x, float* y, int n)
{
    int i = 0;
#if defined(VELMORA_AVX2)
    if (avx2Present)
        i = racineAvx2(x, y, n);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(y + i, _mm_sqrt_ps(_mm_loadu_ps(x + i)));
#endif
    for (; i < n; ++i)
        y[i] = racineRapide(x[i]);
}
