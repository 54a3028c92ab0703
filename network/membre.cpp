#include "membre.h"

#include "environnement.h"
#include "json.h"
#include "messages.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cfloat>
#include <cmath>

namespace dovrane::reseau
{

namespace
{
juce::String nouvelId()
{
    return juce::Uuid().toString().toLowerCase();
}

// A double outside float's range would be undefined behaviour when narrowed;
// it becomes an infinity, which the setters clamp to the range's end.
float versFloat (double x)
{
    if (std::isnan (x))
        return std::numeric_limits<float>::quiet_NaN();

    if (x > (double) FLT_MAX)
        return std::numeric_limits<float>::infinity();

    if (x < -(double) FLT_MAX)
        return -std::numeric_limits<float>::infinity();

    return (float) x;
}

juce::var entreeParametre (const juce::RangedAudioParameter& p)
{
    const auto& plage = p.getNormalisableRange();
    const auto normalise = p.getValue();
    const auto brut = plage.snapToLegalValue (plage.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalise)));

    auto texte = p.getCurrentValueAsText();
    const auto unite = p.getLabel();

    if (unite.isNotEmpty() && ! texte.endsWith (unite))
        texte << " " << unite;

    return objetJson ({ { "id", p.getParameterID() },
                        { "nom", p.getName (40) },
                        { "valeur", (double) normalise },
                        { "brut", (double) brut },
                        { "texte", texte },
                        { "pas", p.getNumSteps() } });
}
} // namespace

void Membre::Connexion::messageReceived (const juce::MemoryBlock& bloc)
{
    membre.recevoir (decoderMessage (bloc));
}

Membre::Membre (const juce::String& nomPlugin, const juce::String& nomRole, const juce::String& nomVersion)
    : juce::Thread ("Reseau Dovrane"),
      plugin (nomPlugin),
      role (nomRole),
      version (nomVersion),
      id (nouvelId())
{
}

Membre::~Membre()
{
    arreter();
}

void Membre::arreter()
{
    signalThreadShouldExit();
    notify();

    // A send to a leader that has stopped reading would hold the thread for up
    // to a second: cut it. The thread checks the exit flag before every send,
    // so none starts on a connection installed after this.
    {
        std::lock_guard<std::mutex> l (verrou);

        if (connexion != nullptr)
            connexion->interrompre();
    }

    stopThread (3000);

    // Destroyed outside `verrou`: its destructor waits for a callback that may
    // be running on the message thread.
    std::unique_ptr<Connexion> derniere;
    {
        std::lock_guard<std::mutex> l (verrou);
        derniere = std::move (connexion);
    }
    derniere.reset();
}

void Membre::brancher (juce::AudioProcessorValueTreeState& etat)
{
    logiciel = juce::String (juce::PluginHostType().getHostDescription());

    lireParametres = [&etat]
    {
        juce::Array<juce::var> liste;

        for (auto* p : etat.processor.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p))
                liste.add (entreeParametre (*r));

        return juce::var (liste);
    };

    reglerNormalise = [&etat] (const juce::String& parametre, float valeur)
    {
        auto* p = etat.getParameter (parametre);

        if (p == nullptr || std::isnan (valeur))
            return;

        p->beginChangeGesture();
        p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, valeur));
        p->endChangeGesture();
    };

    reglerBrut = [&etat] (const juce::String& parametre, float valeur)
    {
        auto* p = etat.getParameter (parametre);

        if (p == nullptr || std::isnan (valeur))
            return;

        const auto& plage = p->getNormalisableRange();
        p->beginChangeGesture();
        const auto borne = plage.snapToLegalValue (juce::jlimit (plage.start, plage.end, valeur));
        p->setValueNotifyingHost (plage.convertTo0to1 (borne));
        p->endChangeGesture();
    };

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
}

void Membre::envoyer (const juce::var& message)
{
    auto bloc = encoderMessage (message);
    {
        std::lock_guard<std::mutex> l (verrou);

        // Before the hello a message would reach the leader ahead of it.
        if (connexion == nullptr || ! connecte.load() || ! bonjourParti)
            return;

        if (enAttente.size() >= plafondEnAttente)
            enAttente.pop_front();

        enAttente.push_back (std::move (bloc));
    }

    notify();
}

void Membre::envoyerPiste (const juce::String& nom)
{
    {
        std::lock_guard<std::mutex> l (verrou);

        if (nom == piste)
            return;

        piste = nom;

        // Until the hello goes, the hello itself carries the new name.
        if (! bonjourParti || ! connecte.load())
            return;

        pisteEnAttente = true;
    }

    notify();
}

juce::var Membre::envoyerBonjour()
{
    juce::String pisteActuelle;
    {
        std::lock_guard<std::mutex> l (verrou);
        pisteActuelle = piste;
    }

    return bonjourAvec (pisteActuelle, lireParametres ? lireParametres() : juce::var (juce::Array<juce::var>()));
}

juce::var Membre::bonjourAvec (const juce::String& pisteActuelle, const juce::var& parametres) const
{
    return objetJson ({ { "type", "bonjour" },
                        { "id", id },
                        { "plugin", plugin },
                        { "role", role },
                        { "version", version },
                        { "piste", pisteActuelle },
                        { "logiciel", logiciel },
                        { "parametres", parametres } });
}

