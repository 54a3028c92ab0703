// The socket calls of Windows (Winsock 2). Windows has no per-call no-wait
// flag and never raises SIGPIPE: connections are made non-blocking instead
// (rendreNonBloquante), so every receive and send returns at once.
#include "prise_systeme.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <cstring>

namespace dovrane::reseau::prise::systeme
{

namespace
{
bool bloquerait() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }

// Winsock must be started before the first socket: this member may make one
// before JUCE has made any of its own (and started Winsock for them).
bool winsockPret()
{
    static const bool pret = []
    {
        WSADATA donnees {};
        return ::WSAStartup (MAKEWORD (2, 2), &donnees) == 0;
    }();

    return pret;
}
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

int creerPrise()
{
    if (! winsockPret())
        return -1;

    const auto prise = ::socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);

    if (prise == INVALID_SOCKET)
        return -1;

    rendreNonBloquante ((int) prise);

    auto option = [prise] (int niveau, int nom, int valeur)
    {
        ::setsockopt (prise, niveau, nom, reinterpret_cast<const char*> (&valeur), sizeof (valeur));
    };

    option (SOL_SOCKET, SO_RCVBUF, 65536);
    option (SOL_SOCKET, SO_SNDBUF, 65536);
    option (IPPROTO_TCP, TCP_NODELAY, 1);

    // Windows answers a refusal by sending the SYN again, for about two
    // seconds even on loopback: with none sent again, the refusal is final.
    // Best effort: where the control is missing, nothing else changes (under
    // Wine a refusal is final anyway).
    TCP_INITIAL_RTO_PARAMETERS reprises {};
    reprises.Rtt = TCP_INITIAL_RTO_DEFAULT_RTT;
    reprises.MaxSynRetransmissions = TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS;
    DWORD octets = 0;
    ::WSAIoctl (prise, SIO_TCP_INITIAL_RTO, &reprises, sizeof (reprises), nullptr, 0, &octets, nullptr, nullptr);

    return (int) prise;
}

int commencerConnexion (int prise, const std::uint8_t (&adresse)[4], int port)
{
    sockaddr_in cible {};
    cible.sin_family = AF_INET;
    cible.sin_port = ::htons ((u_short) port);
    std::memcpy (&cible.sin_addr, adresse, 4);

    if (::connect ((SOCKET) prise, reinterpret_cast<const sockaddr*> (&cible), sizeof (cible)) == 0)
        return 1;

    return bloquerait() ? 0 : -1;
}

int sonderConnexion (int prise, int delaiMs)
{
    // Windows reports a failed attempt in the except set, never in the write
    // set: waiting on the write set alone sees a refusal only at the time-out.
    // select, not WSAPoll, whose versions before 2020 never report it at all.
    fd_set ecriture, exception;
    FD_ZERO (&ecriture);
    FD_ZERO (&exception);
    FD_SET ((SOCKET) prise, &ecriture);
    FD_SET ((SOCKET) prise, &exception);
    timeval delai { delaiMs / 1000, (delaiMs % 1000) * 1000 };

    const auto n = ::select (0, nullptr, &ecriture, &exception, &delai);

    if (n == 0)
        return 0;

    if (n < 0 || FD_ISSET ((SOCKET) prise, &exception))
        return -1;

    int erreur = 0;
    int taille = sizeof (erreur);

    if (::getsockopt ((SOCKET) prise, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*> (&erreur), &taille) != 0 || erreur != 0)
        return -1;

    return FD_ISSET ((SOCKET) prise, &ecriture) ? 1 : 0;
}

bool connecteeAElleMeme (int prise)
{
    sockaddr_in locale {}, distante {};
    int tailleLocale = sizeof (locale), tailleDistante = sizeof (distante);

    if (::getsockname ((SOCKET) prise, reinterpret_cast<sockaddr*> (&locale), &tailleLocale) != 0
        || ::getpeername ((SOCKET) prise, reinterpret_cast<sockaddr*> (&distante), &tailleDistante) != 0)
        return false;

    return locale.sin_family == distante.sin_family
        && locale.sin_port == distante.sin_port
        && locale.sin_addr.s_addr == distante.sin_addr.s_addr;
}

void fermer (int prise, bool sansAttente)
{
    if (sansAttente)
    {
        const linger aussitot { 1, 0 };
        ::setsockopt ((SOCKET) prise, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*> (&aussitot), sizeof (aussitot));
    }

    ::closesocket ((SOCKET) prise);
}

} // namespace dovrane::reseau::prise::systeme
