/*
 * Runs the leader's side of the local network. The accept thread waits on a non-blocking loopback
 * listener and creates each connection under `verrou`. Each member's messages go to `recevoir`,
 * which numbers the member on first contact and updates its record. When a connection is lost,
 * `oublier` drops the record and queues the object's destruction on the message thread. The weak
 * guard on `vivant` turns that queued destruction into a no-op once the leader is gone.
 */
#include "chef.h"

#include "messages.h"
#include "prise.h"

namespace dovrane::reseau
{

void Chef::Client::connectionMade()
{
    sendMessage (encoderMessage (objetJson ({ { "type", "bienvenue" } })));
}

void Chef::Client::messageReceived (const juce::MemoryBlock& bloc)
{
    chef.recevoir (*this, decoderMessage (bloc));
}

Chef::Chef() : juce::Thread ("Chef Dovrane"), vivant (std::make_shared<int> (0)) {}

Chef::~Chef()
{
    // Reset first, so removals already queued see an expired guard and do not touch this destroyed
    // object.
    vivant.reset();
    surChangement = nullptr;

    signalThreadShouldExit();
    stopThread (4000);

    if (ecoute != nullptr)
        ecoute->close();

    // Swapped out under the lock and destroyed after it is released; each Client disconnects in
    // its destructor.
    std::vector<std::unique_ptr<Client>> restants;
    {
        std::lock_guard<std::mutex> l (verrou);
        restants.swap (clients);
    }
    restants.clear();
    membres.clear();
}

bool Chef::ecouter (int port)
{
    // A second call while already listening fails, as does a port outside 1 to 65535.
    if (ecoute != nullptr || port < 1 || port > 65535)
        return false;

    // Loopback only: the network never leaves this computer.
    auto nouvelle = std::make_unique<juce::StreamingSocket>();

    if (! nouvelle->createListener (port, "127.0.0.1"))
        return false;

    prise::rendreNonBloquante (nouvelle->getRawSocketHandle());
    ecoute = std::move (nouvelle);
    startThread();
    return true;
}

void Chef::run()
{
    while (! threadShouldExit())
    {
        // A bounded wait instead of a bare accept, so that stopping needs no
        // trick to wake the thread.
        if (ecoute->waitUntilReady (true, 100) <= 0)
            continue;

        std::unique_ptr<juce::StreamingSocket> acceptee (ecoute->waitForNextConnection());

        if (acceptee == nullptr || threadShouldExit())
            continue;

        // Adopted under the lock, so that no removal can destroy the client
        // while this thread still sets it up.
        std::lock_guard<std::mutex> l (verrou);
        auto* client = createConnectionObject();
        client->adopterPrise (std::move (acceptee));
    }
}

Chef::Client* Chef::createConnectionObject()
{
    // Called only from run, under `verrou`; `clients` owns every connection.
    clients.push_back (std::make_unique<Client> (*this));
    return clients.back().get();
}

const FicheMembre* Chef::trouver (int numero) const
{
    for (const auto& [client, fiche] : membres)
        if (fiche.numero == numero)
            return &fiche;

    return nullptr;
}

bool Chef::envoyerA (int numero, const juce::var& message)
{
    for (auto& [client, fiche] : membres)
        if (fiche.numero == numero)
            return client->sendMessage (encoderMessage (message));

    return false;
}

std::size_t Chef::nombreClients()
{
    std::lock_guard<std::mutex> l (verrou);
    return clients.size();
}

void Chef::recevoir (Client& client, const juce::var& message)
{
    // The first message from a client creates its record. Numbers start at 1 and are never reused,
    // because `prochainNumero` only grows.
    auto& fiche = membres[&client];

    if (fiche.numero == 0)
        fiche.numero = prochainNumero++;

    fiche.dernierContact = juce::Time::getMillisecondCounter();

    const auto type = typeMessage (message);
    auto texte = [&message] (const char* cle) { return message.getProperty (cle, juce::var()).toString(); };

    if (type == "bonjour")
    {
        fiche.id = texte ("id");
        fiche.plugin = texte ("plugin");
        fiche.role = texte ("role");
        fiche.version = texte ("version");
        fiche.piste = texte ("piste");
        fiche.logiciel = texte ("logiciel");
        fiche.parametres = message.getProperty ("parametres", juce::var());
    }
    else if (type == "parametres")
    {
        fiche.parametres = message.getProperty ("parametres", juce::var());
    }
    else if (type == "piste")
    {
        fiche.piste = texte ("piste");
    }
    else
    {
        fiche.dernierMessage = message;
    }

    // Fires for every message, recognised type or not, since `dernierContact` changes each time.
    if (surChangement)
        surChangement();
}

void Chef::oublier (Client& client)
{
    membres.erase (&client);

    if (surChangement)
        surChangement();

    // Not destroyed here: this runs inside the connection's own callback.
    juce::MessageManager::callAsync ([this, c = &client, garde = std::weak_ptr<int> (vivant)]
    {
        // Expired once the destructor has reset `vivant`.
        if (garde.expired())
            return;

        retirerClient (c);
    });
}

void Chef::retirerClient (Client* client)
{
    std::unique_ptr<Client> retire;
    {
        std::lock_guard<std::mutex> l (verrou);

        for (auto it = clients.begin(); it != clients.end(); ++it)
        {
            if (it->get() == client)
            {
                // Moved out so that the Client is destroyed when `retire` leaves scope, after the
                // lock is released.
                retire = std::move (*it);
                clients.erase (it);
                break;
            }
        }
    }
}

} // namespace dovrane::reseau
