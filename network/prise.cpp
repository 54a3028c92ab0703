/*
 * Builds a bounded connection attempt and a bounded full write on the per-platform calls of
 * prise_systeme.h, and passes the other calls straight through. connecter starts a non-blocking
 * connection, then polls it in short slices, checking the stop request and the deadline before
 * each one. Every failure path closes the new socket with a reset before returning. ecrireTout
 * alternates a poll for writing with one non-blocking send until every byte is out or the deadline
 * passes.
 */
#include "prise.h"

#include "prise_systeme.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace dovrane::reseau::prise
{

IssueConnexion connecter (const char* adresse, int port, int delaiMs,
                          const std::function<bool()>& abandonner, int& descripteur)
{
    descripteur = -1;
    const juce::IPAddress ip { juce::String (adresse) };

    // Anything but dotted IPv4 and a port in 1..65535 counts as a refusal, and no socket is
    // created for it.
    if (ip.isIPv6 || ip.isNull() || port < 1 || port > 65535)
        return IssueConnexion::refusee;

    const std::uint8_t octets[4] = { ip.address[0], ip.address[1], ip.address[2], ip.address[3] };
    const auto prise = systeme::creerPrise();

    if (prise < 0)
        return IssueConnexion::refusee;

    // The deadline is fixed once, so slices and signals never stretch the total wait past delaiMs.
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    auto etat = systeme::commencerConnexion (prise, octets, port);

    // Short slices, so that a stop request never waits for the whole time-out.
    while (etat == 0)
    {
        if (abandonner && abandonner())
        {
            systeme::fermer (prise, true);
            return IssueConnexion::abandonnee;
        }

        const auto reste = fin - juce::Time::getMillisecondCounterHiRes();

        if (reste <= 0)
        {
            systeme::fermer (prise, true);
            return IssueConnexion::expiree;
        }

        // Each slice is the smaller of 5 ms and the rest rounded up. With 2.3 ms left, the poll
        // waits 3 ms, never 0.
        etat = systeme::sonderConnexion (prise, juce::jmin (trancheConnexionMs, (int) std::ceil (reste)));
    }

    if (etat < 0)
    {
        systeme::fermer (prise, true);
        return IssueConnexion::refusee;
    }

    // Only checked once connected; without it a self-joined socket would come back as etablie.
    if (systeme::connecteeAElleMeme (prise))
    {
        systeme::fermer (prise, true);
        return IssueConnexion::bouclee;
    }

    descripteur = prise;
    return IssueConnexion::etablie;
}

void fermer (int prise)
{
    systeme::fermer (prise, false);
}

int attendreLecture (int prise, int delaiMs)
{
    // A hang-up with data still queued reads the data first, then the end.
    return systeme::sonder (prise, false, delaiMs);
}

long lire (int prise, void* dest, std::size_t taille)
{
    return systeme::recevoir (prise, dest, taille);
}

bool ecrireTout (int prise, const void* source, std::size_t taille, int delaiMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    auto* octets = static_cast<const char*> (source);

    while (taille > 0)
    {
        // Truncated to whole milliseconds: with 0.7 ms left, reste is 0 and the write fails.
        const auto reste = (int) (fin - juce::Time::getMillisecondCounterHiRes());

        if (reste <= 0)
            return false;

        const auto pret = systeme::sonder (prise, true, reste);

        if (pret < 0)
            return false;

        // A poll time-out or signal loops back, so the deadline check decides.
        if (pret == 0)
            continue;

        const auto ecrits = systeme::envoyer (prise, octets, taille);

        // -2 (buffer full or a signal) polls again instead of failing.
        if (ecrits == -2)
            continue;

        if (ecrits < 0)
            return false;

        octets += ecrits;
        taille -= (std::size_t) ecrits;
    }

    return true;
}

void rendreNonBloquante (int prise)
{
    systeme::rendreNonBloquante (prise);
}

void couper (int prise)
{
    systeme::couper (prise);
}

} // namespace dovrane::reseau::prise
