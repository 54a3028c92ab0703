#pragma once

// The leader's end of the local plug-in network: a TCP server on 127.0.0.1
// that greets each member with "bienvenue" and keeps one record per connected
// member, filled from its messages. The accept thread only creates connections
// (under `verrou`); everything else runs on the message thread.
//
// Members are not authenticated: the protocol has no means for it. Anything on
// this computer that can open a loopback socket can join as a member.

#include "liaison.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace dovrane::reseau
{

/** What the leader knows of one member, from its messages. */
struct FicheMembre
{
    int numero = 0;                     // 0: not numbered yet
    juce::String id, plugin, role, version, piste, logiciel;
    juce::var parametres;
    juce::var dernierMessage;           // the last message of any other type
    juce::uint32 dernierContact = 0;    // Time::getMillisecondCounter at the last message
};

class Chef : private juce::Thread
{
public:
    class Client;

    Chef();

    /** Stops accepting, then destroys every connection; removals still queued do nothing. */
    ~Chef() override;

    /** Listens on 127.0.0.1 at that port and starts accepting; false when the port is taken. */
    bool ecouter (int port);

    /** Called on the message thread after every change of the member table. */
    std::function<void()> surChangement;

    /** The member table; message thread. */
    const std::map<Client*, FicheMembre>& lireMembres() const noexcept { return membres; }

    /** The record of the member with that number, or nullptr; message thread. */
    const FicheMembre* trouver (int numero) const;

    /** Sends a message (a "regler", say) to the member with that number; message thread. */
    bool envoyerA (int numero, const juce::var& message);

    /** Connection objects alive, members or not yet removed. */
    std::size_t nombreClients();

    void recevoir (Client& client, const juce::var& message);
    void oublier (Client& client);

private:
    void run() override;
    Client* createConnectionObject();
    void retirerClient (Client* client);

    int prochainNumero = 1;
    std::mutex verrou;                                   // guards clients
    std::vector<std::unique_ptr<Client>> clients;
    std::shared_ptr<int> vivant;
    std::map<Client*, FicheMembre> membres;
    std::unique_ptr<juce::StreamingSocket> ecoute;

    JUCE_DECLARE_NON_COPYABLE (Chef)
};

class Chef::Client : public Liaison
{
public:
    explicit Client (Chef& c) : chef (c) {}
    ~Client() override { disconnect(); }

    void connectionMade() override;
    void connectionLost() override { chef.oublier (*this); }
    void messageReceived (const juce::MemoryBlock& bloc) override;

private:
    Chef& chef;
};

} // namespace dovrane::reseau
