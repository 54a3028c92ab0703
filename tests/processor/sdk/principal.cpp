// Test main of the SDK-only host's tests (no JUCE in this process but the module's).
#include <gtest/gtest.h>

#include "../../commun/sans_affichage.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace
{
bool portLibre (int port)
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

// The module joins a network leader on six loopback ports from its first use:
// six free ports of this process's own, as the JUCE-hosted tests choose them,
// so that no leader another test (or this computer) runs ever meets it.
void choisirPortsEssai()
{
    const int creneaux = 1400;
    int creneau = (int) ((getpid() + 700) % creneaux);
    for (int essai = 0; essai < creneaux; ++essai, creneau = (creneau + 1) % creneaux)
    {
        const int candidat = 20000 + creneau * 8;
        bool libres = true;
        for (int i = 0; i < 6 && libres; ++i)
            libres = portLibre (candidat + i);
        if (libres)
        {
            setenv ("DOVRANE_PORT_ESSAI", std::to_string (candidat).c_str(), 1);
            return;
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    sansAffichage();
    choisirPortsEssai();
    return RUN_ALL_TESTS();
}
