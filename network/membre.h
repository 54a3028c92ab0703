#pragma once

// One plug-in instance's member of the local plug-in network. Its thread looks
// for the leader on 127.0.0.1, ports portDeBase() to portDeBase() + 5 (lowest
// first), introduces itself with "bonjour", sends "parametres" whenever the
// parameter list's text changed (checked every 250 ms), and while no leader
// answers tries again every 2000 ms. The owner sends "piste" and "mesures"
// through it and installs the parameter callbacks (brancher).
//
// Threads: the member thread (search, hello, parameter polling, and every
// write on the socket); the message thread (connection callbacks, recevoir and
// the setters, envoyerPiste); any thread may call envoyer. Other threads only
// hand their messages to the member thread, so that none of them ever waits on
// the socket, and frames never interleave. On every link the hello is the
// first frame, and it carries the track name current when it leaves: a name
// given after that follows it in a "piste" message. A send blocks the member
// thread at most Liaison::delaiEnvoiMs(), and stopping the member cuts it short,
// as it cuts a connection attempt short. A socket that joined itself (a port of
// the ephemeral range with nothing listening) is never taken for the leader.

#include "liaison.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace dovrane::reseau
{

class Membre : public juce::Thread
{
public:
    /** The member thread's waits; the defaults are the protocol's. */
    struct Delais
    {
        int attenteLieMs = 250;         // between parameter checks while linked
        int attenteRechercheMs = 2000;  // between search passes while unlinked
        int delaiConnexionMs = 250;     // per connection attempt
    };

    /** The thread ("Reseau Dovrane") is not started; `id` is a new random one. */
    Membre (const juce::String& plugin, const juce::String& role, const juce::String& version);

    /** arreter(), then the remaining fields. */
    ~Membre() override;

    /** Wires the member to a processor's parameter state (which must outlive it):
        records the host's description, installs the three parameter callbacks
        and starts the thread at low priority unless it is running. Call once,
        on the thread that builds the processor. */
    void brancher (juce::AudioProcessorValueTreeState& etat);

    /** Hands one message to the member thread, which sends it while the link
        lasts; dropped when there is no link or the hello has not gone yet.
        Any thread; never waits on the network. */
    void envoyer (const juce::var& message);

    /** Stores the host's track name and, when it changed, has the member thread
        send "piste" (or the next hello carry it). Never waits on the network. */
    void envoyerPiste (const juce::String& nom);

    /** The "bonjour" message as it would go out now. */
    juce::var envoyerBonjour();

    /** Applies one message from the leader; message thread. */
    void recevoir (const juce::var& message);

    /** Stops the thread (wakes its waits and cuts a send in progress, well
        within the 3000 ms bound) and closes the connection. Idempotent; the
        destructor calls it. */
    void arreter();

    /** Messages handed over by envoyer and not yet sent; beyond this the oldest goes. */
    static constexpr std::size_t plafondEnAttente = 16;

    /** For tests only: shorter waits, so that reconnections take milliseconds.
        Call before the thread starts. */
    void reglerDelaisPourEssais (const Delais& nouveaux) { delais = nouveaux; }

    // Installed by the owner before the thread starts (brancher does it for a
    // processor); read without a lock afterwards.
    std::function<juce::var()> lireParametres;
    std::function<void (const juce::String&, float)> reglerNormalise;
    std::function<void (const juce::String&, float)> reglerBrut;
    std::function<void (const juce::var&)> surAutreMessage;
    juce::String logiciel;

    const juce::String plugin;
    const juce::String role;
    const juce::String version;

    /** 32 lowercase hexadecimal digits, fixed for the life of the object. */
    const juce::String id;

    /** Guards the connection, `piste` and what waits to be sent. Only ever
        held for a few copies: never while a callback runs or a socket is used. */
    std::mutex verrou;

    /** The host's current track name; read and written under `verrou`. */
    juce::String piste;

    /** The link flag: set when a connection is made, cleared when it is lost. */
    std::atomic<bool> connecte { false };

    class Connexion;

private:
    void run() override;
    void rechercher();
    void envoyerEnAttente();
    void controlerParametres();
    void emettre (const juce::MemoryBlock& bloc);

    juce::var bonjourAvec (const juce::String& pisteActuelle, const juce::var& parametres) const;

    std::unique_ptr<Connexion> connexion;   // changed only by the member thread (and arreter once it ended)
    juce::String derniersParametres;
    Delais delais;

    // Under `verrou`: whether the hello has gone on the current link, the name
    // the leader was last given on it, a newer name waiting, other messages waiting.
    bool bonjourParti = false;
    juce::String pisteChef;
    bool pisteEnAttente = false;
    std::deque<juce::MemoryBlock> enAttente;

    JUCE_DECLARE_NON_COPYABLE (Membre)
};

/** The member's connection: lost → the link flag drops; each message → recevoir. */
class Membre::Connexion : public Liaison
{
public:
    explicit Connexion (Membre& m) : membre (m) {}
    ~Connexion() override { disconnect(); }

    void connectionMade() override {}
    void connectionLost() override { membre.connecte.exchange (false); }
    void messageReceived (const juce::MemoryBlock& bloc) override;

private:
    Membre& membre;
};

} // namespace dovrane::reseau
