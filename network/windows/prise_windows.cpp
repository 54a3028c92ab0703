// The socket calls of Windows (Winsock 2). Windows has no per-call no-wait
// flag and never raises SIGPIPE: connections are made non-blocking instead
// (rendreNonBloquante), so every receive and send returns at once.
#include "prise_systeme.h"

#include <winsock2.h>

namespace dovrane::reseau::prise::systeme
{

namespace
{
bool bloquerait() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }
} // namespace

int sonder (int prise, bool ecriture, int delaiMs)
{
    WSAPOLLFD sonde {};
    sonde.fd = (SOCKET) prise;
    sonde.events = ecriture ? POLLOUT : POLLIN;
    const auto n = ::WSAPoll (&sonde, 1, delaiMs);

    if (n == 0)
        return 0;

    if (n < 0)
        return -1;

    if (ecriture)
        return (sonde.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? -1 : 1;

    return (sonde.revents & (POLLIN | POLLHUP)) != 0 ? 1 : -1;
}

long recevoir (int prise, void* dest, std::size_t taille)
{
    const auto n = ::recv ((SOCKET) prise, static_cast<char*> (dest), (int) taille, 0);

    if (n >= 0)
        return (long) n;

    return bloquerait() ? -2 : -1;
}

long envoyer (int prise, const void* source, std::size_t taille)
{
    const auto n = ::send ((SOCKET) prise, static_cast<const char*> (source), (int) taille, 0);

    if (n >= 0)
        return (long) n;

    return bloquerait() ? -2 : -1;
}

void rendreNonBloquante (int prise)
{
    u_long oui = 1;
    ::ioctlsocket ((SOCKET) prise, FIONBIO, &oui);
}

void couper (int prise)
{
    ::shutdown ((SOCKET) prise, SD_BOTH);
}

} // namespace dovrane::reseau::prise::systeme
