#pragma once

// The few raw socket calls the connection needs beyond juce::StreamingSocket:
// a connection attempt that a stop request cuts short and that knows a refusal
// at once, a bounded send that never raises SIGPIPE, a read that never blocks,
// and a shutdown that wakes the reader without closing the descriptor under it.

#include <cstddef>
#include <functional>

namespace dovrane::reseau::prise
{

/** How a connection attempt ended. */
enum class IssueConnexion
{
    etablie,        // connected; the descriptor is the caller's
    refusee,        // refused, or any other failure the system reported
    expiree,        // no answer within the time-out
    abandonnee,     // the caller asked to stop
    bouclee         // the socket connected to itself (see connecter)
};

/** The longest the attempt waits between two looks at the caller's stop request. */
constexpr int trancheConnexionMs = 5;

/** Connects to an IPv4 address in dotted form within delaiMs, on a
    non-blocking socket with the options of JUCE's connected sockets. Every
    trancheConnexionMs it asks `abandonner` (when given) whether to give up.
    On Windows a refused loopback attempt fails at once: the system would
    otherwise try again for about two seconds.

    A socket whose local and remote address and port are the same is never a
    connection: when nothing listens on a port of the ephemeral range, the
    system may pick that very port as the source, and TCP's simultaneous open
    then joins the socket to itself. It is closed at once, without lingering,
    so that the port is free for whoever wants to listen there.

    On etablie `descripteur` holds the socket (close it with fermer); else -1. */
IssueConnexion connecter (const char* adresse, int port, int delaiMs,
                          const std::function<bool()>& abandonner, int& descripteur);

/** Closes a socket that connecter made. */
void fermer (int prise);

/** Waits at most delaiMs for data (or an end of stream) on the socket:
    1 ready, 0 time-out, -1 error or hang-up without data. */
int attendreLecture (int prise, int delaiMs);

/** Reads what is there without blocking: the byte count, 0 at the end of the
    stream, -1 on error, -2 when nothing was there after all. */
long lire (int prise, void* dest, std::size_t taille);

/** Writes every byte within delaiMs, or fails. A partial write leaves the
    stream unusable: the caller must drop the connection. */
bool ecrireTout (int prise, const void* source, std::size_t taille, int delaiMs);

/** Non-blocking mode. On a listener, accept() returns at once when the
    connection that woke the poll has gone again. On a connection, a send
    never waits for the whole buffer: Windows has no per-call flag for that,
    and a blocking send of a large frame to a peer that stopped reading would
    never return, whatever the poll said. */
void rendreNonBloquante (int prise);

/** Ends both directions; a reader waiting on the socket wakes up. */
void couper (int prise);

} // namespace dovrane::reseau::prise
