// traiter() runs on the audio thread: it must never reach the heap. Every
// global allocation of this test program goes through the counter below; the
// count is taken only around the engine's calls.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "essai_moteur.h"

namespace
{
// Gates counting, so allocations made by the test framework, by preparer and by signal generation
// do not count. Only the window around the traiter loop does.
std::atomic<bool> compter{false};
std::atomic<long> allocations{0};

// Counts when enabled, then asks malloc for at least one byte, since malloc(0) may return null. A
// null result would otherwise read as a failure and throw bad_alloc.
void* allouer(std::size_t taille)
{
    if (compter.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(taille == 0 ? 1 : taille))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Replacing every global new and delete form routes all of the program's allocations through
// allouer. Each delete form frees with std::free to match.
void* operator new(std::size_t taille) { return allouer(taille); }
void* operator new[](std::size_t taille) { return allouer(taille); }
// The nothrow forms turn the bad_alloc from allouer into a null return.
void* operator new(std::size_t taille, const std::nothrow_t&) noexcept
{
    try { return allouer(taille); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t taille, const std::nothrow_t&) noexcept
{
    try { return allouer(taille); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace
{
TEST(MoteurAllocation, TraiterNAlloueRien)
{
    const double taux[] = {44100.0, 96000.0, 192000.0};
    for (const double f : taux)
    {
        Moteur m;
        m.preparer(f, 1024, 2, 0);
        std::vector<float> g = essai::musique(20000, 0.9), d = essai::bruit(20000, 0.5, 9u);
        std::vector<float> ajout(20000);
        const int tailles[] = {1, 31, 32, 33, 500, 1024, 7};

        // Counting is reset and enabled only now, after the buffers and the engine have been set
        // up.
        allocations = 0;
        compter = true;
        int debut = 0;
        // Stops once fewer than 1024 samples remain. The largest call is 1024, so no call runs
        // past the buffers.
        for (int k = 0; debut + 1024 <= 20000; ++k)
        {
            ReglagesMoteur r;
            r.style = k % 7;               // every style, crossfades, and one out of range
            r.drive = static_cast<float>((k * 13) % 101);
            r.ton = static_cast<float>((k * 37) % 201 - 100);
            r.caractere = static_cast<float>((k * 17) % 201 - 100);
            r.coupeBas = static_cast<float>(10 + (k * 97) % 990);
            r.mix = (k % 5 == 0) ? 0.0f : 100.0f;
            r.sortie = static_cast<float>(k % 37 - 18);
            r.autoGain = (k % 2) == 0;
            const int n = tailles[k % 7];
            float* canaux[2] = {g.data() + debut, d.data() + debut};
            // Also alternates mono and stereo calls, and passes a null add buffer on every fourth
            // call.
            m.traiter(canaux, (k % 3 == 0) ? 1 : 2, n, r, (k % 4 == 0) ? nullptr : ajout.data() + debut);
            debut += n;
        }
        compter = false;
        EXPECT_EQ(allocations.load(), 0) << "rate " << f;
    }
}

// The counter itself works: a preparation allocates.
TEST(MoteurAllocation, LeCompteurVoitLesAllocations)
{
    // Control case: a preparation inside the counted window must allocate, which proves that a
    // count of zero above comes from the counter working.
    allocations = 0;
    compter = true;
    {
        Moteur m;
        m.preparer(48000.0, 512, 2, 0);
    }
    compter = false;
    EXPECT_GT(allocations.load(), 0);
}
} // namespace
