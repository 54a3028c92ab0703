#pragma once
// The engine's biquad sections run in AVX2 lanes: two chains of a group and
// both channels in the four lanes of a register (or one biquad on two signals
// of two channels), taking and giving the same pairs as the SSE2 groups
// (sections_sse2.h), with the same bits. Include only inside a region compiled
// for AVX2 (#pragma GCC target("avx2")), chosen at run time.

#include <algorithm>
#include <cstdint>

#include <immintrin.h>

#include "moteur.h"
#include "voies.h"

// Internal linkage, as chaines_hote.cpp alone includes this: the compiler then
// inlines the loops each chain stage uses once, as in a single file.
namespace large
{
namespace
{
using namespace voies;

// Two chains of a group and both channels in the four lanes of an AVX register,
// {chain A channel 0, A 1, chain B 0, B 1}. A lane whose chain has this section
// inactive passes its input and keeps its state, as the one-chain form skips
// the section; every other lane runs the scalar operations in their order.
struct SectionQuad
{
    __m256d b0, b1, b2, a1, a2;
    __m256d s1, s2;
    __m256d masque;
    bool complete;
    EtatBiquad* etats[4]; // null for a lane that is not stored back

    void charger(const ChaineStyle& A, const ChaineStyle& B, int section, int drapeau, int C)
    {
        const bool actifA = A.actif[drapeau], actifB = B.actif[drapeau];
        const Biquad identite;
        const Biquad& ba = actifA ? A.sections[section] : identite;
        const Biquad& bb = actifB ? B.sections[section] : identite;
        b0 = _mm256_set_pd(bb.b0, bb.b0, ba.b0, ba.b0);
        b1 = _mm256_set_pd(bb.b1, bb.b1, ba.b1, ba.b1);
        b2 = _mm256_set_pd(bb.b2, bb.b2, ba.b2, ba.b2);
        a1 = _mm256_set_pd(bb.a1, bb.a1, ba.a1, ba.a1);
        a2 = _mm256_set_pd(bb.a2, bb.a2, ba.a2, ba.a2);
        EtatBiquad* ea0 = const_cast<EtatBiquad*>(&A.etats[section][0]);
        EtatBiquad* ea1 = const_cast<EtatBiquad*>(&A.etats[section][1]);
        EtatBiquad* eb0 = const_cast<EtatBiquad*>(&B.etats[section][0]);
        EtatBiquad* eb1 = const_cast<EtatBiquad*>(&B.etats[section][1]);
        const bool stereo = C == 2;
        s1 = _mm256_set_pd(stereo ? eb1->s1 : 0.0, eb0->s1, stereo ? ea1->s1 : 0.0, ea0->s1);
        s2 = _mm256_set_pd(stereo ? eb1->s2 : 0.0, eb0->s2, stereo ? ea1->s2 : 0.0, ea0->s2);
        const double ma = actifA ? -1.0 : 0.0, mb = actifB ? -1.0 : 0.0; // sign bit drives blendv
        masque = _mm256_set_pd(mb, mb, ma, ma);
        complete = actifA && actifB;
        etats[0] = actifA ? ea0 : nullptr;
        etats[1] = actifA && stereo ? ea1 : nullptr;
        etats[2] = actifB ? eb0 : nullptr;
        etats[3] = actifB && stereo ? eb1 : nullptr;
    }

    void ranger() const
    {
        alignas(32) double v1[4], v2[4];
        _mm256_store_pd(v1, s1);
        _mm256_store_pd(v2, s2);
        for (int l = 0; l < 4; ++l)
            if (etats[l] != nullptr)
            {
                etats[l]->s1 = v1[l];
                etats[l]->s2 = v2[l];
            }
    }

    __m256d appliquer(__m256d x)
    {
        const __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, x), s1);
        const __m256d n1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(b1, x), _mm256_mul_pd(a1, y)), s2);
        const __m256d n2 = _mm256_sub_pd(_mm256_mul_pd(b2, x), _mm256_mul_pd(a2, y));
        if (complete)
        {
            s1 = n1;
            s2 = n2;
            return y;
        }
        s1 = _mm256_blendv_pd(s1, n1, masque);
        s2 = _mm256_blendv_pd(s2, n2, masque);
        return _mm256_blendv_pd(x, y, masque);
    }
};

// One biquad on two signals of two channels, {x 0, x 1, y 0, y 1} in lanes.
struct DoubleQuad
{
    __m256d b0, b1, b2, a1, a2;
    __m256d s1, s2;
    EtatBiquad* etats[4];
    bool stereo;

    void charger(const Biquad& b, EtatBiquad* x0, EtatBiquad* x1, EtatBiquad* y0, EtatBiquad* y1, int C)
    {
        stereo = C == 2;
        b0 = _mm256_set1_pd(b.b0);
        b1 = _mm256_set1_pd(b.b1);
        b2 = _mm256_set1_pd(b.b2);
        a1 = _mm256_set1_pd(b.a1);
        a2 = _mm256_set1_pd(b.a2);
        s1 = _mm256_set_pd(stereo ? y1->s1 : 0.0, y0->s1, stereo ? x1->s1 : 0.0, x0->s1);
        s2 = _mm256_set_pd(stereo ? y1->s2 : 0.0, y0->s2, stereo ? x1->s2 : 0.0, x0->s2);
        etats[0] = x0;
        etats[1] = stereo ? x1 : nullptr;
        etats[2] = y0;
        etats[3] = stereo ? y1 : nullptr;
    }

