#include "liaison.h"

#include "prise.h"

namespace dovrane::reseau
{

class Liaison::Lecteur : public juce::Thread
{
public:
    explicit Lecteur (Liaison& l) : juce::Thread ("Reseau Dovrane lecture"), liaison (l) {}
    ~Lecteur() override { stopThread (2000); }

    void run() override { liaison.lireBoucle (*this); }

private:
    Liaison& liaison;
};

Liaison::Liaison() : garde (std::make_shared<Garde>())
{
    garde->cible = this;
}

Liaison::~Liaison()
{
    disconnect();
}

bool Liaison::connectToSocket (const juce::String& hote, int port, int delaiMs,
                               const std::function<bool()>& abandonner)
{
    disconnect();

    // A fresh guard: nothing posted for an earlier connection can reach this one.
    garde = std::make_shared<Garde>();
    garde->cible = this;

    // Our own attempt rather than JUCE's: JUCE's waits out its whole time-out
    // on a refusal under Windows, and nothing can cut it short.
    Prise nouvelle;

    if (prise::connecter (hote.toRawUTF8(), port, delaiMs, abandonner, nouvelle.descripteur)
            != prise::IssueConnexion::etablie)
        return false;

    demarrer (std::move (nouvelle));
    return true;
}

void Liaison::adopterPrise (std::unique_ptr<juce::StreamingSocket> acceptee)
{
    if (acceptee != nullptr && acceptee->isConnected())
    {
        Prise nouvelle;
        nouvelle.descripteur = acceptee->getRawSocketHandle();
        nouvelle.acceptee = std::move (acceptee);
        demarrer (std::move (nouvelle));
    }
}

void Liaison::Prise::fermer()
{
    if (acceptee != nullptr)
        acceptee->close();
    else if (descripteur >= 0)
        prise::fermer (descripteur);

    acceptee.reset();
    descripteur = -1;
}

void Liaison::demarrer (Prise nouvelle)
{
    // Every read and write below polls first; none may block beyond its bound.
    prise::rendreNonBloquante (nouvelle.descripteur);

    {
        std::lock_guard<std::mutex> l (verrouCoupure);
        descripteurOuvert = nouvelle.descripteur;
    }

    {
        std::lock_guard<std::mutex> l (verrouPrise);
        prise = std::move (nouvelle);
    }

    ouverte = true;
    poster ([] (Liaison& l) { l.connectionMade(); });
    lecteur = std::make_unique<Lecteur> (*this);
    lecteur->startThread();
}

void Liaison::poster (std::function<void (Liaison&)> appel, std::size_t cout)
{
    garde->enAttente += cout;

    const bool poste = juce::MessageManager::callAsync ([g = garde, appel = std::move (appel), cout]
    {
        {
            std::lock_guard<std::recursive_mutex> l (g->verrou);

            if (g->cible != nullptr)
                appel (*g->cible);
        }

        g->enAttente -= cout;
    });

    if (! poste)
        garde->enAttente -= cout;
}

void Liaison::perdre()
{
    if (ouverte.exchange (false))
        poster ([] (Liaison& l) { l.connectionLost(); });
}

bool Liaison::sendMessage (const juce::MemoryBlock& message)
{
    if (message.getSize() > plafondCharge)
        return false;   // the peer would drop the link on it, as we would

    const auto trame = encoderTrame (message.getData(), message.getSize());

    std::lock_guard<std::mutex> l (verrouPrise);

    if (! prise.ouverte() || ! ouverte.load())
        return false;

    const auto descripteur = prise.descripteur;

    if (prise::ecrireTout (descripteur, trame.data(), trame.size(), delaiEnvoiMs()))
        return true;

    // A frame cut short leaves the stream out of step, and a peer that stopped
    // reading would block every later send: end the connection. The reader
    // wakes up and reports it lost.
    prise::couper (descripteur);
    return false;
}

void Liaison::lireBoucle (Lecteur& fil)
{
    const auto descripteur = prise.descripteur;
    DecodeurTrames decodeur;
    juce::HeapBlock<std::uint8_t> tampon (65536);

    while (! fil.threadShouldExit())
    {
        if (garde->enAttente.load() >= plafondAttente)
        {
            fil.wait (2);
            continue;
        }

        const auto pret = prise::attendreLecture (descripteur, 100);

        if (pret == 0)
            continue;

        const auto lus = pret > 0 ? prise::lire (descripteur, tampon.get(), 65536) : -1;

        if (lus == -2)
            continue;

        // The end of the stream, mid-frame or not, is the end of the connection;
        // a partial payload is dropped, never delivered.
        if (lus <= 0)
            break;

        const bool sain = decodeur.ajouter (tampon.get(), (std::size_t) lus,
                                            [this] (const std::uint8_t* charge, std::size_t taille)
        {
            juce::MemoryBlock bloc (charge, taille);
            poster ([bloc] (Liaison& l) { l.messageReceived (bloc); }, taille + coutFixeMessage);
        });

        if (! sain)
        {
            prise::couper (descripteur);
            break;
        }
    }

    if (! fil.threadShouldExit())
        perdre();
}

void Liaison::disconnect()
{
    {
        std::lock_guard<std::recursive_mutex> l (garde->verrou);
        garde->cible = nullptr;
    }

    ouverte = false;

    if (lecteur != nullptr)
    {
        lecteur->signalThreadShouldExit();

        {
            std::lock_guard<std::mutex> l (verrouPrise);

            if (prise.ouverte())
                prise::couper (prise.descripteur);
        }

        lecteur->stopThread (2000);
        lecteur.reset();
    }

    std::lock_guard<std::mutex> l (verrouPrise);

    if (prise.ouverte())
    {
        {
            std::lock_guard<std::mutex> c (verrouCoupure);
            descripteurOuvert = -1;
        }

        prise.fermer();
    }
}

void Liaison::interrompre()
{
    std::lock_guard<std::mutex> l (verrouCoupure);

    if (descripteurOuvert >= 0)
        prise::couper (descripteurOuvert);
}

} // namespace dovrane::reseau
