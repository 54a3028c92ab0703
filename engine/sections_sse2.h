#pragma once
// The engine's biquad sections run in SSE2 lanes: one chain at a time, both
// channels of a section in the two lanes of a pair (voies.h). A group holds
// the active sections of one stage of the six style chains for a sub-block
// (loaded from the chains' states, run, stored back), in the shapes that keep
// the recurrences in registers; every value still goes through its chain's
// sections in order, with the scalar operations.

#include <algorithm>
#include <cstdint>

#include "moteur.h"
#include "voies.h"

// Internal linkage, as chaines_hote.cpp alone includes this: the compiler then
// inlines the loops each chain stage uses once, as in a single file.
namespace etroit
{
namespace
{
using namespace voies;

// One biquad with its two channels' states held in lanes for a sub-block.
struct SectionPaire
{
    Paire b0, b1, b2, a1, a2;
    Paire s1, s2;
    int chaine;
    EtatBiquad* etats[2];

    void charger(const Biquad& b, EtatBiquad* e0, EtatBiquad* e1, int C, int indiceChaine)
    {
        b0 = paire(b.b0);
        b1 = paire(b.b1);
        b2 = paire(b.b2);
        a1 = paire(b.a1);
        a2 = paire(b.a2);
        s1 = _mm_set_pd(C == 2 ? e1->s1 : 0.0, e0->s1);
        s2 = _mm_set_pd(C == 2 ? e1->s2 : 0.0, e0->s2);
        chaine = indiceChaine;
        etats[0] = e0;
        etats[1] = e1;
    }

    void ranger(int C) const
    {
        etats[0]->s1 = voie0(s1);
        etats[0]->s2 = voie0(s2);
        if (C == 2)
        {
            etats[1]->s1 = voie1(s1);
            etats[1]->s2 = voie1(s2);
        }
    }

    // Transposed direct form II.
    Paire appliquer(Paire x)
    {
        const Paire y = ajouter(multiplier(b0, x), s1);
        s1 = ajouter(soustraire(multiplier(b1, x), multiplier(a1, y)), s2);
        s2 = soustraire(multiplier(b2, x), multiplier(a2, y));
        return y;
    }
};

// The active sections of one group (section 0; 1 then 2; 4 then 3; 5, 6, 7)
// of the six chains, chain by chain in the group's order. Inactive sections are
// left out: they pass their input and keep their states.
struct GroupePaire
{
    int nombre = 0;
    SectionPaire sections[18];

    template <int N>
    void charger(ChaineStyle* chaines, const int (&indices)[N], const int (&drapeaux)[N], int C)
    {
        nombre = 0;
        for (int s = 0; s < 6; ++s)
            for (int j = 0; j < N; ++j)
                if (chaines[s].actif[drapeaux[j]])
                    sections[nombre++].charger(chaines[s].sections[indices[j]], &chaines[s].etats[indices[j]][0],
                                               &chaines[s].etats[indices[j]][1], C, s);
    }

    void ranger(int C) const
    {
        for (int e = 0; e < nombre; ++e)
            sections[e].ranger(C);
    }

    // Runs every chain on v and crossfades the outputs of the two styles in use.
    Paire executer(Paire v, int32_t precedent, int32_t courant, Paire w)
    {
        Paire sorties[6] = {v, v, v, v, v, v};
        for (int e = 0; e < nombre; ++e)
        {
            SectionPaire& q = sections[e];
            sorties[q.chaine] = q.appliquer(sorties[q.chaine]);
        }
        const Paire a = sorties[precedent];
        const Paire b = sorties[courant];
        return ajouter(multiplier(soustraire(b, a), w), a);
    }

