#pragma once

// What the page-fault measures of the tests and the benchmark share: the
// calling thread's minor page faults, and the one page of the thread that is
// no memory of ours but faults after a fork all the same. No JUCE here.
//
// The kernel writes a thread's restartable-sequence area (glibc registers one
// in every thread's own storage) when it resumes the thread after a
// preemption. After a fork that page is copy-on-write like any other, and the
// kernel's write faults on the thread at a moment of the scheduler's, whatever
// the code measured does. An atomic add of zero writes the page without
// changing a bit (the kernel cannot run between its read and its write), so
// that the page is the process's own again before the measure.

#if defined(__linux__)
#include <sys/resource.h>
#if __has_include(<sys/rseq.h>)
#include <sys/rseq.h>
#endif

namespace essais
{

inline void ecrireZoneRseq()
{
#if defined(RSEQ_SIG)
    if (__rseq_size > 0)
    {
        auto* zone = reinterpret_cast<unsigned int*> (static_cast<char*> (__builtin_thread_pointer()) + __rseq_offset);
        __atomic_fetch_add (zone, 0u, __ATOMIC_RELAXED);
    }
#endif
}

inline long fautesMineuresDuFil()
{
    rusage r {};
    getrusage (RUSAGE_THREAD, &r);
    return r.ru_minflt;
}

} // namespace essais
#endif
