// The member's connection attempt, on real loopback sockets: a refusal is
// known at once whatever the time-out, an attempt with no answer ends at its
// time-out or, within a slice, at the caller's stop request, and a connection
// has the options of JUCE's sockets.

#include "essais_reseau.h"
#include "prise.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>

using namespace dovrane::reseau;
using prise::IssueConnexion;

namespace
{
enum class Cible { fermee, saturee, ecoute };

struct Cas
{
    const char* nom;
    Cible cible;
    int delaiMs;
    int abandonAuAppel;     // the stop request's call, from 1; 0: never asked
    IssueConnexion attendue;
};
} // namespace

TEST (PriseConnexion, RefusAussitotExpirationEtAbandonDansUneTranche)
{
    const int base = essais::baseEssais();
    ASSERT_GT (base, 1024);

    // A time-out of a minute where the attempt must end otherwise: waiting it
    // out would end as expiree, and the case would fail on that, not on a clock.
    const Cas cas[] = {
        { "a refusal, known at once", Cible::fermee, 60000, 0, IssueConnexion::refusee },
        { "no answer: the time-out", Cible::saturee, 100, 0, IssueConnexion::expiree },
        { "no answer: the stop request", Cible::saturee, 60000, 3, IssueConnexion::abandonnee },
        { "no answer: a stop request before the attempt", Cible::saturee, 60000, 1, IssueConnexion::abandonnee },
        { "a listener", Cible::ecoute, 60000, 0, IssueConnexion::etablie },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        std::unique_ptr<essais::EcouteSaturee> saturee;
        juce::StreamingSocket ecoute;
        int port = base + 4;   // nothing of this process listens there

        if (c.cible == Cible::saturee)
        {
            saturee = std::make_unique<essais::EcouteSaturee>();
            ASSERT_TRUE (saturee->ok) << saturee->pourquoi;
            port = saturee->port;
        }
        else if (c.cible == Cible::ecoute)
        {
            port = base + 3;
            ASSERT_TRUE (ecoute.createListener (port, "127.0.0.1"));
        }

        int appels = 0;
        int descripteur = -2;
        const auto issue = prise::connecter ("127.0.0.1", port, c.delaiMs,
                                             [&] { return ++appels == c.abandonAuAppel; }, descripteur);

        EXPECT_EQ ((int) issue, (int) c.attendue);

        if (c.attendue == IssueConnexion::abandonnee)
        {
            EXPECT_EQ (appels, c.abandonAuAppel);
        }

        if (issue != IssueConnexion::etablie)
        {
            EXPECT_EQ (descripteur, -1);
            continue;
        }

        ASSERT_GE (descripteur, 0);
        std::unique_ptr<juce::StreamingSocket> acceptee (ecoute.waitForNextConnection());
        ASSERT_NE (acceptee, nullptr);

        // What JUCE's connected sockets have: no Nagle delay, 64 KiB buffers
        // (the system reports twice what was asked), non-blocking.
        int nagle = 0, envoi = 0;
        socklen_t taille = sizeof (int);
        ::getsockopt (descripteur, IPPROTO_TCP, TCP_NODELAY, &nagle, &taille);
        ::getsockopt (descripteur, SOL_SOCKET, SO_SNDBUF, &envoi, &taille);
        EXPECT_EQ (nagle, 1);
        EXPECT_EQ (envoi, 2 * 65536);
        EXPECT_NE (::fcntl (descripteur, F_GETFL, 0) & O_NONBLOCK, 0);

        const char octet = 'x';
        EXPECT_EQ (::send (descripteur, &octet, 1, MSG_NOSIGNAL), 1);
        char lu = 0;
        EXPECT_EQ (acceptee->read (&lu, 1, true), 1);
        EXPECT_EQ (lu, 'x');
        prise::fermer (descripteur);
    }
}
