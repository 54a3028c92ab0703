/*
 * Replaces, for the whole process, the C library's allocation, locking, waiting and sleeping entry
 * points with wrappers that record each call and then forward it to the real function. A call is
 * recorded only while the calling thread has switched counting on with compter. Recording raises a
 * per-kind atomic counter, keeps the call stack in the first capaciteTraces trace slots, and keeps
 * the caller's return address in the first 64 origin slots. The usual order is preparerTraces,
 * then remettreAZero, then compter(true) and compter(false) around the measured code. The totals,
 * traces and origins are read back once counting has stopped.
 */
#include "interposition.h"

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

// Allocator entry points that glibc exports under its own internal names; calling them reaches the
// real allocator directly, so the wrappers below do not call back into themselves and need no
// dlsym lookup.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
int __nanosleep (const struct timespec*, struct timespec*);
int __sched_yield();
// Bound to glibc's own exported names, so that no lookup (which may lock)
// is needed to reach the real functions.
int __pthread_mutex_lock (pthread_mutex_t*);
int __pthread_mutex_trylock (pthread_mutex_t*);
int __pthread_rwlock_rdlock (pthread_rwlock_t*);
int __pthread_rwlock_wrlock (pthread_rwlock_t*);
// Binds each declaration to that exact versioned export of the C library.
__asm__ (".symver __pthread_mutex_lock,__pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver __pthread_mutex_trylock,__pthread_mutex_trylock@GLIBC_2.2.5");
__asm__ (".symver __pthread_rwlock_rdlock,__pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver __pthread_rwlock_wrlock,__pthread_rwlock_wrlock@GLIBC_2.2.5");
}

namespace interposition
{
namespace
{
// Per-thread switch set by compter and read by every wrapper; initial-exec TLS is reached without
// a helper call, so reading it cannot allocate or lock.
__thread bool actif __attribute__ ((tls_model ("initial-exec"))) = false;
// The unwinder itself may lock: its own calls are never traced or counted.
__thread bool dansNoter __attribute__ ((tls_model ("initial-exec"))) = false;

// Trace store: slot t holds the stack frames, frame count and kind of the t-th counted call; only
// the first capaciteTraces calls get a slot.
void* cadres[capaciteTraces][profondeur];
int nombresCadres[capaciteTraces];
Genre genresTraces[capaciteTraces];
// Grows on every recorded call, including those past capacity, so it can exceed capaciteTraces;
// readers clamp it.
std::atomic<int> traces { 0 };
std::atomic<long> compteurs[nombreGenres];

// Return addresses and kinds of the first 64 recorded calls, which origine names.
constexpr int capaciteOrigines = 64;
void* adresses[capaciteOrigines];
Genre genres[capaciteOrigines];
std::atomic<int> origines { 0 };
// Output buffer shared by every origine call; each call overwrites it.
char nomOrigine[512];

// Returns at once unless counting is on for this thread and no recording is already under way on
// it. Trace and origin slots are claimed by atomic increment, so concurrent counting threads get
// distinct indices, and a slot is written only within capacity. For example, the 65th call raises
// origines to 65 and stores no address, but it still gets a trace while below capaciteTraces.
inline void noter (Genre g, void* adresse) noexcept
{
    if (! actif || dansNoter)
        return;
    dansNoter = true;
    compteurs[g].fetch_add (1, std::memory_order_relaxed);
    const int t = traces.fetch_add (1);
    if (t < capaciteTraces)
    {
        genresTraces[t] = g;
        // backtrace may itself allocate or lock; with dansNoter set, those nested calls return
        // from noter at once instead of recursing.
        nombresCadres[t] = backtrace (cadres[t], profondeur);
    }
    dansNoter = false;
    const int i = origines.fetch_add (1);
    if (i < capaciteOrigines)
    {
        adresses[i] = adresse;
        genres[i] = g;
    }
}

// Finds the next definition of nom after this object in the search order, taking exactly the given
// symbol version when one is passed, and casts it to F.
template <typename F>
F reel (const char* nom, const char* version = nullptr)
{
    void* f = version != nullptr ? dlvsym (RTLD_NEXT, nom, version) : dlsym (RTLD_NEXT, nom);
    return reinterpret_cast<F> (f);
}
} // namespace

void compter (bool oui) noexcept { actif = oui; }
long total (Genre g) noexcept { return compteurs[g].load(); }

// Zeroes the counts and the slot indices; stored frames and addresses stay in place but are
// hidden, since the readers look only below the indices.
void remettreAZero() noexcept
{
    for (auto& c : compteurs)
        c = 0;
    origines = 0;
    traces = 0;
}

int nombreTraces() noexcept { return std::min (traces.load(), capaciteTraces); }

// Fills in the frame count and kind of trace i and returns its frames; i must be below
// nombreTraces().
const void* const* trace (int i, int& n, Genre& g) noexcept
{
    n = nombresCadres[i];
    g = genresTraces[i];
    return cadres[i];
}

// Calls backtrace once while nothing is counted, so any first-use setup of the unwinder happens
// here and not inside a counted call.
void preparerTraces() noexcept
{
    void* f[4];
    backtrace (f, 4);
}

int nombreOrigines() noexcept { return std::min (origines.load(), capaciteOrigines); }

// Names the caller of origin i as the shared object's path plus its offset from the load base, or
// as the bare address when dladdr finds no object; i must be below nombreOrigines().
const char* origine (int i, Genre& g) noexcept
{
    g = genres[i];
    Dl_info info {};
    // Counting is paused so that the calls made by dladdr and snprintf on this thread are not
    // recorded, then restored to its earlier state.
    const bool sauve = actif;
    actif = false;
    if (dladdr (adresses[i], &info) != 0 && info.dli_fname != nullptr)
        std::snprintf (nomOrigine, sizeof (nomOrigine), "%s+0x%lx", info.dli_fname,
                       (unsigned long) ((char*) adresses[i] - (char*) info.dli_fbase));
    else
        std::snprintf (nomOrigine, sizeof (nomOrigine), "%p", adresses[i]);
    actif = sauve;
    return nomOrigine;
}
} // namespace interposition

