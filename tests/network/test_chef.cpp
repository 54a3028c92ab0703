// The leader over real loopback TCP, with raw clients whose every byte the
// test chooses.

#include "essais_reseau.h"

#include <gtest/gtest.h>

#include <random>

using namespace dovrane::reseau;
using essais::pomper;
using essais::pomperPendant;

namespace
{
class ChefReseau : public ::testing::Test
{
protected:
    // Started first, as the first member, so JUCE is initialised before the leader built below it
    // is used.
    juce::ScopedJuceInitialiser_GUI juce;
    const int base = essais::baseEssais();
    std::unique_ptr<Chef> chef = std::make_unique<Chef>();
    int changements = 0;

    void SetUp() override
    {
        ASSERT_GT (base, 1024);
        // Counts every change notice the leader raises; tests compare this count against the
        // notices they expect.
        chef->surChangement = [this] { ++changements; };
        // Each test's leader listens on base + 5, and `client` connects there.
        ASSERT_TRUE (chef->ecouter (base + 5));
    }

    std::unique_ptr<essais::PriseBrute> client()
    {
        auto c = essais::PriseBrute::connecter (base + 5);
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that
        // returns a value; callers receive null on failure.
        EXPECT_NE (c, nullptr);
        return c;
    }

    // Returns the first record whose id matches, or null when none does.
    const FicheMembre* ficheDe (const juce::String& id) const
    {
        for (const auto& [c, f] : chef->lireMembres())
            if (f.id == id)
                return &f;

        return nullptr;
    }

    // Builds one framed hello carrying all eight fields a member sends; `piste` defaults to the
    // empty string, so a caller that names no track still sends the key.
    static std::vector<std::uint8_t> bonjour (const char* id, const char* piste = "")
    {
        return essais::trameDe (objetJson ({ { "type", "bonjour" }, { "id", id }, { "plugin", "Velmora" }, { "role", "plugin" },
                                             { "version", "1.0.0" }, { "piste", piste }, { "logiciel", "Essai" },
                                             { "parametres", juce::Array<juce::var> { 1, 2 } } }));
    }
};
} // namespace

// On connect the leader sends its welcome unprompted: 8 header bytes followed by the 21-byte JSON
// text, 29 bytes in all, read here in one call.
TEST_F (ChefReseau, BienvenueEnUneTrameDeVingtNeufOctets)
{
    auto c = client();
    std::vector<std::uint8_t> octets;
    ASSERT_TRUE (c->lire (29, octets));

    const std::string attendu = std::string ("\x52\x56\x4F\x44\x15\x00\x00\x00", 8) + "{\"type\": \"bienvenue\"}";
    EXPECT_EQ (std::string (octets.begin(), octets.end()), attendu);

    std::string suite;
    // No second frame arrives within 100 ms, so the welcome is the only thing sent before the
    // client speaks.
    EXPECT_FALSE (c->lireTrame (suite, 100));
    EXPECT_TRUE (chef->lireMembres().empty());   // greeted, not yet a member
    EXPECT_EQ (changements, 0);

    // Its loss still notifies, though there was no record to forget.
    c->fermer();
    // Closing a client that never said hello still raises exactly one change notice once the
    // leader has dropped the connection.
    ASSERT_TRUE (pomper ([&] { return chef->nombreClients() == 0; }));
    EXPECT_EQ (changements, 1);
    EXPECT_TRUE (chef->lireMembres().empty());
}

