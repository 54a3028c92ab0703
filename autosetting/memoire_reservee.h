#pragma once

// Room for a number of floats that costs no resident memory until it is used:
// the system's pages are reserved but neither touched nor filled, so an
// instance that never listens holds its six seconds of capture as address
// space alone. Before the audio thread writes there, `rendreResidente` makes
// every page present and private to this process, on the calling thread: a
// page that is only reserved, or that a fork of the host made copy-on-write,
// would otherwise fault on the audio thread at its first write.
//
// Plain C++ with the system's own calls (mmap on POSIX systems, VirtualAlloc
// on Windows), so that the capture still builds and runs without the
// framework. One thread at a time; the owner keeps every other thread out of
// the room while it reserves, makes resident or gives back.

#include <cstddef>

namespace dovrane::autoreglage {

class MemoireReservee
{
public:
    MemoireReservee() = default;
    ~MemoireReservee();

    // Gives back any earlier room, then reserves room for `nombre` floats,
    // zeros, none of it resident. False (and no room) when the system refuses.
    bool reserver (std::size_t nombre) noexcept;

    // Writes every page of the room, keeping what it holds.
    void rendreResidente() noexcept;

    // Hands the pages back to the system; the room stays reserved and its
    // contents are lost (zeros on the next use, or anything: the owner writes
    // before it reads).
    void rendrePages() noexcept;

    float* donnees() const noexcept { return debut; }
    std::size_t taille() const noexcept { return nombreFlottants; }

    MemoireReservee (const MemoireReservee&) = delete;
    MemoireReservee& operator= (const MemoireReservee&) = delete;

private:
    void liberer() noexcept;

    float* debut = nullptr;
    std::size_t nombreFlottants = 0;
    std::size_t octets = 0;
};

} // namespace dovrane::autoreglage