using interposition::noter;

// Return address of the enclosing wrapper: the instruction in the caller just after the
// intercepted call.
#define APPELANT __builtin_return_address (0)

extern "C"
{
// Each wrapper records the call before forwarding it, so a call that blocks or fails is still
// counted.
void* malloc (size_t n)
{
    noter (interposition::allocation, APPELANT);
    return __libc_malloc (n);
}

void* calloc (size_t n, size_t t)
{
    noter (interposition::allocation, APPELANT);
    return __libc_calloc (n, t);
}

void* realloc (void* p, size_t n)
{
    noter (interposition::allocation, APPELANT);
    return __libc_realloc (p, n);
}

// Freeing a null pointer is not counted, since free does nothing with it.
void free (void* p)
{
    if (p != nullptr)
        noter (interposition::allocation, APPELANT);
    __libc_free (p);
}

void* memalign (size_t a, size_t n)
{
    noter (interposition::allocation, APPELANT);
    return __libc_memalign (a, n);
}

// aligned_alloc and posix_memalign are served by memalign, and all three are recorded as
// allocations.
void* aligned_alloc (size_t a, size_t n)
{
    noter (interposition::allocation, APPELANT);
    return __libc_memalign (a, n);
}

// Always writes *p, and returns ENOMEM when the allocation fails and 0 otherwise.
int posix_memalign (void** p, size_t a, size_t n)
{
    noter (interposition::allocation, APPELANT);
    *p = __libc_memalign (a, n);
    return *p != nullptr ? 0 : ENOMEM;
}

// The locking wrappers forward to the versioned internal names declared above, with no lookup at
// run time.
int pthread_mutex_lock (pthread_mutex_t* m)
{
    noter (interposition::verrou, APPELANT);
    return __pthread_mutex_lock (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    noter (interposition::verrou, APPELANT);
    return __pthread_mutex_trylock (m);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    noter (interposition::verrou, APPELANT);
    return __pthread_rwlock_rdlock (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    noter (interposition::verrou, APPELANT);
    return __pthread_rwlock_wrlock (l);
}

// The real function is looked up on the first call and kept in a function-local static; dlvsym
// with an explicit version picks that one of the several versioned exports.
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    static auto f = interposition::reel<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait", "GLIBC_2.3.2");
    noter (interposition::attente, APPELANT);
    return f (c, m);
}

int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
    static auto f = interposition::reel<int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> (
        "pthread_cond_timedwait", "GLIBC_2.3.2");
    noter (interposition::attente, APPELANT);
    return f (c, m, t);
}

int sem_wait (sem_t* s)
{
    static auto f = interposition::reel<int (*) (sem_t*)> ("sem_wait");
    noter (interposition::attente, APPELANT);
    return f (s);
}

int sem_timedwait (sem_t* s, const struct timespec* t)
{
    static auto f = interposition::reel<int (*) (sem_t*, const struct timespec*)> ("sem_timedwait");
    noter (interposition::attente, APPELANT);
    return f (s, t);
}

int nanosleep (const struct timespec* t, struct timespec* reste)
{
    noter (interposition::attente, APPELANT);
    return __nanosleep (t, reste);
}

int clock_nanosleep (clockid_t h, int d, const struct timespec* t, struct timespec* reste)
{
    static auto f = interposition::reel<int (*) (clockid_t, int, const struct timespec*, struct timespec*)> (
        "clock_nanosleep", "GLIBC_2.17");
    noter (interposition::attente, APPELANT);
    return f (h, d, t, reste);
}

// Goes straight to the internal nanosleep rather than the nanosleep wrapper, so the call is
// recorded once.
int usleep (useconds_t u)
{
    noter (interposition::attente, APPELANT);
    // Splits microseconds into seconds and nanoseconds: u = 1500000 gives {1, 500000000}.
    const struct timespec t { (time_t) (u / 1000000), (long) (u % 1000000) * 1000 };
    return __nanosleep (&t, nullptr);
}

int sched_yield()
{
    noter (interposition::attente, APPELANT);
    return __sched_yield();
}
}
