#pragma once

// Lock-free helpers of the display and measurement feeds. The audio thread
// raises and adds with compare-and-swap loops; each reader takes a value with
// an exchange to zero, so every block's contribution reaches exactly one
// reading whatever the interleaving.

#include <atomic>
#include <cmath>

// Raises a to x. A NaN x is never greater than anything, so it never changes a.
inline void maxAtomique (std::atomic<float>& a, float x) noexcept
{
    float actuel = a.load();
    while (x > actuel && ! a.compare_exchange_weak (actuel, x))
    {
    }
}

inline void ajouterAtomique (std::atomic<double>& a, double x) noexcept
{
    double actuel = a.load();
    while (! a.compare_exchange_weak (actuel, actuel + x))
    {
    }
}

// 20·log10(x) in single precision, never below -150; -150 for every x that is
// not above 0, NaN included.
inline float versDecibels (float x) noexcept
{
    if (! (x > 0.0f))
        return -150.0f;
    const float db = 20.0f * std::log10 (x);
    return db > -150.0f ? db : -150.0f;
}