    void ranger(int) const
    {
        alignas(32) double v1[4], v2[4];
        _mm256_store_pd(v1, s1);
        _mm256_store_pd(v2, s2);
        for (int l = 0; l < 4; ++l)
            if (etats[l] != nullptr)
            {
                etats[l]->s1 = v1[l];
                etats[l]->s2 = v2[l];
            }
    }

    void appliquer(Paire& a, Paire& b)
    {
        const __m256d x = _mm256_insertf128_pd(_mm256_castpd128_pd256(a), b, 1);
        const __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, x), s1);
        s1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(b1, x), _mm256_mul_pd(a1, y)), s2);
        s2 = _mm256_sub_pd(_mm256_mul_pd(b2, x), _mm256_mul_pd(a2, y));
        a = _mm256_castpd256_pd128(y);
        b = _mm256_extractf128_pd(y, 1);
    }
};

struct GroupeQuad
{
    int nombre[3] = {0, 0, 0};
    SectionQuad sections[3][3];

    template <int N>
    void charger(ChaineStyle* chaines, const int (&indices)[N], const int (&drapeaux)[N], int C)
    {
        for (int p = 0; p < 3; ++p)
        {
            nombre[p] = 0;
            const ChaineStyle& A = chaines[2 * p];
            const ChaineStyle& B = chaines[2 * p + 1];
            for (int j = 0; j < N; ++j)
                if (A.actif[drapeaux[j]] || B.actif[drapeaux[j]])
                    sections[p][nombre[p]++].charger(A, B, indices[j], drapeaux[j], C);
        }
    }

    void ranger(int) const
    {
        for (int p = 0; p < 3; ++p)
            for (int e = 0; e < nombre[p]; ++e)
                sections[p][e].ranger();
    }

