// The host-rate chains of the block driver, before and after the oversampled
// part: built from chaines_hote.inc once per vector width, the width chosen
// per sub-block (voiesLarges()).

#include <cmath>
#include <cstdint>

#include "ligne_retard.h"
#include "moteur.h"
#include "rapide.h"
#include "sections_sse2.h"

namespace
{
// The sections of each stage of a style chain and the flags that switch them:
// the pre section, the pre-emphasis, its inverse (in reverse order), the post sections.
constexpr int sectionsAvant[1] = {0};
constexpr int drapeauxAvant[1] = {0};
constexpr int sectionsEmphase[2] = {1, 2};
constexpr int drapeauxEmphase[2] = {1, 2};
constexpr int sectionsInverse[2] = {4, 3};
constexpr int drapeauxInverse[2] = {2, 1};
constexpr int sectionsApres[3] = {5, 6, 7};
constexpr int drapeauxApres[3] = {3, 4, 5};
} // namespace

namespace etroit
{
namespace
{
using Groupe = GroupePaire;
using Double = DoublePaire;
#include "chaines_hote.inc"
} // namespace
} // namespace etroit

// The wide path needs GCC's target regions; other compilers keep the SSE2 path.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define VELMORA_CHAINES_AVX2 1
#pragma GCC push_options
#pragma GCC target("avx2")
#include "sections_avx2.h"

namespace large
{
namespace
{
using Groupe = GroupeQuad;
using Double = DoubleQuad;
#include "chaines_hote.inc"
} // namespace
} // namespace large
#pragma GCC pop_options
#endif

void Moteur::chainePre(int nombreCanaux, float* const* signaux, int nombre)
{
#if defined(VELMORA_CHAINES_AVX2)
    if (voiesLarges())
    {
        large::chainePre(*this, nombreCanaux, signaux, nombre);
        return;
    }
#endif
    etroit::chainePre(*this, nombreCanaux, signaux, nombre);
}

void Moteur::chainePost(int nombreCanaux, float* const* signaux, int nombre, int debutTranche,
                        float* sortieAjout)
{
#if defined(VELMORA_CHAINES_AVX2)
    if (voiesLarges())
    {
        large::chainePost(*this, nombreCanaux, signaux, nombre, debutTranche, sortieAjout);
        return;
    }
#endif
    etroit::chainePost(*this, nombreCanaux, signaux, nombre, debutTranche, sortieAjout);
}
