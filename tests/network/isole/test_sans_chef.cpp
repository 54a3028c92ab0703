// Members searching with no leader, where the system's ephemeral ports cover
// their own: in a network namespace of this process's own, whose ephemeral
// range is narrowed around the base port. There a connection to a closed
// port of the member's is often given that very port as its source, and TCP's
// simultaneous open joins the socket to itself. No member may take that for
// a leader: the link flag stays down, the search goes on, and a leader started
// afterwards on the base port can listen there and welcomes every member.
//
// The namespace is made in main, before any thread: as root with unshare's
// network namespace alone; otherwise inside a user namespace of our own.
// Where the system refuses both, the program exits with 77 (skipped).

#include "chef.h"
#include "environnement.h"
#include "membre.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using namespace dovrane::reseau;

constexpr int portBase = 48300;
constexpr const char* plageEphemere = "48290 48310";

bool ecrireFichier (const char* chemin, const std::string& texte)
{
    const int f = ::open (chemin, O_WRONLY);

    if (f < 0)
        return false;

    const bool ok = ::write (f, texte.data(), texte.size()) == (ssize_t) texte.size();
    ::close (f);
    return ok;
}

std::string erreur (const std::string& quoi)
{
    return quoi + ": " + std::strerror (errno);
}

// The process's own network: loopback up, the ephemeral range narrowed.
// False with the reason when the system does not allow it.
bool isoler (std::string& pourquoi)
{
    if (::unshare (CLONE_NEWNET) != 0)
    {
        const auto uid = ::getuid();
        const auto gid = ::getgid();

        if (::unshare (CLONE_NEWUSER | CLONE_NEWNET) != 0)
        {
            pourquoi = erreur ("unshare of a network namespace refused");
            return false;
        }

        ecrireFichier ("/proc/self/setgroups", "deny");

        if (! ecrireFichier ("/proc/self/uid_map", "0 " + std::to_string (uid) + " 1")
            || ! ecrireFichier ("/proc/self/gid_map", "0 " + std::to_string (gid) + " 1"))
        {
            pourquoi = erreur ("the user namespace's identity maps");
            return false;
        }
    }

    const int s = ::socket (AF_INET, SOCK_DGRAM, 0);
    ifreq interface {};
    std::strncpy (interface.ifr_name, "lo", IFNAMSIZ - 1);

    const bool loopback = s >= 0 && ::ioctl (s, SIOCGIFFLAGS, &interface) == 0
                          && (interface.ifr_flags |= IFF_UP, ::ioctl (s, SIOCSIFFLAGS, &interface) == 0);
    const auto pourquoiLoopback = erreur ("bringing the loopback interface up");

    if (s >= 0)
        ::close (s);

    if (! loopback)
    {
        pourquoi = pourquoiLoopback;
        return false;
    }

    if (! ecrireFichier ("/proc/sys/net/ipv4/ip_local_port_range", plageEphemere))
    {
        pourquoi = erreur ("narrowing net.ipv4.ip_local_port_range");
        return false;
    }

    return true;
}

// One TCP socket of this namespace as /proc/net/tcp lists it.
struct PriseVue
{
    std::string locale, distante, etat, inode;

    bool bouclee() const { return etat == "01" && locale == distante; }   // established to itself
    std::string texte() const { return locale + " -> " + distante + " state " + etat + " inode " + inode; }
};

// An unreadable table reads as empty: "not seen yet".
std::vector<PriseVue> prisesTcp()
{
    std::vector<PriseVue> prises;
    std::ifstream table ("/proc/net/tcp");
    std::string ligne;
    std::getline (table, ligne);

    while (std::getline (table, ligne))
    {
        std::istringstream champs (ligne);
        std::string numero, locale, distante, etat, files, minuterie, reprises, uid, delai, inode;

        if (champs >> numero >> locale >> distante >> etat >> files >> minuterie >> reprises >> uid >> delai >> inode)
            prises.push_back ({ locale, distante, etat, inode });
    }

    return prises;
}

std::string listePrises()
{
    std::string texte;

    for (const auto& p : prisesTcp())
        texte += "  " + p.texte() + "\n";

    return texte.empty() ? "  (none)\n" : texte;
}

