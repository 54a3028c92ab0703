#pragma once

// The module reads the network's base port once, at its first use: give each
// test process six free loopback ports of its own, below the ephemeral range
// and spread by the process id, so that parallel runs (and a leader that may
// be running on this computer) never meet. No JUCE here: the tests of the
// SDK-only host use it too.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

inline bool portEssaiLibre (int port)
{
    const int s = socket (AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons ((uint16_t) port);
    adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const bool libre = bind (s, (sockaddr*) &adresse, sizeof (adresse)) == 0 && listen (s, 1) == 0;
    close (s);
    return libre;
}

inline void choisirPortsEssai (int decalage = 0)
{
    const int creneaux = 1400; // 20000 + 1400 * 8 stays under 32768
    int creneau = (int) ((getpid() + decalage) % creneaux);
    for (int essai = 0; essai < creneaux; ++essai, creneau = (creneau + 1) % creneaux)
    {
        const int candidat = 20000 + creneau * 8;
        bool libres = true;
        for (int i = 0; i < 6 && libres; ++i)
            libres = portEssaiLibre (candidat + i);
        if (libres)
        {
            setenv ("DOVRANE_PORT_ESSAI", std::to_string (candidat).c_str(), 1);
            return;
        }
    }
}
