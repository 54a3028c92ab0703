#include "capture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

namespace dovrane::autoreglage {

void Capture::preparer(double frequence, int nombreCanaux)
{
    const int k = std::clamp(nombreCanaux, 1, 2);
    // A rate that is not a positive number (or absurdly high) would make the
    // capacity overflow the int: such a preparation leaves no room at all.
    int capacite = 0;
    if (frequence > 0.0 && frequence < 1.0e7)
        capacite = static_cast<int>(std::ceil(frequence * dureeCapture));
    else
        frequence = 0.0;

    std::lock_guard<std::mutex> garde(verrou);
    const bool autreForme = k != canauxTampon.load() || capacite != capaciteTampon.load();
    if (std::abs(frequence - frequenceTampon.load()) > 0.5 || autreForme)
    {
        enEcoute.exchange(false);
        if (autreForme)
        {
            attendreHorsCapture();
            // Reserved, not filled: the pages come when a listening opens.
            if (!donnees.reserver(static_cast<size_t>(k) * static_cast<size_t>(capacite)))
                capacite = 0;
            canauxEcriture[0] = capacite > 0 ? donnees.donnees() : nullptr;
            canauxEcriture[1] = k == 2 && capacite > 0 ? donnees.donnees() + capacite : nullptr;
            canauxTampon.store(k);
            capaciteTampon.store(capacite);
        }
        frequenceTampon.store(frequence);
        captes.exchange(0);
    }
}

void Capture::ouvrir()
{
    std::lock_guard<std::mutex> garde(verrou);
    if (enEcoute.load())
        return;
    attendreHorsCapture();
    donnees.rendreResidente();
    enEcoute.store(true, std::memory_order_release);
}

void Capture::rendre()
{
    std::lock_guard<std::mutex> garde(verrou);
    if (enEcoute.load())
        return;
    attendreHorsCapture();
    donnees.rendrePages();
    captes.exchange(0);
}

void Capture::attendreHorsCapture() const noexcept
{
    // The flag is down before this reads the counter, and `capturer` counts
    // its entry before it reads the flag (both sequentially consistent): a
    // block that entered later sees the flag down and writes nothing.
    const std::uint32_t vu = passages.load();
    if ((vu & 1u) == 0)
        return;
    while (passages.load() == vu)
        std::this_thread::yield();
}

void Capture::capturer(const float* const* canaux, int nombreCanaux, int n) noexcept
{
    struct Passage
    {
        std::atomic<std::uint32_t>& compte;
        explicit Passage(std::atomic<std::uint32_t>& c) noexcept : compte(c) { compte.fetch_add(1); }
        ~Passage() { compte.fetch_add(1); }
    } passage(passages);

    if (!enEcoute.load())
        return;
    if (n <= 0 || canaux == nullptr || nombreCanaux <= 0)
        return;
    const int capacite = capaciteTampon.load(std::memory_order_relaxed);
    const int debut = captes.load();
    const int place = capacite - debut;
    if (place <= 0)
        return;

    // The largest magnitude, read on the bits: without the sign bit the bits
    // of a float order as its magnitude does, and every NaN and infinity lies
    // above the largest finite value (where std::max over floats would pass
    // over a NaN). One integer pass gives the peak of a finite block exactly
    // and tells a block that holds a sample which is no number at all: that
    // block is dropped as a silent one is, so that a glitch upstream never
    // reaches the analysis.
    std::uint32_t plusGrand = 0;
    for (int c = 0; c < nombreCanaux; ++c)
    {
        const float* x = canaux[c];
        if (x == nullptr)
            continue;
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy(&bits, x + i, sizeof bits);
            plusGrand = std::max(plusGrand, bits & 0x7FFFFFFFu);
        }
    }
    constexpr std::uint32_t nonFini = 0x7F800000u; // exponent all ones: an infinity or a NaN
    if (plusGrand >= nonFini)
        return;
    float crete;
    std::memcpy(&crete, &plusGrand, sizeof crete);
    if (crete < seuilSilence)
        return;

    const int m = std::min(n, place);
    const int k = canauxTampon.load(std::memory_order_relaxed);
    for (int c = 0; c < k; ++c)
    {
        // A mono input fills both capture channels; a third channel is ignored.
        const float* source = canaux[std::min(c, nombreCanaux - 1)];
        if (source != nullptr)
            std::memcpy(canauxEcriture[c] + debut, source, static_cast<size_t>(m) * sizeof(float));
    }

    int attendu = debut;
    if (!captes.compare_exchange_strong(attendu, debut + m))
        return; // the count was reset while this block was being written: drop it
    if (debut + m >= capacite)
        enEcoute.exchange(false);
}

} // namespace dovrane::autoreglage
