#pragma once

// The stop request of a computation: the owner of a decision (the Auto, whose
// result would be thrown away once it is destroyed or stopped) hands down a
// pointer to a flag it raises; a null pointer never stops. Every long step of
// the decision reads it between pieces of its work (each render between its
// chunks, the listening analysis between pieces of the recording), so that a
// stop ends the decision within one piece. A check is one atomic load: no
// lock, no allocation, nothing written.

#include <atomic>
#include <exception>

namespace dovrane::autoreglage {

// Thrown when a stop request ends a computation before its result exists.
struct CalculArrete : std::exception
{
    const char* what() const noexcept override { return "calcul arrete"; }
};

inline bool arretDemande (const std::atomic<bool>* arret) noexcept
{
    return arret != nullptr && arret->load();
}

inline void verifierArret (const std::atomic<bool>* arret)
{
    if (arretDemande (arret))
        throw CalculArrete();
}

} // namespace dovrane::autoreglage
