#include "demi_bande.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#define VELMORA_AVX 1
#include <immintrin.h>
#endif

namespace
{
constexpr double pi = 3.14159265358979323846;

// Samples handled per pass over the linear work buffer. The engine's largest
// call (stage 3 at 16x on a 32-sample sub-block) is 256 inputs: one pass.
constexpr int bloc = 256;

// s[i] = c0 (B[H+i] + B[i]) + sum_{j=1..t} cj (B[H+i-j] + B[i+j]), H = 2t + 1,
// each sum in float with j rising. The vector loops compute several outputs
// side by side with the very same operations as the scalar tail (a multiply
// and two adds per tap, never fused), so every path gives the same bits and
// the result does not depend on where a call starts or how long it is.
int sommesSse2(const float* B, const float* c, int t, float* s, int m, int i)
{
#if defined(__SSE2__)
    const int H = 2 * t + 1;
    for (; i + 16 <= m; i += 16)
    {
        const float* p = B + H + i;
        const float* q = B + i;
        __m128 c0 = _mm_set1_ps(c[0]);
        __m128 s0 = _mm_mul_ps(c0, _mm_add_ps(_mm_loadu_ps(p), _mm_loadu_ps(q)));
        __m128 s1 = _mm_mul_ps(c0, _mm_add_ps(_mm_loadu_ps(p + 4), _mm_loadu_ps(q + 4)));
        __m128 s2 = _mm_mul_ps(c0, _mm_add_ps(_mm_loadu_ps(p + 8), _mm_loadu_ps(q + 8)));
        __m128 s3 = _mm_mul_ps(c0, _mm_add_ps(_mm_loadu_ps(p + 12), _mm_loadu_ps(q + 12)));
        for (int j = 1; j <= t; ++j)
        {
            const __m128 cj = _mm_set1_ps(c[j]);
            const float* a = p - j;
            const float* b = q + j;
            s0 = _mm_add_ps(s0, _mm_mul_ps(cj, _mm_add_ps(_mm_loadu_ps(a), _mm_loadu_ps(b))));
            s1 = _mm_add_ps(s1, _mm_mul_ps(cj, _mm_add_ps(_mm_loadu_ps(a + 4), _mm_loadu_ps(b + 4))));
            s2 = _mm_add_ps(s2, _mm_mul_ps(cj, _mm_add_ps(_mm_loadu_ps(a + 8), _mm_loadu_ps(b + 8))));
            s3 = _mm_add_ps(s3, _mm_mul_ps(cj, _mm_add_ps(_mm_loadu_ps(a + 12), _mm_loadu_ps(b + 12))));
        }
        _mm_storeu_ps(s + i, s0);
        _mm_storeu_ps(s + i + 4, s1);
        _mm_storeu_ps(s + i + 8, s2);
        _mm_storeu_ps(s + i + 12, s3);
    }
    for (; i + 4 <= m; i += 4)
    {
        const float* p = B + H + i;
        const float* q = B + i;
        __m128 s0 = _mm_mul_ps(_mm_set1_ps(c[0]), _mm_add_ps(_mm_loadu_ps(p), _mm_loadu_ps(q)));
        for (int j = 1; j <= t; ++j)
            s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_set1_ps(c[j]),
                                           _mm_add_ps(_mm_loadu_ps(p - j), _mm_loadu_ps(q + j))));
        _mm_storeu_ps(s + i, s0);
    }
#else
    (void)B, (void)c, (void)t, (void)s, (void)m;
#endif
    return i;
}

#if defined(VELMORA_AVX)

