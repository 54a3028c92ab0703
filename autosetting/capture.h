#pragma once

// The capture behind the Auto's listening: up to six seconds of the audible
// input blocks, written by the host's audio thread without lock or allocation
// and read by the message thread once listening has ended.
//
// The six seconds are reserved at every new shape but stay untouched until a
// listening opens: an instance whose Auto is never used holds them as address
// space, not memory, and a preparation fills nothing. `ouvrir` makes the room
// resident and writable on the message thread before the listening flag goes
// up, so the audio thread never takes a page fault in it (not even after a
// fork of the host made its pages copy-on-write); `rendre` gives the pages
// back once the audio was copied out.
//
// Threading rules:
// - `capturer` runs on the audio thread only. It appends samples at and beyond
//   the count, then publishes the new count with a compare-and-swap against the
//   count it started from: a reset that happened meanwhile (a stop and a start
//   inside one audio block) makes the swap fail and the block is dropped,
//   instead of the late store bringing the old count back. It marks its entry
//   and its exit on a counter, so that the message thread can wait, with the
//   listening flag down, for a block still being written to end before it
//   re-sizes, touches or gives back the room; the audio thread never waits.
// - `preparer` re-sizes under the lock. The host does not process audio at the
//   same time, so the audio thread never meets a re-size; every other reader of
//   the buffer (`lire`) takes the lock, and what the editor reads (count,
//   capacity, rate) is atomic.
// Plain C++ so that the capture can be exercised under ThreadSanitizer
// without the framework.

#include "memoire_reservee.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace dovrane::autoreglage {

class Capture
{
public:
    static constexpr double dureeCapture = 6.0;   // seconds kept
    static constexpr float seuilSilence = 0.001f; // a block peaking below this is dropped whole

    // Reserves the buffer for six seconds at this rate, 1 or 2 channels, none
    // of it resident. A change of rate (more than 0.5 Hz), channels or
    // capacity stops the capture and restarts the count from 0; otherwise
    // nothing changes. When the system refuses the room, the capacity is 0.
    void preparer(double frequence, int nombreCanaux);

    // Audio thread: appends an audible block while listening. A block that
    // holds a NaN or an infinity is dropped whole, as a silent one is.
    void capturer(const float* const* canaux, int nombreCanaux, int n) noexcept;

    // Message thread.
    void remettreAZero() noexcept { captes.exchange(0); }
    // Makes the whole room resident and writable (a few milliseconds at high
    // rates: every page is written once), then raises the listening flag.
    // Already listening, it changes nothing.
    void ouvrir();
    void fermer() noexcept { enEcoute.exchange(false); }
    // Not while listening: gives the room's pages back to the system (the
    // room stays reserved for the next listening) and the count goes to 0.
    void rendre();

    bool estEnEcoute() const noexcept { return enEcoute.load(); }
    int nombreCaptes() const noexcept { return captes.load(); }
    int capacite() const noexcept { return capaciteTampon.load(); }
    double frequence() const noexcept { return frequenceTampon.load(); }
    int nombreCanaux() const noexcept { return canauxTampon.load(); }

    // Calls f (const float* const* canaux, int nombreCanaux, int captes, double frequence)
    // while holding the lock, so that no re-size can happen during the read.
    // The count is read inside the lock; the samples below it are complete.
    template <typename F>
    void lire(F&& f) const
    {
        std::lock_guard<std::mutex> garde(verrou);
        const float* pointeurs[2] = { canauxEcriture[0], canauxEcriture[1] };
        f(static_cast<const float* const*>(pointeurs), canauxTampon.load(), captes.load(),
          frequenceTampon.load());
    }

private:
    // With the listening flag down: returns once no block is being written
    // into the room any more (a block's copy at most).
    void attendreHorsCapture() const noexcept;

    mutable std::mutex verrou;
    MemoireReservee donnees;                    // channels x capacity, channel after channel
    float* canauxEcriture[2] = { nullptr, nullptr };
    std::atomic<int> canauxTampon { 0 };
    std::atomic<int> capaciteTampon { 0 };
    std::atomic<double> frequenceTampon { 0.0 };
    std::atomic<int> captes { 0 };
    std::atomic<bool> enEcoute { false };
    // Odd while the audio thread is inside `capturer`; counts its entries and exits.
    std::atomic<std::uint32_t> passages { 0 };
};

} // namespace dovrane::autoreglage
