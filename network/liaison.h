#pragma once

// One framed TCP connection, in the manner of juce::InterprocessConnection
// (same wire format, same callbacks delivered on the message thread, in order)
// but with the bounds that class lacks: payloads above plafondCharge, a wrong
// magic or a short frame end the connection and report it lost; sends give up
// after delaiEnvoiMs and then drop the connection; reading pauses while
// plafondAttente bytes wait for the message thread; a peer that has gone away
// never raises SIGPIPE.

#include "trame.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace dovrane::reseau
{

class Liaison
{
public:
    /** Longest a send may block, whatever the peer does: delaiEnvoiParDefautMs
        unless a test set it otherwise. Process-wide; each send reads it as it starts. */
    static int delaiEnvoiMs() noexcept { return delaiEnvoi.load (std::memory_order_relaxed); }
    static constexpr int delaiEnvoiParDefautMs = 1000;

    /** For tests only: a send bound far longer than any stall a loaded machine
        causes, so that a wait on a blocked send is told apart from slowness.
        Set it before the connections it is meant for send anything. */
    static void reglerDelaiEnvoiPourEssais (int ms) noexcept { delaiEnvoi.store (ms, std::memory_order_relaxed); }

    /** Most bytes of received messages waiting for the message thread; each
        message also counts coutFixeMessage for its own keeping. Beyond this
        the reader stops reading, so that a peer sending faster than the
        message thread handles fills its own socket, not this process's memory. */
    static constexpr std::size_t plafondAttente = 8 * (std::size_t) plafondCharge;
    static constexpr std::size_t coutFixeMessage = 256;

    Liaison();

    /** Derived classes call disconnect() first in their own destructor, so that
        no callback reaches a half-destroyed object. */
    virtual ~Liaison();

    /** Connects to an IPv4 address in dotted form ("127.0.0.1") within
        delaiMs; gives up within a few milliseconds once `abandonner` (when
        given) returns true. A socket that joined itself is never a connection
        (see prise::connecter). On success connectionMade is posted and the
        reader starts. */
    bool connectToSocket (const juce::String& hote, int port, int delaiMs,
                          const std::function<bool()>& abandonner = {});

    /** Takes over a socket that a listener accepted; as connectToSocket on success. */
    void adopterPrise (std::unique_ptr<juce::StreamingSocket> prise);

    /** Sends one frame, within delaiEnvoiMs. A failure or a time-out breaks the
        connection (the reader then reports it lost); the result is false. Safe
        against disconnect() on another thread; concurrent sends are serialised. */
    bool sendMessage (const juce::MemoryBlock& message);

    /** Ends the connection: no callback of this object runs once this returns,
        not even connectionLost. Idempotent. */
    void disconnect();

    /** Cuts the connection from any thread without waiting for anything: a send
        in progress fails at once, and the reader reports the connection lost. */
    void interrompre();

    /** True from the connection until it is lost or disconnected. */
    bool isConnected() const noexcept { return ouverte.load(); }

    virtual void connectionMade() = 0;
    virtual void connectionLost() = 0;
    virtual void messageReceived (const juce::MemoryBlock& message) = 0;

private:
    class Lecteur;

    static inline std::atomic<int> delaiEnvoi { delaiEnvoiParDefautMs };

    // Every posted callback holds this; it is emptied, under its lock, before
    // the object goes, and the callbacks run under the same lock.
    struct Garde
    {
        std::recursive_mutex verrou;
        Liaison* cible = nullptr;
        std::atomic<std::size_t> enAttente { 0 };   // see plafondAttente
    };

    // The connection's socket: one connectToSocket made, whose descriptor is
    // this object's to close, or one a listener accepted, which its own
    // StreamingSocket closes.
    struct Prise
    {
        int descripteur = -1;
        std::unique_ptr<juce::StreamingSocket> acceptee;

        bool ouverte() const noexcept { return descripteur >= 0; }
        void fermer();
    };

    void demarrer (Prise prise);
    void poster (std::function<void (Liaison&)> appel, std::size_t cout = coutFixeMessage);
    void perdre();
    void lireBoucle (Lecteur& lecteur);

    std::shared_ptr<Garde> garde;
    std::mutex verrouPrise;              // guards prise against sends during close
    Prise prise;
    std::unique_ptr<Lecteur> lecteur;
    std::atomic<bool> ouverte { false };

    // The open socket's descriptor for interrompre(), which must not wait for
    // verrouPrise (a send holds it); -1 once the socket is about to be closed,
    // so that a descriptor number reused by another socket is never cut.
    std::mutex verrouCoupure;
    int descripteurOuvert = -1;

    JUCE_DECLARE_NON_COPYABLE (Liaison)
};

} // namespace dovrane::reseau
