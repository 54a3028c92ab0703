// The socket calls of POSIX systems.
#include "prise_systeme.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dovrane::reseau::prise::systeme
{

namespace
{
// A call cut short by a signal; callers treat it like "try again".
bool interrompu() { return errno == EINTR; }
bool bloquerait() { return errno == EAGAIN || errno == EWOULDBLOCK; }

#if defined (MSG_NOSIGNAL)
constexpr int sansSignal = MSG_NOSIGNAL;
#else
// Zero adds no flag to send.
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

    // A poll interrupted by a signal reports a time-out, so callers with a deadline simply poll
    // again.
    if (n < 0)
        return interrompu() ? 0 : -1;

    if (ecriture)
        return (sonde.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? -1 : 1;

    // For a read, POLLHUP alone still counts as ready: the reader drains any queued data, and recv
    // then returns 0.
    return (sonde.revents & (POLLIN | POLLHUP)) != 0 ? 1 : -1;
}

long recevoir (int prise, void* dest, std::size_t taille)
{
    // MSG_DONTWAIT makes this single call non-blocking whatever the descriptor's mode.
    const auto n = ::recv (prise, dest, taille, MSG_DONTWAIT);

    if (n >= 0)
        return (long) n;

    // "Nothing there" and "interrupted" both give -2, which callers retry; only other errors give
    // -1.
    return (bloquerait() || interrompu()) ? -2 : -1;
}

long envoyer (int prise, const void* source, std::size_t taille)
{
    // sansSignal keeps a send to a closed peer from raising SIGPIPE where the flag exists.
    const auto n = ::send (prise, source, taille, MSG_DONTWAIT | sansSignal);

    if (n >= 0)
        return (long) n;

    return (bloquerait() || interrompu()) ? -2 : -1;
}

void rendreNonBloquante (int prise)
{
    const auto drapeaux = ::fcntl (prise, F_GETFL, 0);

    // Only O_NONBLOCK is added to the existing flags; if F_GETFL fails, the mode stays as it is.
    if (drapeaux >= 0)
        ::fcntl (prise, F_SETFL, drapeaux | O_NONBLOCK);
}

void couper (int prise)
{
    ::shutdown (prise, SHUT_RDWR);
}

int creerPrise()
{
    const auto prise = ::socket (AF_INET, SOCK_STREAM, 0);

    if (prise < 0)
        return -1;

    // Non-blocking before connect, so connect returns EINPROGRESS at once instead of waiting.
    rendreNonBloquante (prise);

    auto option = [prise] (int niveau, int nom, int valeur)
    {
        ::setsockopt (prise, niveau, nom, &valeur, sizeof (valeur));
    };

    option (SOL_SOCKET, SO_RCVBUF, 65536);
    option (SOL_SOCKET, SO_SNDBUF, 65536);
    option (IPPROTO_TCP, TCP_NODELAY, 1);
   #if defined (SO_NOSIGPIPE)
    option (SOL_SOCKET, SO_NOSIGPIPE, 1);   // macOS has no MSG_NOSIGNAL
   #endif
    return prise;
}

int commencerConnexion (int prise, const std::uint8_t (&adresse)[4], int port)
{
    sockaddr_in cible {};
    cible.sin_family = AF_INET;
    cible.sin_port = htons ((std::uint16_t) port);
    std::memcpy (&cible.sin_addr, adresse, 4);

    // Loopback may connect at once; EINPROGRESS means under way, and so does EINTR, since the
    // attempt goes on in the background.
    if (::connect (prise, reinterpret_cast<const sockaddr*> (&cible), sizeof (cible)) == 0)
        return 1;

    return (errno == EINPROGRESS || interrompu()) ? 0 : -1;
}

int sonderConnexion (int prise, int delaiMs)
{
    pollfd sonde {};
    sonde.fd = prise;
    sonde.events = POLLOUT;
    const auto n = ::poll (&sonde, 1, delaiMs);

    if (n == 0)
        return 0;

    if (n < 0)
        return interrompu() ? 0 : -1;

    // A poll wake-up does not say whether the attempt succeeded: SO_ERROR holds its outcome,
    // non-zero for a refusal.
    int erreur = 0;
    socklen_t taille = sizeof (erreur);

    if (::getsockopt (prise, SOL_SOCKET, SO_ERROR, &erreur, &taille) != 0 || erreur != 0)
        return -1;

    return (sonde.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? -1 : 1;
}

bool connecteeAElleMeme (int prise)
{
    sockaddr_in locale {}, distante {};
    socklen_t tailleLocale = sizeof (locale), tailleDistante = sizeof (distante);

    // When either address cannot be read, the socket is not taken for a self-joined one.
    if (::getsockname (prise, reinterpret_cast<sockaddr*> (&locale), &tailleLocale) != 0
        || ::getpeername (prise, reinterpret_cast<sockaddr*> (&distante), &tailleDistante) != 0)
        return false;

    // Both structures hold network-order values, so they compare directly without conversion.
    return locale.sin_family == distante.sin_family
        && locale.sin_port == distante.sin_port
        && locale.sin_addr.s_addr == distante.sin_addr.s_addr;
}

void fermer (int prise, bool sansAttente)
{
    if (sansAttente)
    {
        // Linger on with zero time makes close send a reset and free the port at once, with no
        // TIME_WAIT.
        const linger aussitot { 1, 0 };
        ::setsockopt (prise, SOL_SOCKET, SO_LINGER, &aussitot, sizeof (aussitot));
    }

    ::close (prise);
}

} // namespace dovrane::reseau::prise::systeme