// Clients connect in the order a, b, c, but numbers follow the order of first messages, so c gets
// 1, a gets 2 and b gets 3.
TEST_F (ChefReseau, NumerosDansLOrdreDesPremiersMessagesEtFichesTenues)
{
    auto a = client(), b = client(), c = client();
    ASSERT_TRUE (pomper ([&] { return chef->nombreClients() == 3; }));

    // First messages in the order c, a, b; b never says hello.
    ASSERT_TRUE (c->ecrire (bonjour ("ccc", "Batterie")));
    ASSERT_TRUE (pomper ([&] { return chef->lireMembres().size() == 1; }));
    ASSERT_TRUE (a->ecrire (bonjour ("aaa")));
    ASSERT_TRUE (pomper ([&] { return chef->lireMembres().size() == 2; }));
    // b's first frame is a measurement rather than a hello, yet it still becomes a record, with an
    // empty id and that measurement as its last message.
    ASSERT_TRUE (b->ecrire (essais::trameDe (objetJson ({ { "type", "mesures" }, { "entree", -3.5 } }))));
    ASSERT_TRUE (pomper ([&] { return chef->lireMembres().size() == 3; }));

    ASSERT_NE (ficheDe ("ccc"), nullptr);
    ASSERT_NE (ficheDe ("aaa"), nullptr);
    // The empty id is how `ficheDe` finds b, the member that never introduced itself.
    ASSERT_NE (ficheDe (""), nullptr);
    EXPECT_EQ (ficheDe ("ccc")->numero, 1);
    EXPECT_EQ (ficheDe ("aaa")->numero, 2);
    EXPECT_EQ (ficheDe ("")->numero, 3);
    EXPECT_EQ (ficheDe ("")->plugin, "");
    EXPECT_EQ ((double) ficheDe ("")->dernierMessage["entree"], -3.5);

    const auto& f = *ficheDe ("ccc");
    EXPECT_EQ (f.plugin, "Velmora");
    EXPECT_EQ (f.role, "plugin");
    EXPECT_EQ (f.version, "1.0.0");
    EXPECT_EQ (f.logiciel, "Essai");
    EXPECT_EQ (f.piste, "Batterie");
    EXPECT_EQ (f.parametres.size(), 2);
    EXPECT_TRUE (f.dernierMessage.isVoid());

    // "piste" changes only the name; "mesures" only the last message; a
    // payload that is not JSON is filed as a last message too.
    const auto contact = f.dernierContact;
    const auto avant = changements;
    ASSERT_TRUE (c->ecrire (essais::trameDe (objetJson ({ { "type", "piste" }, { "piste", "Caisse claire" } }))));
    ASSERT_TRUE (pomper ([&] { return ficheDe ("ccc")->piste == "Caisse claire"; }));
    EXPECT_TRUE (ficheDe ("ccc")->dernierMessage.isVoid());
    EXPECT_EQ (ficheDe ("ccc")->parametres.size(), 2);
    EXPECT_GE (ficheDe ("ccc")->dernierContact, contact);

    ASSERT_TRUE (c->ecrire (essais::trameDe (objetJson ({ { "type", "mesures" }, { "sortie", -1.0 } }))));
    ASSERT_TRUE (c->ecrire (essais::trameDe (objetJson ({ { "type", "parametres" }, { "parametres", juce::Array<juce::var> { 7 } } }))));
    ASSERT_TRUE (pomper ([&] { return ficheDe ("ccc")->parametres.size() == 1; }));
    EXPECT_EQ ((double) ficheDe ("ccc")->dernierMessage["sortie"], -1.0);
    EXPECT_EQ (ficheDe ("ccc")->piste, "Caisse claire");
    EXPECT_EQ (ficheDe ("ccc")->numero, 1);

    const std::string texte = "ceci n'est pas du JSON";
    ASSERT_TRUE (a->ecrire (encoderTrame (texte.data(), texte.size())));
    ASSERT_TRUE (pomper ([&] { return changements == avant + 4; }));
    // A payload that is not JSON reads as void, so that void value replaces the last message while
    // the number stays the same.
    EXPECT_TRUE (ficheDe ("aaa")->dernierMessage.isVoid());
    EXPECT_EQ (ficheDe ("aaa")->numero, 2);
}

TEST_F (ChefReseau, UnMembrePerduEstOublieAussitotEtDetruitPlusTard)
{
    auto a = client(), b = client();
    ASSERT_TRUE (a->ecrire (bonjour ("aaa")));
    ASSERT_TRUE (b->ecrire (bonjour ("bbb")));
    ASSERT_TRUE (pomper ([&] { return chef->lireMembres().size() == 2; }));

    // Set only when the notice runs after the record is gone but while both connection objects
    // still exist.
    bool oubliSansObjetDetruit = false;
    chef->surChangement = [&]
    {
        ++changements;

        // At the notice the record is gone but the connection object still lives.
        if (ficheDe ("aaa") == nullptr && chef->nombreClients() == 2)
            oubliSansObjetDetruit = true;
    };

    a->fermer();
    ASSERT_TRUE (pomper ([&] { return ficheDe ("aaa") == nullptr; }));
    EXPECT_TRUE (oubliSansObjetDetruit);
    // The lost connection's object is destroyed later, leaving one client.
    ASSERT_TRUE (pomper ([&] { return chef->nombreClients() == 1; }));
    ASSERT_NE (ficheDe ("bbb"), nullptr);

    // A member that comes back is a new connection with the next number.
    auto a2 = client();
    ASSERT_TRUE (a2->ecrire (bonjour ("aaa")));
    ASSERT_TRUE (pomper ([&] { return ficheDe ("aaa") != nullptr; }));
    // Numbers are not reused: the returning id gets 3, after the 1 and 2 already given.
    EXPECT_EQ (ficheDe ("aaa")->numero, 3);
}

