#pragma once

// The capture behind the Auto's listening: up to six seconds of the audible
// input blocks, written by the host's audio thread without lock or allocation
// and read by the message thread once listening has ended.
//
// Threading rules:
// - `capturer` runs on the audio thread only. It appends samples at and beyond
//   the count, then publishes the new count with a compare-and-swap against the
//   count it started from: a reset that happened meanwhile (a stop and a start
//   inside one audio block) makes the swap fail and the block is dropped,
//   instead of the late store bringing the old count back.
// - `preparer` re-sizes under the lock. The host does not process audio at the
//   same time, so the audio thread never meets a re-size; every other reader of
//   the buffer (`lire`) takes the lock, and what the editor reads (count,
//   capacity, rate) is atomic.
// Plain C++ so that the capture can be exercised under ThreadSanitizer
// without the framework.

#include <atomic>
#include <mutex>
#include <vector>

namespace dovrane::autoreglage {

class Capture
{
public:
    static constexpr double dureeCapture = 6.0;   // seconds kept
    static constexpr float seuilSilence = 0.001f; // a block peaking below this is dropped whole

    // Sizes the buffer for six seconds at this rate, 1 or 2 channels. A change
    // of rate (more than 0.5 Hz), channels or capacity stops the capture and
    // restarts the count from 0; otherwise nothing changes.
    void preparer(double frequence, int nombreCanaux);

    // Audio thread: appends an audible block while listening. A block that
    // holds a NaN or an infinity is dropped whole, as a silent one is.
    void capturer(const float* const* canaux, int nombreCanaux, int n) noexcept;

    // Message thread.
    void remettreAZero() noexcept { captes.exchange(0); }
    void ouvrir() noexcept { enEcoute.store(true, std::memory_order_release); }
    void fermer() noexcept { enEcoute.exchange(false); }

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
    mutable std::mutex verrou;
    std::vector<float> donnees;                 // channels x capacity, channel after channel
    float* canauxEcriture[2] = { nullptr, nullptr };
    std::atomic<int> canauxTampon { 0 };
    std::atomic<int> capaciteTampon { 0 };
    std::atomic<double> frequenceTampon { 0.0 };
    std::atomic<int> captes { 0 };
    std::atomic<bool> enEcoute { false };
};

} // namespace dovrane::autoreglage
