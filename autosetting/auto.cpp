#include "auto.h"

#include <algorithm>
#include <cmath>

namespace dovrane::autoreglage {

namespace {

juce::String texte (const char* utf8)
{
    return juce::String (juce::CharPointer_UTF8 (utf8));
}

juce::String texte (const std::string& utf8)
{
    return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
}

} // namespace

juce::String Auto::raisonPasPret()
{
    return texte ("le plugin n'est pas encore pr\xc3\xaat : relance la lecture");
}

juce::String Auto::raisonRienEntendu()
{
    return texte ("je n'ai rien entendu : lance la lecture d'un passage o\xc3\xb9 ta piste joue, puis clique sur Auto");
}

juce::String Auto::raisonCalculEchoue()
{
    return texte ("le calcul a \xc3\xa9" "chou\xc3\xa9");
}

Auto::~Auto()
{
    terminer();
    // An analysis reads members of this object, so it must end first; asked
    // to stop, it ends within a few milliseconds instead of seconds later, so
    // that a host closing a project does not wait on it. No tick runs any
    // more: this is the only join left.
    if (travailleur.joinable())
        travailleur.join();
}

void Auto::terminer()
{
    demanderArret();
    if (termine.exchange (true))
        return;
    // JUCE's timer calls timerCallback on the message thread without its own
    // lock held, and stopTimer from another thread neither waits for a call in
    // flight nor for one about to start. Between two messages of the message
    // thread neither can be, and once stopped the timer is never called again.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages != nullptr && ! messages->isThisTheMessageThread())
    {
        const juce::MessageManagerLock entreDeuxMessages;
        stopTimer();
    }
    else
    {
        stopTimer();
    }
    // A tick called directly, not by the timer, may still run.
    const std::lock_guard<std::recursive_mutex> tic (verrouTic);
}

void Auto::suspendre()
{
    suspendu.exchange (true);
    const std::lock_guard<std::recursive_mutex> tic (verrouTic);
}

void Auto::reprendre() noexcept
{
    suspendu.exchange (false);
}

void Auto::preparer (double frequence, int nombreCanaux)
{
    capture.preparer (frequence, nombreCanaux);
}

void Auto::capturer (const juce::AudioBuffer<float>& bloc) noexcept
{
    capture.capturer (bloc.getArrayOfReadPointers(), bloc.getNumChannels(), bloc.getNumSamples());
}

bool Auto::estPret() const
{
    return capture.capacite() != 0 && static_cast<bool> (analyse);
}

void Auto::demarrer()
{
    capture.remettreAZero();
    publier ({});
    debutEcoute = maintenant();
    etat.exchange (ecoute);
    capture.ouvrir(); // last: the audio thread appends only once the rest is set
    startTimer (periodeMs);
}

void Auto::arreter()
{
    capture.fermer();
    arret.exchange (true); // a running analysis's result is dropped: let it end
    etat.exchange (repos);
    stopTimer();
    publier (texte ("Auto arr\xc3\xaat\xc3\xa9."));
}

void Auto::annuler()
{
    appliquer (avant);
    avant.clear();
    etat.exchange (repos);
    publier (texte ("R\xc3\xa9glages d'avant l'Auto remis."));
}

void Auto::timerCallback()
{
    const std::lock_guard<std::recursive_mutex> tic (verrouTic);
    if (termine.load())
        return;
    switch (etat.load())
    {
        case ecoute:  terminerEcoute(); break;
        case calcul:  prendreResultat(); break;
        default:      stopTimer(); break;
    }
}

void Auto::terminerEcoute()
{
    const double ecouleSecondes = (maintenant() - debutEcoute) / 1000.0;
    if (capture.nombreCaptes() < capture.capacite() && ecouleSecondes < limiteEcouteSecondes)
        return;

    capture.fermer();

    // A previous worker has finished (its result was taken, or dropped by a
    // stop); join it before its input is overwritten, and forget a result it
    // may still have flagged.
    if (travailleur.joinable())
        travailleur.join();
    resultatPret.exchange (false);
    calculEchoue = false;
    arret.exchange (false);

    // The copy holds the lock so that a re-preparation cannot re-size the
    // buffer under it; the count is read inside it.
    bool assez = false;
    double frequenceCopie = 0.0;
    try
    {
        capture.lire ([&] (const float* const* canaux, int nombreCanaux, int n, double f)
        {
            if (n <= 0 || n < static_cast<int> (f * minimumSecondes))
                return;
            assez = true;
            frequenceCopie = f;
            copie.setSize (nombreCanaux, n, false, false, true); // throws std::bad_alloc
            for (int c = 0; c < nombreCanaux; ++c)
                copie.copyFrom (c, 0, canaux[c], n);
        });
    }
    catch (...)
    {
        // Up to 6 s of stereo may not be allocatable: like a worker that
        // cannot start, this must end in echec, not escape into the
        // framework's timer (and from there into the host).
        capture.rendre();
        echouer (raisonCalculEchoue());
        return;
    }

    // The audio is in the copy now: the capture's pages go back to the
    // system until the next listening makes them resident again.
    capture.rendre();

    if (! assez)
    {
        echouer (raisonRienEntendu());
        return;
    }

    etat.exchange (calcul);
    try
    {
        lancerTravailleur (frequenceCopie);
    }
    catch (...)
    {
        // No thread could be made: nothing runs, so the state must not stay
        // in calcul; the failure must not escape into the framework's timer.
        echouer (raisonCalculEchoue());
    }
}

void Auto::prendreResultat()
{
    // While the plug-in is inactive the result waits: the host has been told
    // the plug-in is off, and its parameters are not to move under it.
    if (! resultatPret.load() || suspendu.load())
        return;
    if (travailleur.joinable())
        travailleur.join();
    resultatPret.exchange (false);
    // The analysis is over: its six seconds of audio are not kept.
    copie = juce::AudioBuffer<float>();

    if (calculEchoue)
    {
        echouer (raisonCalculEchoue());
        return;
    }
    if (! resultat.erreur.empty())
    {
        echouer (texte (resultat.erreur));
        return;
    }

    avant.clear();
    if (parametres != nullptr)
    {
        for (const auto& r : resultat.reglages)
        {
            auto* p = parametres->getParameter (texte (r.id));
            if (p == nullptr)
                continue;
            const auto& plage = p->getNormalisableRange();
            const float v = plage.snapToLegalValue (plage.convertFrom0to1 (std::clamp (p->getValue(), 0.0f, 1.0f)));
            avant.push_back ({ r.id, v });
        }
    }

    appliquer (resultat.reglages);
    publier (texte (resultat.resume));
    etat.exchange (applique);
    stopTimer();
}

void Auto::lancerTravailleur (double frequenceCopie)
{
    travailleur = std::thread (&Auto::travailler, this, frequenceCopie);
}

void Auto::travailler (double frequenceCopie)
{
    Resultat r;
    bool echoue = false;
    try
    {
        r = analyse (copie, frequenceCopie); // an empty function throws too
    }
    catch (...)
    {
        // Nothing is allocated here: the timer turns the flag into the text.
        r = Resultat();
        echoue = true;
    }
    calculEchoue = echoue;
    resultat = std::move (r);
    resultatPret.exchange (true);
}

void Auto::appliquer (const std::vector<Reglage>& liste)
{
    if (parametres == nullptr)
        return;
    for (const auto& r : liste)
    {
        // NaN means nothing for any parameter and comes out of the clamp as
        // NaN: it is skipped. An infinity is clamped like any value beyond the range.
        auto* p = parametres->getParameter (texte (r.id));
        if (p == nullptr || std::isnan (r.valeur))
            continue;
        const auto& plage = p->getNormalisableRange();
        p->beginChangeGesture();
        const float v = std::clamp (r.valeur, plage.start, plage.end);
        p->setValueNotifyingHost (plage.convertTo0to1 (plage.snapToLegalValue (v)));
        p->endChangeGesture();
    }
}

void Auto::echouer (const juce::String& raison)
{
    capture.fermer();
    publier ("Auto : " + raison + ".");
    etat.exchange (echec);
    stopTimer();
}

void Auto::publier (const juce::String& t)
{
    std::lock_guard<std::mutex> garde (verrou);
    message = t;
}

juce::String Auto::lireMessage()
{
    std::lock_guard<std::mutex> garde (verrou);
    return message;
}

double Auto::maintenant() const
{
    return juce::Time::getMillisecondCounterHiRes();
}

} // namespace dovrane::autoreglage
