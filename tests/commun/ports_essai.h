#pragma once

// The module reads the network's base port once, at its first use: give each
// test process six free loopback ports of its own, below the ephemeral range
// and spread by the process id, so that parallel runs (and a leader that may
// be running on this computer) never meet.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

inline void choisirPortsEssai (int decalage = 0)
{
    const int creneaux = 1400; // 20000 + 1400 * 8 stays under 32768
    int creneau = (int) ((getpid() + decalage) % creneaux);
    for (int essai = 0; essai < creneaux; ++essai, creneau = (creneau + 1) % creneaux)
    {
        const int candidat = 20000 + creneau * 8;
        bool libres = true;
        for (int i = 0; i < 6 && libres; ++i)
        {
            juce::StreamingSocket sonde;
            libres = sonde.createListener (candidat + i, "127.0.0.1");
        }
        if (libres)
        {
            setenv ("DOVRANE_PORT_ESSAI", juce::String (candidat).toRawUTF8(), 1);
            return;
        }
    }
}
