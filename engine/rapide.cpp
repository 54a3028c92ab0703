#include "rapide.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_AVX2 1
#endif

namespace
{
#if defined(VELMORA_AVX2)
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
