#pragma once

// The few raw socket calls the connection needs beyond juce::StreamingSocket:
// a bounded send that never raises SIGPIPE, a read that never blocks, and a
// shutdown that wakes the reader without closing the descriptor under it.

#include <cstddef>

namespace dovrane::reseau::prise
{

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