// Eight lanes per register, 32 outputs per pass; taken only when the processor
// has AVX (checked once at start-up), with results identical to the SSE2 path.
__attribute__((target("avx"))) int sommesAvx(const float* B, const float* c, int t, float* s,
                                             int m, int i)
{
    const int H = 2 * t + 1;
    for (; i + 32 <= m; i += 32)
    {
        const float* p = B + H + i;
        const float* q = B + i;
        const __m256 c0 = _mm256_set1_ps(c[0]);
        __m256 s0 = _mm256_mul_ps(c0, _mm256_add_ps(_mm256_loadu_ps(p), _mm256_loadu_ps(q)));
        __m256 s1 = _mm256_mul_ps(c0, _mm256_add_ps(_mm256_loadu_ps(p + 8), _mm256_loadu_ps(q + 8)));
        __m256 s2 = _mm256_mul_ps(c0, _mm256_add_ps(_mm256_loadu_ps(p + 16), _mm256_loadu_ps(q + 16)));
        __m256 s3 = _mm256_mul_ps(c0, _mm256_add_ps(_mm256_loadu_ps(p + 24), _mm256_loadu_ps(q + 24)));
        for (int j = 1; j <= t; ++j)
        {
            const __m256 cj = _mm256_set1_ps(c[j]);
            const float* a = p - j;
            const float* b = q + j;
            s0 = _mm256_add_ps(s0, _mm256_mul_ps(cj, _mm256_add_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b))));
            s1 = _mm256_add_ps(s1, _mm256_mul_ps(cj, _mm256_add_ps(_mm256_loadu_ps(a + 8), _mm256_loadu_ps(b + 8))));
            s2 = _mm256_add_ps(s2, _mm256_mul_ps(cj, _mm256_add_ps(_mm256_loadu_ps(a + 16), _mm256_loadu_ps(b + 16))));
            s3 = _mm256_add_ps(s3, _mm256_mul_ps(cj, _mm256_add_ps(_mm256_loadu_ps(a + 24), _mm256_loadu_ps(b + 24))));
        }
        _mm256_storeu_ps(s + i, s0);
        _mm256_storeu_ps(s + i + 8, s1);
        _mm256_storeu_ps(s + i + 16, s2);
        _mm256_storeu_ps(s + i + 24, s3);
    }
    for (; i + 8 <= m; i += 8)
    {
        const float* p = B + H + i;
        const float* q = B + i;
        __m256 s0 = _mm256_mul_ps(_mm256_set1_ps(c[0]), _mm256_add_ps(_mm256_loadu_ps(p), _mm256_loadu_ps(q)));
        for (int j = 1; j <= t; ++j)
            s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_set1_ps(c[j]),
                                                 _mm256_add_ps(_mm256_loadu_ps(p - j), _mm256_loadu_ps(q + j))));
        _mm256_storeu_ps(s + i, s0);
    }
    return i;
}

bool detecterAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
const bool avxPresent = detecterAvx();
#else
const bool avxPresent = false;
#endif

bool avxPermis = true;

void sommesSymetriques(const float* B, const float* c, int t, float* s, int m)
{
    const int H = 2 * t + 1;
    int i = 0;
#if defined(VELMORA_AVX)
    if (avxPresent && avxPermis)
        i = sommesAvx(B, c, t, s, m, i);
#endif
    i = sommesSse2(B, c, t, s, m, i);
    for (; i < m; ++i)
    {
        const float* p = B + H + i;
        const float* q = B + i;
        float v = c[0] * (p[0] + q[0]);
        for (int j = 1; j <= t; ++j)
            v = v + c[j] * (p[-j] + q[j]);
        s[i] = v;
    }
}

// Writes m samples into a doubled ring of length L. Only the last L can
// survive, so older ones are skipped; the ring ends exactly as if every sample
// had been written one by one (at p and p + L, then p + 1 modulo L).
void ecrireAnneau(std::vector<float>& anneau, int L, int32_t& position, const float* x, int m)
{
    int k = m > L ? m - L : 0;
    int p = static_cast<int>((position + static_cast<int64_t>(k)) % L);
    float* r = anneau.data();
    while (k < m)
    {
        const int morceau = std::min(m - k, L - p);
        std::memcpy(r + p, x + k, sizeof(float) * morceau);
        std::memcpy(r + p + L, x + k, sizeof(float) * morceau);
        k += morceau;
        p += morceau;
        if (p == L)
            p = 0;
    }
    position = p;
}

#if defined(VELMORA_AVX)
__attribute__((target("avx"))) int entrelacerAvx(const float* pairs, const float* impairs,
                                                 float* sortie, int m)
{
    int i = 0;
    for (; i + 8 <= m; i += 8)
    {
        const __m256 v = _mm256_loadu_ps(pairs + i);
        const __m256 w = _mm256_loadu_ps(impairs + i);
        const __m256 bas = _mm256_unpacklo_ps(v, w);   // v0 w0 v1 w1 | v4 w4 v5 w5
        const __m256 haut = _mm256_unpackhi_ps(v, w);  // v2 w2 v3 w3 | v6 w6 v7 w7
        _mm256_storeu_ps(sortie + 2 * i, _mm256_permute2f128_ps(bas, haut, 0x20));
        _mm256_storeu_ps(sortie + 2 * i + 8, _mm256_permute2f128_ps(bas, haut, 0x31));
    }
    return i;
}