    // executer on n samples, entree[i] -> sortie[i], with weight poids[i], in
    // loops over the sub-block that each run a few whole chains (at most three,
    // four sections in all), so the filter states stay in registers and the
    // independent recurrences overlap. Each value still goes through its
    // chain's sections in order, with the same operations. entree is not const
    // only because GCC takes a const pointer to a partly filled array passed
    // to a call it does not inline as a read of all of it.
    void executerBloc(Paire* entree, Paire* sortie, int n, int32_t precedent, int32_t courant,
                      const double* poids)
    {
        int debut[6] = {0, 0, 0, 0, 0, 0}, compte[6] = {0, 0, 0, 0, 0, 0};
        for (int e = nombre - 1; e >= 0; --e)
        {
            debut[sections[e].chaine] = e;
            ++compte[sections[e].chaine];
        }
        alignas(16) Paire o[6][32];
        int profondeur = 0;
        for (int s = 0; s < 6; ++s)
            profondeur = std::max(profondeur, compte[s]);
        if (profondeur <= 2)
        {
            // Whole chains, up to three per loop and four sections in all
            // (more would spill the states out of the sixteen registers).
            int s = 0;
            while (s < 6)
            {
                int membres[3], k = 0, total = 0;
                for (; s < 6 && k < 3; ++s)
                {
                    if (compte[s] == 0)
                        continue;
                    if (total + compte[s] > 4)
                        break;
                    membres[k++] = s;
                    total += compte[s];
                }
                if (k == 0)
                    continue;
                SectionPaire* q[3] = {nullptr, nullptr, nullptr};
                Paire* y[3] = {o[0], o[0], o[0]};
                int forme = 0;
                for (int j = 0; j < 3; ++j)
                {
                    forme *= 3;
                    if (j < k)
                    {
                        q[j] = &sections[debut[membres[j]]];
                        y[j] = o[membres[j]];
                        forme += compte[membres[j]];
                    }
                }
                switch (forme)
                {
#define VELMORA_FORME(A, B, C)                                                                                   \
    case (A * 3 + B) * 3 + C:                                                                                     \
        chaines3<A, B, C>(q[0], q[1], q[2], entree, y[0], y[1], y[2], n);                                         \
        break;
                    VELMORA_FORME(1, 0, 0)
                    VELMORA_FORME(2, 0, 0)
                    VELMORA_FORME(1, 1, 0)
                    VELMORA_FORME(1, 2, 0)
                    VELMORA_FORME(2, 1, 0)
                    VELMORA_FORME(2, 2, 0)
                    VELMORA_FORME(1, 1, 1)
                    VELMORA_FORME(1, 1, 2)
                    VELMORA_FORME(1, 2, 1)
                    VELMORA_FORME(2, 1, 1)
#undef VELMORA_FORME
                default:
                    break;
                }
            }
            profondeur = 0;
        }
        // Deeper groups: section by section, the e-th active section of every
        // chain in one pass, two or three chains at a time.
        for (int e = 0; e < profondeur; ++e)
        {
            SectionPaire* q[6];
            const Paire* x[6];
            Paire* y[6];
            int k = 0;
            for (int s = 0; s < 6; ++s)
                if (e < compte[s])
                {
                    q[k] = &sections[debut[s] + e];
                    x[k] = e == 0 ? entree : o[s];
                    y[k] = o[s];
                    ++k;
                }
            int j = 0;
            for (; k - j >= 3 && k - j != 4; j += 3)
                passe3(*q[j], *q[j + 1], *q[j + 2], x[j], x[j + 1], x[j + 2], y[j], y[j + 1], y[j + 2], n);
            for (; k - j >= 2; j += 2)
                passe2(*q[j], *q[j + 1], x[j], x[j + 1], y[j], y[j + 1], n);
            if (j < k)
                passe1(*q[j], x[j], y[j], n);
        }
        const Paire* oa = compte[precedent] > 0 ? o[precedent] : entree;
        const Paire* ob = compte[courant] > 0 ? o[courant] : entree;
        for (int i = 0; i < n; ++i)
        {
            const Paire a = oa[i];
            const Paire b = ob[i];
            sortie[i] = ajouter(multiplier(soustraire(b, a), paire(poids[i])), a);
        }
    }

