#include "memoire_reservee.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace dovrane::autoreglage {

namespace {

std::size_t taillePage() noexcept
{
#if defined(_WIN32)
    SYSTEM_INFO informations;
    GetSystemInfo (&informations);
    const std::size_t page = informations.dwPageSize;
#else
    const long lue = sysconf (_SC_PAGESIZE);
    const std::size_t page = lue > 0 ? static_cast<std::size_t> (lue) : 0;
#endif
    // The smallest page of the systems we run on: a smaller stride only
    // writes some pages twice.
    return page >= sizeof (float) ? page : 4096;
}

} // namespace

MemoireReservee::~MemoireReservee()
{
    liberer();
}

bool MemoireReservee::reserver (std::size_t nombre) noexcept
{
    liberer();
    if (nombre == 0)
        return true;
    const std::size_t n = nombre * sizeof (float);
#if defined(_WIN32)
    // Committed pages are zeros that the system makes present at their first
    // touch: reserved and committed at once, nothing is resident yet.
    void* p = VirtualAlloc (nullptr, n, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p == nullptr)
        return false;
#else
    // A private anonymous mapping reads as zeros and takes memory only where
    // it is written. A large vector would come from the allocator's own pages,
    // which may already be resident, and filling it touches all of them.
    void* p = mmap (nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
#if defined(MADV_NOHUGEPAGE)
    // Where transparent huge pages are on, the kernel's collector merges
    // resident small pages into huge ones at moments of its own, and a write
    // into a range it is merging faults: the room stays in small pages, made
    // resident once. Refused (no such support), nothing changes.
    madvise (p, n, MADV_NOHUGEPAGE);
#endif
#endif
    debut = static_cast<float*> (p);
    nombreFlottants = nombre;
    octets = n;
    return true;
}

void MemoireReservee::rendreResidente() noexcept
{
    if (debut == nullptr)
        return;
    // A write, not a read: reading an untouched page maps the system's shared
    // page of zeros, and reading a page shared with a forked child keeps it
    // shared; both would still fault at the audio thread's first write. The
    // value written back is the one read, so whatever the room holds stays.
    const std::size_t pas = taillePage();
    volatile unsigned char* octet = reinterpret_cast<volatile unsigned char*> (debut);
    for (std::size_t i = 0; i < octets; i += pas)
        octet[i] = octet[i];
    octet[octets - 1] = octet[octets - 1];
}

void MemoireReservee::rendrePages() noexcept
{
    if (debut == nullptr)
        return;
#if defined(_WIN32)
    VirtualAlloc (debut, octets, MEM_RESET, PAGE_READWRITE);
#else
    madvise (debut, octets, MADV_DONTNEED);
#endif
}

void MemoireReservee::liberer() noexcept
{
    if (debut == nullptr)
        return;
#if defined(_WIN32)
    VirtualFree (debut, 0, MEM_RELEASE);
#else
    munmap (debut, octets);
#endif
    debut = nullptr;
    nombreFlottants = 0;
    octets = 0;
}

} // namespace dovrane::autoreglage
