// The socket calls of POSIX systems.
#include "prise_systeme.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace dovrane::reseau::prise::systeme
{

namespace
{
bool interrompu() { return errno == EINTR; }
bool bloquerait() { return errno == EAGAIN || errno == EWOULDBLOCK; }

#if defined (MSG_NOSIGNAL)
constexpr int sansSignal = MSG_NOSIGNAL;
#else
constexpr int sansSignal = 0;      // macOS: JUCE sets SO_NOSIGPIPE on its sockets
#endif
} // namespace

int sonder (int prise, bool ecriture, int delaiMs)
{
    pollfd sonde {};
    sonde.fd = prise;
    sonde.events = ecriture ? POLLOUT : POLLIN;
    const auto n = ::poll (&sonde, 1, delaiMs);

    if (n == 0)
        return 0;

    if (n < 0)
        return interrompu() ? 0 : -1;

    if (ecriture)
        return (sonde.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? -1 : 1;

    return (sonde.revents & (POLLIN | POLLHUP)) != 0 ? 1 : -1;
}

long recevoir (int prise, void* dest, std::size_t taille)
{
    const auto n = ::recv (prise, dest, taille, MSG_DONTWAIT);

    if (n >= 0)
        return (long) n;

    return (bloquerait() || interrompu()) ? -2 : -1;
}

long envoyer (int prise, const void* source, std::size_t taille)
{
    const auto n = ::send (prise, source, taille, MSG_DONTWAIT | sansSignal);

    if (n >= 0)
        return (long) n;

    return (bloquerait() || interrompu()) ? -2 : -1;
}

void rendreNonBloquante (int prise)
{
    const auto drapeaux = ::fcntl (prise, F_GETFL, 0);

    if (drapeaux >= 0)
        ::fcntl (prise, F_SETFL, drapeaux | O_NONBLOCK);
}

void couper (int prise)
{
    ::shutdown (prise, SHUT_RDWR);
}

} // namespace dovrane::reseau::prise::systeme