double maintenant() { return juce::Time::getMillisecondCounterHiRes(); }

void pomper (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
} // namespace

TEST (SansChefIsole, AucunMembreNeSeLieASoiMemeEtLeChefLesAccueilleTous)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ASSERT_EQ (portDeBase(), portBase);

    // The protocol's own waits: a pass of six attempts every two seconds.
    constexpr int nombre = 8;
    std::vector<std::unique_ptr<Membre>> membres;

    for (int i = 0; i < nombre; ++i)
    {
        membres.push_back (std::make_unique<Membre> ("Velmora", "plugin", "1.0.0"));
        membres.back()->startThread();
    }

    // 30 s of search. A socket joined to itself lives a few microseconds
    // before the member closes it; one still there a second later is held.
    const auto debut = maintenant();
    std::string liens;
    std::set<int> lies;
    std::map<std::string, double> boucleesVues;   // inode -> first seen
    std::string boucleesTenues;
    auto prochainReleve = debut;

    while (maintenant() - debut < 30000.0)
    {
        pomper (5);

        for (int i = 0; i < nombre; ++i)
            if (membres[(size_t) i]->connecte.load() && lies.insert (i).second)
                liens += "  member " + std::to_string (i) + " linked at "
                         + std::to_string ((maintenant() - debut) / 1000.0) + " s\n";

        if (maintenant() < prochainReleve)
            continue;

        prochainReleve = maintenant() + 50.0;

        for (const auto& p : prisesTcp())
        {
            if (! p.bouclee())
                continue;

            const auto vue = boucleesVues.emplace (p.inode, maintenant()).first->second;

            if (maintenant() - vue > 1000.0 && boucleesTenues.find (p.inode) == std::string::npos)
                boucleesTenues += "  " + p.texte() + "\n";
        }
    }

    std::cout << "  self-connections seen in passing over 30 s: " << boucleesVues.size() << "\n";
    EXPECT_TRUE (liens.empty()) << "with no leader, members raised their link flag:\n" << liens
                                << "sockets now:\n" << listePrises();
    EXPECT_TRUE (boucleesTenues.empty()) << "sockets connected to themselves and held for over a second:\n"
                                         << boucleesTenues << "sockets now:\n" << listePrises();

    // A member's attempt in flight may hold the base port as its source for a
    // moment: a refused listen is "not yet".
    Chef chef;
    bool ecoute = false;
    const auto finEcoute = maintenant() + 10000.0;

    while (! (ecoute = chef.ecouter (portBase)) && maintenant() < finEcoute)
        pomper (20);

    ASSERT_TRUE (ecoute) << "the leader could not listen on " << portBase << " for 10 s; sockets:\n" << listePrises();

    // Every member finds it at its next pass and is greeted.
    std::set<juce::String> attendus;

    for (const auto& m : membres)
        attendus.insert (m->id);

    auto manquants = [&]
    {
        auto reste = attendus;

        for (const auto& [client, fiche] : chef.lireMembres())
            reste.erase (fiche.id);

        for (const auto& m : membres)
            if (! m->connecte.load())
                reste.insert (m->id);

        return reste;
    };

    const auto finAccueil = maintenant() + 20000.0;

    while (! manquants().empty() && maintenant() < finAccueil)
        pomper (10);

    juce::String absents;

    for (const auto& id : manquants())
        absents << "  " << id << "\n";

    EXPECT_TRUE (manquants().empty()) << "members the leader has not welcomed (or whose link flag is down) after 20 s:\n"
                                      << absents << "leader's records: " << chef.lireMembres().size()
                                      << "\nsockets:\n" << listePrises();
    EXPECT_EQ (chef.lireMembres().size(), (size_t) nombre);

    for (auto& m : membres)
        m->arreter();
}

int main (int argc, char** argv)
{
    std::string pourquoi;

    if (! isoler (pourquoi))
    {
        std::cout << "skipped: no network namespace of our own (" << pourquoi << ")\n";
        return 77;
    }

    ::setenv ("DOVRANE_PORT_ESSAI", std::to_string (portBase).c_str(), 1);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
