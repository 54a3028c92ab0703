#pragma once

// One plug-in instance's member of the local plug-in network. Its thread looks
// for the leader on 127.0.0.1, ports portDeBase() to portDeBase() + 5 (lowest
// first), introduces itself with "bonjour", sends "parametres" whenever the
// parameter list's text changed (checked every 250 ms), and while no leader
// answers tries again every 2000 ms. The owner sends "piste" and "mesures"
// through it and installs the parameter callbacks (brancher).
//
// Threads: the member thread (search, hello, parameter polling); the message
// thread (connection callbacks, recevoir and the setters, envoyerPiste); any
// thread may call envoyer. Every send happens under `verrou`, so frames from
// different threads never interleave, and no send blocks longer than
// Liaison::delaiEnvoiMs.

#include "liaison.h"

#include <juce_core/juce_core.h>

#include <atomic>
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

    /** Sends one message while linked; dropped otherwise. Any thread. */
    void envoyer (const juce::var& message);

    /** Stores the host's track name and sends "piste" when it changed. */
    void envoyerPiste (const juce::String& nom);

    /** The "bonjour" message as it would go out now. */
    juce::var envoyerBonjour();

    /** Applies one message from the leader; message thread. */
    void recevoir (const juce::var& message);

    /** Stops the thread (wakes its waits; 3000 ms bound) and closes the
        connection. Idempotent; the destructor calls it. */
    void arreter();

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

    /** Guards the connection and `piste` and serialises every send. Never held
        while a callback runs. */
    std::mutex verrou;

    /** The host's current track name; read and written under `verrou`. */
    juce::String piste;

    /** The link flag: set when a connection is made, cleared when it is lost. */
    std::atomic<bool> connecte { false };

    class Connexion;

private:
    void run() override;
    void rechercher();

    std::unique_ptr<Connexion> connexion;
    juce::String derniersParametres;
    Delais delais;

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