    // executer on n samples, section by section: one pass over the sub-block
    // runs the e-th section of every pair of chains, so the filter states stay
    // in registers and the three pairs' recurrences overlap. Each lane still
    // sees its chain's sections in order on the same values.
    void executerBloc(const Paire* entree, Paire* sortie, int n, int32_t precedent, int32_t courant,
                      const double* poids)
    {
        // The shapes the style table gives the four groups run in one loop.
        switch (nombre[0] * 16 + nombre[1] * 4 + nombre[2])
        {
        case 0 * 16 + 1 * 4 + 1:
            executerFusionne<0, 1, 1>(entree, sortie, n, precedent, courant, poids);
            return;
        case 1 * 16 + 2 * 4 + 1:
            executerFusionne<1, 2, 1>(entree, sortie, n, precedent, courant, poids);
            return;
        case 2 * 16 + 2 * 4 + 2:
            executerFusionne<2, 2, 2>(entree, sortie, n, precedent, courant, poids);
            return;
        default:
            break;
        }
        alignas(32) __m256d o[3][32];
        for (int i = 0; i < n; ++i)
        {
            const __m256d e = _mm256_insertf128_pd(_mm256_castpd128_pd256(entree[i]), entree[i], 1);
            o[0][i] = e;
            o[1][i] = e;
            o[2][i] = e;
        }
        const int profondeur = std::max(nombre[0], std::max(nombre[1], nombre[2]));
        for (int e = 0; e < profondeur; ++e)
        {
            SectionQuad* q[3];
            __m256d* x[3];
            int k = 0;
            for (int p = 0; p < 3; ++p)
                if (e < nombre[p])
                {
                    q[k] = &sections[p][e];
                    x[k] = o[p];
                    ++k;
                }
            if (k == 3)
                passe3(*q[0], *q[1], *q[2], x[0], x[1], x[2], n);
            else if (k == 2)
                passe2(*q[0], *q[1], x[0], x[1], n);
            else
                passe1(*q[0], x[0], n);
        }
        const __m256d* oa = o[precedent >> 1];
        const __m256d* ob = o[courant >> 1];
        const bool hautA = (precedent & 1) != 0, hautB = (courant & 1) != 0;
        for (int i = 0; i < n; ++i)
        {
            const Paire a = hautA ? _mm256_extractf128_pd(oa[i], 1) : _mm256_castpd256_pd128(oa[i]);
            const Paire b = hautB ? _mm256_extractf128_pd(ob[i], 1) : _mm256_castpd256_pd128(ob[i]);
            sortie[i] = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(b, a), _mm_set1_pd(poids[i])), a);
        }
    }

    // One section over a sub-block in place, its state in registers; the
    // lanes of an inactive chain pass their input and keep their state.
    struct Courante
    {
        __m256d b0, b1, b2, a1, a2, s1, s2, masque;
        Courante() = default;
        explicit Courante(const SectionQuad& q) { charger(q); }
        void charger(const SectionQuad& q)
        {
            b0 = q.b0;
            b1 = q.b1;
            b2 = q.b2;
            a1 = q.a1;
            a2 = q.a2;
            s1 = q.s1;
            s2 = q.s2;
            masque = q.masque;
        }
        void rendre(SectionQuad& q) const
        {
            q.s1 = s1;
            q.s2 = s2;
        }
        __m256d appliquer(__m256d x)
        {
            const __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, x), s1);
            const __m256d n1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(b1, x), _mm256_mul_pd(a1, y)), s2);
            const __m256d n2 = _mm256_sub_pd(_mm256_mul_pd(b2, x), _mm256_mul_pd(a2, y));
            s1 = _mm256_blendv_pd(s1, n1, masque);
            s2 = _mm256_blendv_pd(s2, n2, masque);
            return _mm256_blendv_pd(x, y, masque);
        }
    };

    // Every section of the group in one loop over the sub-block, N0, N1 and N2
    // sections for the three pairs: each value goes through its chain's
    // sections in order, and the processor overlaps consecutive samples.
    template <int N0, int N1, int N2>
    void executerFusionne(const Paire* entree, Paire* sortie, int n, int32_t precedent, int32_t courant,
                          const double* poids)
    {
        Courante c0[N0 > 0 ? N0 : 1], c1[N1 > 0 ? N1 : 1], c2[N2 > 0 ? N2 : 1];
        for (int k = 0; k < N0; ++k)
            c0[k].charger(sections[0][k]);
        for (int k = 0; k < N1; ++k)
            c1[k].charger(sections[1][k]);
        for (int k = 0; k < N2; ++k)
            c2[k].charger(sections[2][k]);
        const int pa = precedent >> 1, pb = courant >> 1;
        const bool hautA = (precedent & 1) != 0, hautB = (courant & 1) != 0;
        for (int i = 0; i < n; ++i)
        {
            const __m256d e = _mm256_insertf128_pd(_mm256_castpd128_pd256(entree[i]), entree[i], 1);
            __m256d v[3] = {e, e, e};
            for (int k = 0; k < N0; ++k)
                v[0] = c0[k].appliquer(v[0]);
            for (int k = 0; k < N1; ++k)
                v[1] = c1[k].appliquer(v[1]);
            for (int k = 0; k < N2; ++k)
                v[2] = c2[k].appliquer(v[2]);
            const Paire a = hautA ? _mm256_extractf128_pd(v[pa], 1) : _mm256_castpd256_pd128(v[pa]);
            const Paire b = hautB ? _mm256_extractf128_pd(v[pb], 1) : _mm256_castpd256_pd128(v[pb]);
            sortie[i] = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(b, a), _mm_set1_pd(poids[i])), a);
        }
        for (int k = 0; k < N0; ++k)
            c0[k].rendre(sections[0][k]);
        for (int k = 0; k < N1; ++k)
            c1[k].rendre(sections[1][k]);
        for (int k = 0; k < N2; ++k)
            c2[k].rendre(sections[2][k]);
    }

    static void passe1(SectionQuad& qa, __m256d* xa, int n)
    {
        Courante a(qa);
        for (int i = 0; i < n; ++i)
            xa[i] = a.appliquer(xa[i]);
        a.rendre(qa);
    }

    static void passe2(SectionQuad& qa, SectionQuad& qb, __m256d* xa, __m256d* xb, int n)
    {
        Courante a(qa), b(qb);
        for (int i = 0; i < n; ++i)
        {
            xa[i] = a.appliquer(xa[i]);
            xb[i] = b.appliquer(xb[i]);
        }
        a.rendre(qa);
        b.rendre(qb);
    }

    static void passe3(SectionQuad& qa, SectionQuad& qb, SectionQuad& qc, __m256d* xa, __m256d* xb,
                       __m256d* xc, int n)
    {
        Courante a(qa), b(qb), c(qc);
        for (int i = 0; i < n; ++i)
        {
            xa[i] = a.appliquer(xa[i]);
            xb[i] = b.appliquer(xb[i]);
            xc[i] = c.appliquer(xc[i]);
        }
        a.rendre(qa);
        b.rendre(qb);
        c.rendre(qc);
    }

    Paire executer(Paire v, int32_t precedent, int32_t courant, Paire w)
    {
        const __m256d entree = _mm256_insertf128_pd(_mm256_castpd128_pd256(v), v, 1);
        Paire sorties[6];
        for (int p = 0; p < 3; ++p)
        {
            __m256d o = entree;
            for (int e = 0; e < nombre[p]; ++e)
                o = sections[p][e].appliquer(o);
            sorties[2 * p] = _mm256_castpd256_pd128(o);
            sorties[2 * p + 1] = _mm256_extractf128_pd(o, 1);
        }
        const Paire a = sorties[precedent];
        const Paire b = sorties[courant];
        return _mm_add_pd(_mm_mul_pd(_mm_sub_pd(b, a), w), a);
    }
};
} // namespace
} // namespace large