__attribute__((target("avx"))) int desentrelacerAvx(const float* entree, float* pairs,
                                                    float* impairs, int m)
{
    int i = 0;
    for (; i + 8 <= m; i += 8)
    {
        const float* x = entree + 2 * i;
        const __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(x)), _mm_loadu_ps(x + 8), 1);
        const __m256 b = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(x + 4)), _mm_loadu_ps(x + 12), 1);
        _mm256_storeu_ps(pairs + i, _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(impairs + i, _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return i;
}

__attribute__((target("avx"))) int moyennerAvx(const float* s, const float* centre, float* sortie,
                                               int m)
{
    int i = 0;
    const __m256 demi = _mm256_set1_ps(0.5f);
    for (; i + 8 <= m; i += 8)
        _mm256_storeu_ps(sortie + i, _mm256_mul_ps(demi, _mm256_add_ps(_mm256_loadu_ps(s + i),
                                                                        _mm256_loadu_ps(centre + i))));
    return i;
}
#endif

// sortie[2i] = pairs[i], sortie[2i + 1] = impairs[i].
void entrelacer(const float* pairs, const float* impairs, float* sortie, int m)
{
    int i = 0;
#if defined(VELMORA_AVX)
    if (avxPresent && avxPermis)
        i = entrelacerAvx(pairs, impairs, sortie, m);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= m; i += 4)
    {
        const __m128 v = _mm_loadu_ps(pairs + i);
        const __m128 w = _mm_loadu_ps(impairs + i);
        _mm_storeu_ps(sortie + 2 * i, _mm_unpacklo_ps(v, w));
        _mm_storeu_ps(sortie + 2 * i + 4, _mm_unpackhi_ps(v, w));
    }
#endif
    for (; i < m; ++i)
    {
        sortie[2 * i] = pairs[i];
        sortie[2 * i + 1] = impairs[i];
    }
}

void desentrelacer(const float* entree, float* pairs, float* impairs, int m)
{
    int i = 0;
#if defined(VELMORA_AVX)
    if (avxPresent && avxPermis)
        i = desentrelacerAvx(entree, pairs, impairs, m);
#endif
#if defined(__SSE2__)
    for (; i + 4 <= m; i += 4)
    {
        const __m128 a = _mm_loadu_ps(entree + 2 * i);
        const __m128 b = _mm_loadu_ps(entree + 2 * i + 4);
        _mm_storeu_ps(pairs + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(impairs + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; i < m; ++i)
    {
        pairs[i] = entree[2 * i];
        impairs[i] = entree[2 * i + 1];
    }
}

// sortie[i] = 0.5 * (s[i] + centre[i]), in float on every path.
void moyenner(const float* s, const float* centre, float* sortie, int m)
{
    int i = 0;
#if defined(VELMORA_AVX)
    if (avxPresent && avxPermis)
        i = moyennerAvx(s, centre, sortie, m);
#endif
#if defined(__SSE2__)
    const __m128 demi = _mm_set1_ps(0.5f);
    for (; i + 4 <= m; i += 4)
        _mm_storeu_ps(sortie + i, _mm_mul_ps(demi, _mm_add_ps(_mm_loadu_ps(s + i), _mm_loadu_ps(centre + i))));
#endif
    for (; i < m; ++i)
        sortie[i] = 0.5f * (s[i] + centre[i]);
}
}  // namespace

bool demiBandeLargeurAvx(bool permis)
{
    avxPermis = permis;
    return avxPresent;
}

double besselI0(double x)
{
    double somme = 1.0;
    double terme = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        const double q = x / (2.0 * k);
        terme = terme * (q * q);
        somme = somme + terme;
        if (terme < 1e-17 * somme)
            break;
    }
    return somme;
}