    // One section's coefficients and states in locals for a pass.
    struct Courante
    {
        Paire b0, b1, b2, a1, a2, s1, s2;
        Courante() = default;
        explicit Courante(const SectionPaire& q) { charger(q); }
        void charger(const SectionPaire& q)
        {
            b0 = q.b0;
            b1 = q.b1;
            b2 = q.b2;
            a1 = q.a1;
            a2 = q.a2;
            s1 = q.s1;
            s2 = q.s2;
        }
        void rendre(SectionPaire& q) const
        {
            q.s1 = s1;
            q.s2 = s2;
        }
        Paire appliquer(Paire x)
        {
            const Paire y = ajouter(multiplier(b0, x), s1);
            s1 = ajouter(soustraire(multiplier(b1, x), multiplier(a1, y)), s2);
            s2 = soustraire(multiplier(b2, x), multiplier(a2, y));
            return y;
        }
    };

    // Up to three whole chains of A, B and C sections (their sections follow
    // each other in the group) from the same input, states in registers.
    template <int A, int B, int C>
    static void chaines3(SectionPaire* qa, SectionPaire* qb, SectionPaire* qc, const Paire* x, Paire* ya, Paire* yb,
                         Paire* yc, int n)
    {
        Courante ca[A > 0 ? A : 1], cb[B > 0 ? B : 1], cc[C > 0 ? C : 1];
        for (int j = 0; j < A; ++j)
            ca[j].charger(qa[j]);
        for (int j = 0; j < B; ++j)
            cb[j].charger(qb[j]);
        for (int j = 0; j < C; ++j)
            cc[j].charger(qc[j]);
        for (int i = 0; i < n; ++i)
        {
            const Paire e = x[i];
            Paire va = e, vb = e, vc = e;
            for (int j = 0; j < A; ++j)
                va = ca[j].appliquer(va);
            for (int j = 0; j < B; ++j)
                vb = cb[j].appliquer(vb);
            for (int j = 0; j < C; ++j)
                vc = cc[j].appliquer(vc);
            ya[i] = va;
            if (B > 0)
                yb[i] = vb;
            if (C > 0)
                yc[i] = vc;
        }
        for (int j = 0; j < A; ++j)
            ca[j].rendre(qa[j]);
        for (int j = 0; j < B; ++j)
            cb[j].rendre(qb[j]);
        for (int j = 0; j < C; ++j)
            cc[j].rendre(qc[j]);
    }

    static void passe1(SectionPaire& qa, const Paire* xa, Paire* ya, int n)
    {
        Courante a(qa);
        for (int i = 0; i < n; ++i)
            ya[i] = a.appliquer(xa[i]);
        a.rendre(qa);
    }

    static void passe2(SectionPaire& qa, SectionPaire& qb, const Paire* xa, const Paire* xb, Paire* ya, Paire* yb,
                       int n)
    {
        Courante a(qa), b(qb);
        for (int i = 0; i < n; ++i)
        {
            ya[i] = a.appliquer(xa[i]);
            yb[i] = b.appliquer(xb[i]);
        }
        a.rendre(qa);
        b.rendre(qb);
    }

    static void passe3(SectionPaire& qa, SectionPaire& qb, SectionPaire& qc, const Paire* xa, const Paire* xb,
                       const Paire* xc, Paire* ya, Paire* yb, Paire* yc, int n)
    {
        Courante a(qa), b(qb), c(qc);
        for (int i = 0; i < n; ++i)
        {
            ya[i] = a.appliquer(xa[i]);
            yb[i] = b.appliquer(xb[i]);
            yc[i] = c.appliquer(xc[i]);
        }
        a.rendre(qa);
        b.rendre(qb);
        c.rendre(qc);
    }
};

// One biquad on two signals, each a pair of channels.
struct DoublePaire
{
    SectionPaire x, y;

    void charger(const Biquad& b, EtatBiquad* x0, EtatBiquad* x1, EtatBiquad* y0, EtatBiquad* y1, int C)
    {
        x.charger(b, x0, x1, C, 0);
        y.charger(b, y0, y1, C, 0);
    }

    void ranger(int C) const
    {
        x.ranger(C);
        y.ranger(C);
    }

    void appliquer(Paire& a, Paire& b)
    {
        a = x.appliquer(a);
        b = y.appliquer(b);
    }
};
} // namespace
} // namespace etroit