void Membre::recevoir (const juce::var& message)
{
    const auto type = typeMessage (message);

    if (type == "regler")
    {
        const auto parametre = message.getProperty ("parametre", juce::var()).toString();

        // The plain form takes precedence, with no fall-back to "valeur". NaN
        // ("nan" as text reads as it) has no meaning for any parameter: ignored.
        if (message.hasProperty ("brut"))
        {
            const auto valeur = versFloat ((double) message.getProperty ("brut", juce::var()));

            if (reglerBrut && ! std::isnan (valeur))
                reglerBrut (parametre, valeur);
        }
        else
        {
            const auto valeur = versFloat ((double) message.getProperty ("valeur", juce::var()));

            if (reglerNormalise && ! std::isnan (valeur))
                reglerNormalise (parametre, valeur);
        }

        return;
    }

    if (type == "bienvenue")
        return;

    if (surAutreMessage)
        surAutreMessage (message);
}

void Membre::run()
{
    auto prochainControle = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        if (connecte.load())
        {
            // Woken early by what other threads hand over; the parameter list
            // is still checked only every attenteLieMs.
            envoyerEnAttente();

            if (juce::Time::getMillisecondCounterHiRes() >= prochainControle)
            {
                controlerParametres();
                prochainControle = juce::Time::getMillisecondCounterHiRes() + delais.attenteLieMs;
            }

            wait (juce::jmax (1, (int) std::ceil (prochainControle - juce::Time::getMillisecondCounterHiRes())));
            continue;
        }

        rechercher();
        prochainControle = juce::Time::getMillisecondCounterHiRes() + delais.attenteLieMs;
        wait (connecte.load() ? delais.attenteLieMs : delais.attenteRechercheMs);
    }
}

void Membre::emettre (const juce::MemoryBlock& bloc)
{
    // Only this thread changes `connexion` while it runs: no lock is needed to
    // use it, and none is held while the send may wait on the peer.
    if (! threadShouldExit() && connexion != nullptr && connecte.load())
        connexion->sendMessage (bloc);
}

void Membre::envoyerEnAttente()
{
    for (;;)
    {
        juce::String nom;
        juce::MemoryBlock bloc;
        {
            std::lock_guard<std::mutex> l (verrou);

            if (pisteEnAttente)
            {
                pisteEnAttente = false;

                if (piste == pisteChef)
                    continue;

                pisteChef = nom = piste;
            }
            else if (! enAttente.empty())
            {
                bloc = std::move (enAttente.front());
                enAttente.pop_front();
            }
            else
            {
                return;
            }
        }

        if (threadShouldExit() || ! connecte.load())
            return;

        emettre (bloc.getSize() > 0 ? bloc : encoderMessage (objetJson ({ { "type", "piste" }, { "piste", nom } })));
    }
}

void Membre::controlerParametres()
{
    if (! lireParametres)
        return;

    const auto liste = lireParametres();
    const auto texte = ecrireJson (liste);

    if (texte == derniersParametres)
        return;

    derniersParametres = texte;
    emettre (encoderMessage (objetJson ({ { "type", "parametres" }, { "parametres", liste } })));
}

void Membre::rechercher()
{
    // The dead connection goes before the pass, outside `verrou`: a loss
    // notice of its still waiting in the message queue would otherwise run
    // after the link flag was set for its successor and clear it. Nothing of
    // the old link may be sent on the new one.
    std::unique_ptr<Connexion> precedente;
    {
        std::lock_guard<std::mutex> l (verrou);
        precedente = std::move (connexion);
        bonjourParti = false;
        pisteEnAttente = false;
        enAttente.clear();
    }
    precedente.reset();

    for (const auto port : portsReseau (portDeBase()))
    {
        if (threadShouldExit())
            break;

        auto essai = std::make_unique<Connexion> (*this);

        // The stop request cuts an attempt short: a host destroying the
        // instance never waits for it.
        if (! essai->connectToSocket ("127.0.0.1", port, delais.delaiConnexionMs,
                                      [this] { return threadShouldExit(); }))
            continue;

        std::lock_guard<std::mutex> l (verrou);
        connexion = std::move (essai);
        connecte.exchange (true);

        // The reader may already have seen the end of the stream, and its loss
        // notice may have run before the flag was set: look again, or the flag
        // would stay up over a dead connection.
        if (! connexion->isConnected())
            connecte.exchange (false);

        derniersParametres = {};
        break;
    }

    if (connecte.load() && ! threadShouldExit())
    {
        const auto parametres = lireParametres ? lireParametres() : juce::var (juce::Array<juce::var>());
        juce::var bonjour;
        {
            // The name is read in the same step that opens the link to other
            // senders: a name given earlier rides in the hello, a later one
            // follows it as "piste". Either way the leader ends with the latest.
            std::lock_guard<std::mutex> l (verrou);
            bonjour = bonjourAvec (piste, parametres);
            pisteChef = piste;
            pisteEnAttente = false;
            bonjourParti = true;
        }

        derniersParametres = ecrireJson (parametres);

        // The hello's send does not wait for the link flag: a loss noticed
        // meanwhile only makes it fail.
        if (! threadShouldExit() && connexion != nullptr)
            connexion->sendMessage (encoderMessage (bonjour));

        return;
    }

    std::unique_ptr<Connexion> morte;
    {
        std::lock_guard<std::mutex> l (verrou);
        morte = std::move (connexion);
    }
}

} // namespace dovrane::reseau
