#pragma once

// Counts, for the calling thread only and only while counting is switched on,
// every call into the allocator and into the C library's locking, waiting and
// sleeping functions. The functions are interposed for the whole process (the
// executable exports them, so the dlopen'ed module's calls land here too); on
// every other thread, or with counting off, they only forward.

#include <cstddef>

namespace interposition
{
enum Genre
{
    allocation, // malloc, calloc, realloc, memalign family, free
    verrou,     // pthread_mutex_lock / trylock, rwlocks
    attente,    // condition variables, semaphores, sleeps, yields
    nombreGenres
};

void compter (bool oui) noexcept;
long total (Genre g) noexcept;
void remettreAZero() noexcept;

// Where the first counted calls came from: the shared object of each caller.
const char* origine (int i, Genre& g) noexcept;
int nombreOrigines() noexcept;

// The call stacks of the counted calls (up to profondeur frames each, the
// first capaciteTraces calls), to tell whose code made them.
constexpr int profondeur = 32;
constexpr int capaciteTraces = 1 << 16;
int nombreTraces() noexcept;
const void* const* trace (int i, int& cadres, Genre& g) noexcept;

// Loads the unwinder once, outside any counting.
void preparerTraces() noexcept;
} // namespace interposition
