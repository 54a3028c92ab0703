#pragma once

// The system's socket calls behind prise.h, one file per platform:
// prise_posix.cpp, or windows/prise_windows.cpp in the Windows build. Each
// answers in the same terms, so that the bounded loops of prise.cpp are
// written once.

#include <cstddef>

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

} // namespace dovrane::reseau::prise::systeme
