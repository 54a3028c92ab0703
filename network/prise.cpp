#include "prise.h"

// winsock2.h must come before anything that may pull in windows.h.
#if defined (_WIN32)
 #include <winsock2.h>
#endif

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <poll.h>
 #include <sys/socket.h>
#endif

namespace dovrane::reseau::prise
{

namespace
{
#if JUCE_WINDOWS
using Sonde = WSAPOLLFD;
int sonder (Sonde* s, int delaiMs) { return WSAPoll (s, 1, delaiMs); }
bool interrompu() { return false; }
bool bloquerait() { return WSAGetLastError() == WSAEWOULDBLOCK; }
constexpr int sansBlocage = 0;     // no such flag: connections are made non-blocking instead
constexpr int sansSignal = 0;      // Windows never raises SIGPIPE
#else
using Sonde = pollfd;
int sonder (Sonde* s, int delaiMs) { return ::poll (s, 1, delaiMs); }
bool interrompu() { return errno == EINTR; }
bool bloquerait() { return errno == EAGAIN || errno == EWOULDBLOCK; }
constexpr int sansBlocage = MSG_DONTWAIT;
 #if defined (MSG_NOSIGNAL)
constexpr int sansSignal = MSG_NOSIGNAL;
 #else
constexpr int sansSignal = 0;      // macOS: JUCE sets SO_NOSIGPIPE on its sockets
 #endif
#endif
} // namespace

int attendreLecture (int prise, int delaiMs)
{
    Sonde sonde {};
    sonde.fd = prise;
    sonde.events = POLLIN;
    const auto n = sonder (&sonde, delaiMs);

    if (n == 0)
        return 0;

    if (n < 0)
        return interrompu() ? 0 : -1;

    // A hang-up with data still queued reads the data first, then the end.
    if ((sonde.revents & (POLLIN | POLLHUP)) != 0)
        return 1;

    return -1;
}

long lire (int prise, void* dest, std::size_t taille)
{
    const auto n = ::recv (prise, static_cast<char*> (dest), (int) taille, sansBlocage);

    if (n >= 0)
        return (long) n;

    return (bloquerait() || interrompu()) ? -2 : -1;
}

bool ecrireTout (int prise, const void* source, std::size_t taille, int delaiMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    auto* octets = static_cast<const char*> (source);

    while (taille > 0)
    {
        const auto reste = (int) (fin - juce::Time::getMillisecondCounterHiRes());

        if (reste <= 0)
            return false;

        Sonde sonde {};
        sonde.fd = prise;
        sonde.events = POLLOUT;
        const auto n = sonder (&sonde, reste);

        if (n < 0 && ! interrompu())
            return false;

        if (n <= 0)
            continue;

        if ((sonde.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return false;

        const auto ecrits = ::send (prise, octets, (int) taille, sansBlocage | sansSignal);

        if (ecrits < 0)
        {
            if (bloquerait() || interrompu())
                continue;

            return false;
        }

        octets += ecrits;
        taille -= (std::size_t) ecrits;
    }

    return true;
}

void rendreNonBloquante (int prise)
{
#if JUCE_WINDOWS
    u_long oui = 1;
    ::ioctlsocket ((SOCKET) prise, FIONBIO, &oui);
#else
    const auto drapeaux = ::fcntl (prise, F_GETFL, 0);

    if (drapeaux >= 0)
        ::fcntl (prise, F_SETFL, drapeaux | O_NONBLOCK);
#endif
}

void couper (int prise)
{
#if JUCE_WINDOWS
    ::shutdown (prise, SD_BOTH);
#else
    ::shutdown (prise, SHUT_RDWR);
#endif
}

} // namespace dovrane::reseau::prise
