#pragma once

// The system's socket calls behind prise.h, one file per platform:
// prise_posix.cpp, or windows/prise_windows.cpp in the Windows build. Each
// answers in the same terms, so that the bounded loops of prise.cpp are
// written once.

#include <cstddef>
#include <cstdint>

namespace dovrane::reseau::prise::systeme
{

/** Waits at most delaiMs until the socket can be read (data or the end of
    the stream) or, with ecriture, written: 1 ready, 0 time-out or a signal,
    -1 error (for a write, also a hang-up or an invalid socket). */
int sonder (int prise, bool ecriture, int delaiMs);

/** One non-blocking receive: the byte count, 0 at the end of the stream,
    -1 error, -2 nothing there or a signal. */
long recevoir (int prise, void* dest, std::size_t taille);

/** One non-blocking send that never raises SIGPIPE: the byte count, -1 error,
    -2 the buffer is full or a signal. */
long envoyer (int prise, const void* source, std::size_t taille);

void rendreNonBloquante (int prise);
void couper (int prise);

/** A new non-blocking TCP socket with the options of JUCE's connected sockets
    (64 KiB buffers, no Nagle delay); on Windows, no SYN sent again after a
    refusal. -1 on failure. */
int creerPrise();

/** Starts connecting to the IPv4 address (network order bytes) and port:
    1 connected already, 0 under way, -1 failed. */
int commencerConnexion (int prise, const std::uint8_t (&adresse)[4], int port);

/** Waits at most delaiMs for the attempt under way: 1 connected, 0 not yet
    (or a signal), -1 refused or failed. */
int sonderConnexion (int prise, int delaiMs);

/** True when the connected socket's local and remote address and port are the same. */
bool connecteeAElleMeme (int prise);

/** Closes the socket; sansAttente: at once, with a reset, leaving nothing behind. */
void fermer (int prise, bool sansAttente);

} // namespace dovrane::reseau::prise::systeme