TEST_F (ChefReseau, LaDestructionNeLaissePasDeRetraitEnAttenteAgir)
{
    auto a = client(), b = client();
    ASSERT_TRUE (a->ecrire (bonjour ("aaa")));
    ASSERT_TRUE (b->ecrire (bonjour ("bbb")));
    ASSERT_TRUE (pomper ([&] { return chef->lireMembres().size() == 2; }));

    // The notice posts the destruction before oublier posts its removal, so
    // the removal runs after the leader has gone.
    bool detruit = false;
    // Destruction is posted from inside the notice that follows a's loss, so the leader is gone
    // before its own queued removal would run.
    chef->surChangement = [&]
    {
        if (chef->lireMembres().size() == 1)
            juce::MessageManager::callAsync ([&] { chef.reset(); detruit = true; });
    };

    a->fermer();
    ASSERT_TRUE (pomper ([&] { return detruit; }));
    // Lets any removal still queued on the message thread run against the destroyed leader.
    pomperPendant (50);

    // b's loss notice, had it not been cancelled, would touch a dead leader.
    b->fermer();
    pomperPendant (50);
    // The test passes simply by reaching here without a crash.
    SUCCEED();
}

TEST_F (ChefReseau, DesOctetsAleatoiresNeFontPasTomberLeChef)
{
    // A fixed seed, so every run sends the same bytes.
    std::mt19937 alea (7);
    std::vector<std::unique_ptr<essais::PriseBrute>> hostiles;

    // 24 clients cycle through four kinds of input, six of each.
    for (int i = 0; i < 24; ++i)
    {
        auto c = client();
        ASSERT_NE (c, nullptr);
        std::vector<std::uint8_t> octets;

        switch (i % 4)
        {
            // Only a header announcing a huge length, never followed by its payload.
            case 0: octets = essais::enTete (magieTrame, 0x7FFFFFFFu); break;          // hostile length
            case 1: octets = bonjour ("tronque"); octets.resize (octets.size() / 2); break;
            // Ten valid headers, each followed by 0 to 199 random payload bytes.
            case 2:
                for (int k = 0; k < 10; ++k)
                {
                    const auto n = alea() % 200;
                    auto e = essais::enTete (magieTrame, (std::uint32_t) n);
                    octets.insert (octets.end(), e.begin(), e.end());

                    for (std::uint32_t j = 0; j < n; ++j)
                        octets.push_back ((std::uint8_t) alea());
                }
                break;
            // Up to 1999 random bytes with no framing at all.
            default:
                octets.resize (alea() % 2000);

                for (auto& o : octets)
                    o = (std::uint8_t) alea();
                break;
        }

        ASSERT_TRUE (c->ecrire (octets));
        hostiles.push_back (std::move (c));
    }

    pomperPendant (50);

    for (auto& c : hostiles)
        c->fermer();

    // After every hostile client closes, neither a connection nor a record remains.
    ASSERT_TRUE (pomper ([&] { return chef->nombreClients() == 0; }));
    EXPECT_TRUE (chef->lireMembres().empty());

    // And a real member still joins.
    auto membre = std::make_unique<Membre> ("Velmora", "plugin", "1.0.0");
    // Short delays let the member find the leader quickly instead of waiting for the protocol's
    // own passes.
    membre->reglerDelaisPourEssais (essais::delaisCourts());
    membre->startThread();
    ASSERT_TRUE (pomper ([&] { return ficheDe (membre->id) != nullptr; }));
    EXPECT_GT (ficheDe (membre->id)->numero, 0);
}
