#pragma once

// The in-process tests need no display. JUCE falls back to ":0" when DISPLAY is
// unset, and would then attach to whatever X server a parallel test started
// there, dying when that server stops: point it at a display that cannot exist.

#include <cstdlib>

inline void sansAffichage()
{
    const char* affichage = std::getenv ("DISPLAY");
    if (affichage == nullptr || *affichage == '\0')
        setenv ("DISPLAY", ":59999", 1);
}