void DemiBande::concevoir(int32_t t, double attenuationDb)
{
    taps = t < 0 ? 0 : t;
    const int N = 4 * taps + 3;
    const int centre = 2 * taps + 1;
    std::vector<double> h(static_cast<size_t>(N), 0.0);

    const double beta = 0.1102 * (attenuationDb - 8.7);
    const double i0Beta = besselI0(beta);
    double somme = 0.0;
    for (int i = 0; i < N; ++i)
    {
        const int d = i - centre;
        if (d == 0)
            h[i] = 0.5;
        else if (d % 2 != 0)
        {
            const double x = d * 0.5 * pi;
            const double r = static_cast<double>(d) / centre;
            h[i] = (std::sin(x) / x) * 0.5 * besselI0(beta * std::sqrt(std::max(1.0 - r * r, 0.0))) /
                   i0Beta;
            somme += h[i];
        }
    }
    // The odd taps must sum to exactly 0.5 so that, with the centre tap, the
    // gain at 0 Hz is 1.
    const double facteur = 0.5 / somme;
    for (int i = 0; i < N; ++i)
        if ((i - centre) % 2 != 0)
            h[i] *= facteur;

    coefficients.assign(static_cast<size_t>(taps) + 1, 0.0f);
    for (int j = 0; j <= taps; ++j)
        coefficients[j] = static_cast<float>(2.0 * h[2 * j]);
}

void DemiBande::allouer()
{
    const size_t t = static_cast<size_t>(taps);
    for (EtatDemiBande& e : etats)
    {
        e.montee.assign(4 * t + 4, 0.0f);
        e.paires.assign(4 * t + 4, 0.0f);
        e.impaires.assign(2 * t + 4, 0.0f);
        e.positionMontee = e.positionPaires = e.positionImpaires = 0;
    }
    // Down: evens (2t + 1 history + bloc), odds (t + 1 + bloc), sums (bloc).
    travail.assign(3 * t + 2 + 3 * bloc, 0.0f);
}

void DemiBande::vider()
{
    for (EtatDemiBande& e : etats)
    {
        std::fill(e.montee.begin(), e.montee.end(), 0.0f);
        std::fill(e.paires.begin(), e.paires.end(), 0.0f);
        std::fill(e.impaires.begin(), e.impaires.end(), 0.0f);
        e.positionMontee = e.positionPaires = e.positionImpaires = 0;
    }
}

void DemiBande::interpoler(int canal, const float* entree, float* sortie, int n)
{
    EtatDemiBande& e = etats[canal];
    const int t = taps;
    const int L = 2 * t + 2;
    const int H = 2 * t + 1;
    float* B = travail.data();    // history then input, H + bloc
    float* S = B + H + bloc;      // even outputs, bloc
    const float* c = coefficients.data();

    while (n > 0)
    {
        const int m = std::min(n, bloc);
        // The last H inputs, oldest first, sit right after the write position.
        std::memcpy(B, e.montee.data() + e.positionMontee + 1, sizeof(float) * H);
        std::memcpy(B + H, entree, sizeof(float) * m);
        sommesSymetriques(B, c, t, S, m);

        // Odd outputs are the input delayed by t: the centre tap is a copy.
        entrelacer(S, B + t + 1, sortie, m);

        ecrireAnneau(e.montee, L, e.positionMontee, entree, m);
        entree += m;
        sortie += 2 * m;
        n -= m;
    }
}

void DemiBande::decimer(int canal, const float* entree, float* sortie, int n)
{
    EtatDemiBande& e = etats[canal];
    const int t = taps;
    const int L = 2 * t + 2;
    const int H = 2 * t + 1;
    float* P = travail.data();       // even history then even inputs, H + bloc
    float* I = P + H + bloc;         // odd history (t + 1) then odd inputs, t + 1 + bloc
    float* S = I + t + 1 + bloc;     // filtered evens, bloc
    const float* c = coefficients.data();

    while (n > 0)
    {
        const int m = std::min(n, bloc);
        std::memcpy(P, e.paires.data() + e.positionPaires + 1, sizeof(float) * H);
        std::memcpy(I, e.impaires.data() + e.positionImpaires + 1, sizeof(float) * (t + 1));
        float* pairs = P + H;
        float* impairs = I + t + 1;
        desentrelacer(entree, pairs, impairs, m);
        sommesSymetriques(P, c, t, S, m);
        // Output i pairs the filtered evens with odd input 2i - 2t - 1, the
        // centre of the filter: I[i] holds exactly that sample.
        moyenner(S, I, sortie, m);

        ecrireAnneau(e.paires, L, e.positionPaires, pairs, m);
        ecrireAnneau(e.impaires, t + 2, e.positionImpaires, impairs, m);
        entree += 2 * m;
        sortie += m;
        n -= m;
    }
}
