// The member over real loopback TCP: against the real leader, and against raw
// peers that send what a broken or hostile leader would.

#include "essais_reseau.h"

#include "../commun/delai_envoi_long.h"
#include "../commun/fils_tues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <regex>
#include <thread>

#include <sys/ioctl.h>
#include <sys/socket.h>

using namespace dovrane::reseau;
using essais::pomper;
using essais::pomperPendant;

// The replacements below pair malloc with free on purpose; GCC cannot see that
// every operator new of this program now comes from malloc.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The largest single allocation of the process since the last reset: a peer's
// announced length must never become an allocation.
static std::atomic<std::size_t> plusGrandeAllocation { 0 };

void* operator new (std::size_t n)
{
    auto precedente = plusGrandeAllocation.load (std::memory_order_relaxed);

    while (n > precedente && ! plusGrandeAllocation.compare_exchange_weak (precedente, n, std::memory_order_relaxed)) {}

    if (void* p = std::malloc (n == 0 ? 1 : n))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t n) { return ::operator new (n); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
class MembreReseau : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    const int base = essais::baseEssais();

    void SetUp() override
    {
        ASSERT_GT (base, 1024);
        ASSERT_EQ (portDeBase(), base);
    }

    static std::unique_ptr<Membre> nouveauMembre()
    {
        auto m = std::make_unique<Membre> ("Velmora", "plugin", "1.0.0");
        m->reglerDelaisPourEssais (essais::delaisCourts());
        return m;
    }
};

const FicheMembre* premiereFiche (const Chef& chef)
{
    return chef.lireMembres().empty() ? nullptr : &chef.lireMembres().begin()->second;
}
} // namespace

TEST_F (MembreReseau, LeMembreSeLieAuPlusBasDesPortsQuiEcoutent)
{
    const std::vector<std::vector<int>> cas = { { 0 }, { 5 }, { 3 }, { 1, 4 }, { 2, 3, 5 } };

    for (const auto& decalages : cas)
    {
        SCOPED_TRACE (::testing::PrintToString (decalages));
        std::vector<std::unique_ptr<Chef>> chefs;

        for (int d : decalages)
        {
            chefs.push_back (std::make_unique<Chef>());
            ASSERT_TRUE (chefs.back()->ecouter (base + d));
        }

        auto membre = nouveauMembre();
        membre->startThread();

        ASSERT_TRUE (pomper ([&] { return premiereFiche (*chefs.front()) != nullptr; }));
        EXPECT_EQ (premiereFiche (*chefs.front())->id, membre->id);
        EXPECT_TRUE (membre->connecte.load());

        pomperPendant (100);

        for (std::size_t i = 1; i < chefs.size(); ++i)
            EXPECT_TRUE (chefs[i]->lireMembres().empty());
    }
}

TEST_F (MembreReseau, BonjourPuisParametresSeulementQuandLaListeChange)
{
    std::mutex verrouListe;
    int valeur = 1;
    auto membre = nouveauMembre();
    membre->logiciel = juce::String::fromUTF8 ("H\xc3\xb4te d'essai");
    membre->lireParametres = [&]
    {
        std::lock_guard<std::mutex> l (verrouListe);
        return juce::var (juce::Array<juce::var> { objetJson ({ { "id", "drive" }, { "valeur", valeur } }) });
    };

    // Given while unlinked: stored, nothing sent, part of the hello.
    membre->envoyerPiste (juce::String::fromUTF8 ("Voix lead \xe2\x99\xaa"));
    membre->envoyer (objetJson ({ { "type", "mesures" } }));

    essais::ServeurBrut serveur (base);
    ASSERT_TRUE (serveur.ok);
    membre->startThread();
    auto lien = serveur.accepter();
    ASSERT_NE (lien, nullptr);

    // On the wire: raw UTF-8 inside valid JSON, no \u escapes.
    std::string texte;
    ASSERT_TRUE (lien->lireTrame (texte));
    EXPECT_NE (texte.find ("\"logiciel\": \"H\xc3\xb4te d'essai\""), std::string::npos) << texte;
    EXPECT_NE (texte.find ("\"piste\": \"Voix lead \xe2\x99\xaa\""), std::string::npos) << texte;
    EXPECT_EQ (texte.find ("\\u"), std::string::npos) << texte;

    const auto bonjour = juce::JSON::parse (juce::String::fromUTF8 (texte.data(), (int) texte.size()));
    ASSERT_TRUE (bonjour.isObject());

    juce::StringArray cles;

    for (const auto& p : bonjour.getDynamicObject()->getProperties())
        cles.add (p.name.toString());

    EXPECT_EQ (cles, (juce::StringArray { "type", "id", "plugin", "role", "version", "piste", "logiciel", "parametres" }));
    EXPECT_EQ (bonjour["type"].toString(), "bonjour");
    EXPECT_TRUE (std::regex_match (bonjour["id"].toString().toStdString(), std::regex ("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}")))
        << bonjour["id"].toString();
    EXPECT_EQ (bonjour["id"].toString(), membre->id);
    EXPECT_EQ (bonjour["plugin"].toString(), "Velmora");
    EXPECT_EQ (bonjour["role"].toString(), "plugin");
    EXPECT_EQ (bonjour["version"].toString(), "1.0.0");
    EXPECT_EQ (bonjour["piste"].toString(), juce::String::fromUTF8 ("Voix lead \xe2\x99\xaa"));
    EXPECT_EQ (bonjour["logiciel"].toString(), membre->logiciel);
    ASSERT_EQ (bonjour["parametres"].size(), 1);
    EXPECT_EQ ((int) bonjour["parametres"][0]["valeur"], 1);

    // Several checks go by (every 20 ms here) with an unchanged list: silence.
    std::string rien;
    EXPECT_FALSE (lien->lireTrame (rien, 200)) << rien;

    {
        std::lock_guard<std::mutex> l (verrouListe);
        valeur = 2;
    }

    const auto parametres = lien->lireMessage();
    EXPECT_EQ (parametres["type"].toString(), "parametres");
    ASSERT_EQ (parametres["parametres"].size(), 1);
    EXPECT_EQ ((int) parametres["parametres"][0]["valeur"], 2);
    EXPECT_FALSE (lien->lireTrame (rien, 200)) << rien;
}

TEST_F (MembreReseau, PisteUneFoisParChangementDeNom)
{
    Chef chef;
    int pistes = 0;
    juce::StringArray noms;
    chef.surChangement = [&]
    {
        if (auto* f = premiereFiche (chef); f != nullptr && (noms.isEmpty() || noms[noms.size() - 1] != f->piste))
            noms.add (f->piste);

        ++pistes;
    };
    ASSERT_TRUE (chef.ecouter (base));

    auto membre = nouveauMembre();
    membre->startThread();
    ASSERT_TRUE (pomper ([&] { return pistes == 1; }));   // the hello

    // The member thread sends the name current when it gets to it: wait for
    // each name, so that every change is seen on its own.
    for (const char* nom : { "A", "A", "B", "B", "A" })
    {
        membre->envoyerPiste (nom);
        ASSERT_TRUE (pomper ([&] { return premiereFiche (chef)->piste == nom; }));
    }

    membre->envoyer (objetJson ({ { "type", "mesures" }, { "entree", -6.0 } }));
    ASSERT_TRUE (pomper ([&] { return premiereFiche (chef)->dernierMessage.isObject(); }));
    pomperPendant (50);

    // Hello + three names + the measurement.
    EXPECT_EQ (pistes, 5);
    EXPECT_EQ (noms, (juce::StringArray { "", "A", "B", "A" }));
    EXPECT_EQ (premiereFiche (chef)->piste, "A");
    EXPECT_EQ ((double) premiereFiche (chef)->dernierMessage["entree"], -6.0);
}

TEST_F (MembreReseau, LeBonjourPasseEnPremierEtLeChefGardeLeDernierNom)
{
    // A rename and a measurement that race the link's set-up, 0 to 200 µs after
    // the link flag rises, on hundreds of fresh links: the hello must be the
    // first frame of each, and the leader must end with the newest name, never
    // the older one that the hello carried.
    Chef chef;
    ASSERT_TRUE (chef.ecouter (base + 1));
    std::mt19937 alea (2024);
    std::uniform_int_distribution<int> retardNs (0, 200000);

    bool vuPremier = false, bonjourPremier = false;
    juce::String idAttendu;
    chef.surChangement = [&]
    {
        if (auto* f = premiereFiche (chef); f != nullptr && ! vuPremier)
        {
            vuPremier = true;
            bonjourPremier = f->id == idAttendu && f->dernierMessage.isVoid();
        }
    };

    const int essais = 300;
    int premiersFaux = 0, nomsPerdus = 0;
    essais::ProcesseurEssai processeur;

    for (int essai = 0; essai < essais; ++essai)
    {
        auto membre = nouveauMembre();
        membre->envoyerPiste ("Avant " + juce::String (essai));
        idAttendu = membre->id;
        vuPremier = false;
        // The real parameter list: the hello takes as long to build as a plug-in's.
        membre->brancher (processeur.arbre);

        const auto limite = juce::Time::getMillisecondCounterHiRes() + 5000;

        while (! membre->connecte.load() && juce::Time::getMillisecondCounterHiRes() < limite)
            std::this_thread::yield();

        ASSERT_TRUE (membre->connecte.load());
        const auto attente = std::chrono::steady_clock::now() + std::chrono::nanoseconds (retardNs (alea));

        while (std::chrono::steady_clock::now() < attente) {}

        const auto nom = "Basse " + juce::String (essai);
        membre->envoyer (objetJson ({ { "type", "mesures" }, { "entree", -6.0 } }));
        membre->envoyerPiste (nom);

        // Once the hello is in, the newest name follows within moments.
        ASSERT_TRUE (pomper ([&] { auto* f = premiereFiche (chef); return f != nullptr && f->id == idAttendu; }));
        pomper ([&] { auto* f = premiereFiche (chef); return f->piste == nom; }, 2000);
        nomsPerdus += premiereFiche (chef)->piste == nom ? 0 : 1;
        premiersFaux += bonjourPremier ? 0 : 1;

        membre.reset();
        ASSERT_TRUE (pomper ([&] { return chef.lireMembres().empty(); }));
    }

    RecordProperty ("premiersFaux", premiersFaux);
    RecordProperty ("nomsPerdus", nomsPerdus);
    EXPECT_EQ (premiersFaux, 0) << "of " << essais << " links";
    EXPECT_EQ (nomsPerdus, 0) << "of " << essais << " links";
}

TEST_F (MembreReseau, ReconnexionAvecLeMemeIdApresFermetureDuChef)
{
    auto membre = nouveauMembre();
    juce::String premierId;

    for (int tour = 0; tour < 2; ++tour)
    {
        SCOPED_TRACE (tour);
        auto chef = std::make_unique<Chef>();
        ASSERT_TRUE (chef->ecouter (base + 2));

        if (tour == 0)
            membre->startThread();

        ASSERT_TRUE (pomper ([&] { return premiereFiche (*chef) != nullptr; }));
        EXPECT_TRUE (membre->connecte.load());

        if (tour == 0)
            premierId = premiereFiche (*chef)->id;
        else
            EXPECT_EQ (premiereFiche (*chef)->id, premierId);

        chef.reset();
        EXPECT_TRUE (pomper ([&] { return ! membre->connecte.load(); }, 1000));
    }

    EXPECT_EQ (premierId, membre->id);
}

TEST_F (MembreReseau, ReconnexionApresUneTrameRompue)
{
    // Each of these leaves the stream unusable: the member must drop the
    // connection (never stay "linked" over a silent stream) and search again.
    struct Cas { const char* nom; std::vector<std::uint8_t> octets; bool fermer; };
    auto regler = essais::trameDe (objetJson ({ { "type", "regler" }, { "parametre", "drive" }, { "valeur", 0.5 } }));
    auto coupe = regler;
    coupe.resize (regler.size() - 3);

    std::vector<Cas> cas = {
        { "magie fausse", essais::enTete (0x444F5653u, 4), false },
        { "longueur 0x7FFFFFFF", essais::enTete (magieTrame, 0x7FFFFFFFu), false },
        { "longueur juste au-dessus du plafond", essais::enTete (magieTrame, plafondCharge + 1), false },
        { "en-tete court puis fermeture", { 0x52, 0x56, 0x4F }, true },
        { "charge coupee par une fermeture", coupe, true },
    };
    // Frames after a break are never applied.
    for (auto& c : cas)
        if (! c.fermer)
            c.octets.insert (c.octets.end(), regler.begin(), regler.end());

    auto membre = nouveauMembre();
    int reglages = 0;
    membre->reglerNormalise = [&] (const juce::String&, float) { ++reglages; };

    essais::ServeurBrut serveur (base);
    ASSERT_TRUE (serveur.ok);
    membre->startThread();

    auto lien = serveur.accepter();
    ASSERT_NE (lien, nullptr);
    ASSERT_EQ (lien->lireMessage()["id"].toString(), membre->id);

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        plusGrandeAllocation = 0;
        ASSERT_TRUE (lien->ecrire (c.octets));

        // The member closing its end proves it dropped the stream; its flag may
        // already be up again on the next connection, so it is not polled here.
        if (c.fermer)
            lien->fermer();
        else
            EXPECT_TRUE (lien->fermeeParLePair());

        EXPECT_LT (plusGrandeAllocation.load(), (std::size_t) plafondCharge);

        lien = serveur.accepter();
        ASSERT_NE (lien, nullptr);
        EXPECT_EQ (lien->lireMessage()["id"].toString(), membre->id);
        EXPECT_TRUE (membre->connecte.load());
    }

    pomperPendant (20);
    EXPECT_EQ (reglages, 0);
}

TEST_F (MembreReseau, TramesVidesDecoupeesOuGroupees)
{
    auto membre = nouveauMembre();
    std::vector<std::pair<juce::String, float>> recus;
    juce::StringArray autres;
    membre->reglerNormalise = [&] (const juce::String& p, float v) { recus.emplace_back (p, v); };
    membre->surAutreMessage = [&] (const juce::var& m) { autres.add (m.isVoid() ? "(vide)" : typeMessage (m)); };

    essais::ServeurBrut serveur (base + 1);
    ASSERT_TRUE (serveur.ok);
    membre->startThread();
    auto lien = serveur.accepter();
    ASSERT_NE (lien, nullptr);
    ASSERT_TRUE (lien->lireMessage().isObject());

    auto regler = [] (const char* p, double v)
    { return essais::trameDe (objetJson ({ { "type", "regler" }, { "parametre", p }, { "valeur", v } })); };
    auto coller = [] (std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) { a.insert (a.end(), b.begin(), b.end()); return a; };

    // A zero-length frame and a negative length are skipped; what follows applies.
    ASSERT_TRUE (lien->ecrire (coller (essais::enTete (magieTrame, 0), regler ("a", 0.25))));
    ASSERT_TRUE (lien->ecrire (coller (essais::enTete (magieTrame, 0xFFFFFFFFu), regler ("b", 0.5))));

    // One frame byte by byte.
    for (auto octet : regler ("c", 0.75))
    {
        ASSERT_TRUE (lien->ecrire ({ octet }));
        pomperPendant (1);
    }

    // Several frames in one write, with the messages the member does not apply.
    auto groupe = coller (regler ("d", 1.0), essais::trameDe (objetJson ({ { "type", "bienvenue" } })));
    groupe = coller (groupe, essais::trameDe (objetJson ({ { "type", "Regler" }, { "parametre", "x" }, { "valeur", 1 } })));
    const std::string texte = "pas du JSON";
    groupe = coller (groupe, encoderTrame (texte.data(), texte.size()));
    groupe = coller (groupe, regler ("e", 0.0));
    ASSERT_TRUE (lien->ecrire (groupe));

    ASSERT_TRUE (pomper ([&] { return recus.size() == 5; }));
    const std::vector<std::pair<juce::String, float>> attendus = { { "a", 0.25f }, { "b", 0.5f }, { "c", 0.75f }, { "d", 1.0f }, { "e", 0.0f } };
    EXPECT_EQ (recus, attendus);
    EXPECT_EQ (autres, (juce::StringArray { "Regler", "(vide)" }));
    EXPECT_TRUE (membre->connecte.load());
}

TEST_F (MembreReseau, UnChefQuiInondePendantQueLeFilDesMessagesEstOccupeNeRemplitPasLaMemoire)
{
    // The message thread is busy (this test does not pump it) while a leader
    // sends as fast as it can: the member must stop reading once its queue of
    // undelivered messages is full, instead of queueing what the loopback
    // carries (hundreds of megabytes a second).
    auto membre = nouveauMembre();
    int recus = 0;
    std::vector<std::pair<juce::String, float>> reglages;
    membre->surAutreMessage = [&] (const juce::var& m) { recus += typeMessage (m) == "x" ? 1 : 0; };
    membre->reglerNormalise = [&] (const juce::String& p, float v) { reglages.emplace_back (p, v); };

    essais::ServeurBrut serveur (base + 2);
    ASSERT_TRUE (serveur.ok);
    membre->startThread();
    auto lien = serveur.accepter();
    ASSERT_NE (lien, nullptr);
    ASSERT_TRUE (lien->lireMessage().isObject());

    const std::string charge = "{\"type\": \"x\", \"p\": \"" + std::string (plafondCharge - 64, 'a') + "\"}";
    const auto trame = encoderTrame (charge.data(), charge.size());
    const std::size_t limite = 64u << 20;
    std::size_t envoye = 0;
    auto derniereAvance = juce::Time::getMillisecondCounterHiRes();

    // Until the member stops taking bytes for 200 ms, or far more than it may hold.
    while (envoye < limite && juce::Time::getMillisecondCounterHiRes() - derniereAvance < 200)
    {
        const auto pos = envoye % trame.size();

        if (lien->socket().waitUntilReady (false, 10) <= 0)
            continue;

        const auto n = lien->socket().write (trame.data() + pos, (int) (trame.size() - pos));

        if (n > 0)
        {
            envoye += (std::size_t) n;
            derniereAvance = juce::Time::getMillisecondCounterHiRes();
        }
    }

    RecordProperty ("envoyeMo", (int) (envoye >> 20));
    EXPECT_LT (envoye, (std::size_t) 32 << 20);

    // Once the message thread runs again everything arrives, in order, and the link still serves.
    const auto pos = envoye % trame.size();
    std::vector<std::uint8_t> reste (trame.begin() + (std::ptrdiff_t) pos, trame.end());

    if (pos == 0)
        reste.clear();

    const auto regler = essais::trameDe (objetJson ({ { "type", "regler" }, { "parametre", "drive" }, { "valeur", 0.5 } }));
    reste.insert (reste.end(), regler.begin(), regler.end());
    std::size_t ecrit = 0;

    ASSERT_TRUE (pomper ([&]
    {
        if (ecrit < reste.size() && lien->socket().waitUntilReady (false, 0) > 0)
            if (const auto n = lien->socket().write (reste.data() + ecrit, (int) (reste.size() - ecrit)); n > 0)
                ecrit += (std::size_t) n;

        return ! reglages.empty();
    }, 10000));

    EXPECT_EQ (recus, (int) ((envoye + trame.size() - 1) / trame.size()));
    EXPECT_EQ (reglages.front().first, "drive");
    EXPECT_TRUE (membre->connecte.load());
}

TEST_F (MembreReseau, DesOctetsAleatoiresNeFontPasTomberLeMembre)
{
    auto membre = nouveauMembre();
    int reglages = 0;
    membre->reglerNormalise = [&] (const juce::String&, float) { ++reglages; };
    membre->reglerBrut = [&] (const juce::String&, float) { ++reglages; };

    essais::ServeurBrut serveur (base + 4);
    ASSERT_TRUE (serveur.ok);
    membre->startThread();
    std::mt19937 alea (99);

    for (int tour = 0; tour < 12; ++tour)
    {
        SCOPED_TRACE (tour);
        auto lien = serveur.accepter();
        ASSERT_NE (lien, nullptr);
        ASSERT_EQ (lien->lireMessage()["id"].toString(), membre->id);

        // Valid headers around random payloads and random bytes outright.
        std::vector<std::uint8_t> octets;

        for (int k = 0; k < 20; ++k)
        {
            const auto n = alea() % 300;

            if (tour % 2 == 0)
            {
                auto e = essais::enTete (magieTrame, (std::uint32_t) n);
                octets.insert (octets.end(), e.begin(), e.end());
            }

            for (std::uint32_t i = 0; i < n; ++i)
                octets.push_back ((std::uint8_t) alea());
        }

        ASSERT_TRUE (lien->ecrire (octets));

        // Either the stream breaks and the member drops it, or it survives;
        // in both cases closing our end must bring the member back (next turn).
        pomperPendant (10);
        lien->fermer();
    }

    auto dernier = serveur.accepter();
    ASSERT_NE (dernier, nullptr);
    EXPECT_EQ (dernier->lireMessage()["id"].toString(), membre->id);
}

TEST_F (MembreReseau, UnChefQuiNeLitPlusNeBloquePasLesEnvois)
{
    // The leader accepts and never reads. envoyer only hands the message to the
    // member thread, so the caller never waits however full the socket is; the
    // member thread's send gives up within its bound and drops the link, and the
    // member still stops at once.
    const auto gros = objetJson ({ { "type", "mesures" }, { "remplissage", juce::String::repeatedString ("x", 600000) } });

    {
        // With a minute's bound the member thread stays inside its send, so a
        // caller that waited on the socket would wait tens of seconds, and a
        // destruction that did not cut the send short would run out the stop
        // limit. 48 MB overflow whatever this system's socket buffers hold.
        SCOPED_TRACE ("send bound of a minute");
        essais::DelaiEnvoiLong delaiLong;
        essais::ServeurBrut serveur (base);
        ASSERT_TRUE (serveur.ok);
        auto membre = nouveauMembre();
        membre->startThread();
        auto lien = serveur.accepter();
        ASSERT_NE (lien, nullptr);
        ASSERT_TRUE (pomper ([&] { return membre->connecte.load(); }));

        double plusLongEnvoiMs = 0.0;

        for (int i = 0; i < 80; ++i)
        {
            const auto debut = juce::Time::getMillisecondCounterHiRes();
            membre->envoyer (gros);
            plusLongEnvoiMs = std::max (plusLongEnvoiMs, juce::Time::getMillisecondCounterHiRes() - debut);
            juce::Thread::sleep (5);
        }

        RecordProperty ("plusLongEnvoiMs", (int) plusLongEnvoiMs);
        // Encoding 600 kB of JSON, never a wait on the socket.
        EXPECT_LT (plusLongEnvoiMs, essais::DelaiEnvoiLong::attenteSurLaPriseMs);
        EXPECT_TRUE (membre->connecte.load()) << "the send gave up before its bound";

        essais::ErreursCapturees erreurs;
        const auto debut = juce::Time::getMillisecondCounterHiRes();
        membre.reset();
        const auto arretMs = juce::Time::getMillisecondCounterHiRes() - debut;
        RecordProperty ("arretMs", (int) arretMs);
        // Neither a thread's stop limit run out nor a wait for the send.
        EXPECT_FALSE (essais::filTue (erreurs.terminer())) << "the member thread was killed at the end of its stop limit";
        EXPECT_LT (arretMs, essais::DelaiEnvoiLong::attenteSurLaPriseMs);
    }

    {
        // With the usual bound, the send does give up and the link drops. The
        // bound is only ever checked from below here: a busy machine makes it
        // longer, never shorter.
        SCOPED_TRACE ("usual send bound");
        ASSERT_EQ (Liaison::delaiEnvoiMs(), Liaison::delaiEnvoiParDefautMs);
        auto serveur = std::make_unique<essais::ServeurBrut> (base);
        ASSERT_TRUE (serveur->ok);
        auto membre = nouveauMembre();
        membre->startThread();
        auto lien = serveur->accepter();
        ASSERT_NE (lien, nullptr);
        ASSERT_TRUE (pomper ([&] { return membre->connecte.load(); }));

        // No listener any more: once dropped, the member cannot link again.
        serveur.reset();

        std::atomic<int> envois { 0 };
        std::atomic<bool> fini { false };
        const auto debutEnvois = juce::Time::getMillisecondCounterHiRes();

        std::thread envoyeur ([&]
        {
            while (membre->connecte.load() && juce::Time::getMillisecondCounterHiRes() - debutEnvois < 20000)
            {
                membre->envoyer (gros);
                ++envois;
                juce::Thread::sleep (5);
            }

            fini = true;
        });

        const bool delie = pomper ([&] { return fini.load(); }, 30000);
        envoyeur.join();
        const auto delieApresMs = juce::Time::getMillisecondCounterHiRes() - debutEnvois;
        RecordProperty ("delieApresMs", (int) delieApresMs);
        EXPECT_TRUE (delie);
        EXPECT_FALSE (membre->connecte.load());
        EXPECT_GT (envois.load(), 1);
        // The buffers fill within a few frames, then one send waits out its bound.
        EXPECT_GE (delieApresMs, Liaison::delaiEnvoiMs() * 0.9);

        essais::ErreursCapturees erreurs;
        membre.reset();
        EXPECT_FALSE (essais::filTue (erreurs.terminer())) << "the member thread was killed at the end of its stop limit";
    }
}

TEST_F (MembreReseau, UnPairReinitialiseFaitPerdreLeLienSansTuerLeProcessus)
{
    // Writing to a connection the peer has reset raises SIGPIPE on Linux,
    // which ends the host unless the send asks for no signal.
    essais::ServeurBrut serveur (base);
    ASSERT_TRUE (serveur.ok);
    auto membre = nouveauMembre();
    membre->startThread();
    auto lien = serveur.accepter();
    ASSERT_NE (lien, nullptr);
    ASSERT_TRUE (lien->lireMessage().isObject());
    ASSERT_TRUE (membre->connecte.load());

    ::linger reinitialiser { 1, 0 };
    ASSERT_EQ (::setsockopt (lien->socket().getRawSocketHandle(), SOL_SOCKET, SO_LINGER, &reinitialiser, sizeof (reinitialiser)), 0);
    lien->fermer();

    // Without pumping, the loss notice has not run: the member still sends.
    juce::Thread::sleep (50);
    EXPECT_TRUE (membre->connecte.load());

    for (int i = 0; i < 5; ++i)
        membre->envoyer (objetJson ({ { "type", "mesures" }, { "entree", -1.0 } }));

    auto suivant = serveur.accepter();
    ASSERT_NE (suivant, nullptr);
    EXPECT_EQ (suivant->lireMessage()["id"].toString(), membre->id);
}

TEST_F (MembreReseau, LieAUnChefBloqueLeMembreSArreteDansSonDelai)
{
    // The member's own thread sends a large, ever-changing list to a leader
    // that never reads: it ends up inside a send when it is asked to stop.
    // Stopping cuts the send short, so the thread ends well within the 3000 ms
    // stop bound instead of being abandoned. The send's own bound made a
    // minute, a stop that waited for it runs out the stop limit.
    essais::DelaiEnvoiLong delaiLong;
    essais::ServeurBrut serveur (base);
    ASSERT_TRUE (serveur.ok);
    std::atomic<int> tour { 0 };
    auto membre = nouveauMembre();
    membre->lireParametres = [&]
    {
        return juce::var (juce::Array<juce::var> { juce::String::repeatedString ("p", 300000) + juce::String (++tour) });
    };
    membre->startThread();
    auto lien = serveur.accepter();
    ASSERT_NE (lien, nullptr);
    // A 300 kB hello overflows the socket buffers: once its first bytes have
    // arrived, the member thread is inside a send that lasts a minute.
    int enFile = 0;
    ASSERT_TRUE (pomper ([&]
    {
        return tour.load() >= 1
            && ::ioctl (lien->socket().getRawSocketHandle(), FIONREAD, &enFile) == 0 && enFile > 0;
    }, 30000)) << "hello calls: " << tour.load() << ", bytes waiting at the leader: " << enFile;
    pomperPendant (100);

    essais::ErreursCapturees erreurs;
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    membre.reset();
    const auto arretMs = juce::Time::getMillisecondCounterHiRes() - debut;
    RecordProperty ("arretMs", (int) arretMs);
    // Stopping cuts the send short: the thread never runs out its stop limit,
    // and nothing waits for the send.
    EXPECT_FALSE (essais::filTue (erreurs.terminer())) << "the member thread was killed at the end of its stop limit";
    EXPECT_LT (arretMs, essais::DelaiEnvoiLong::attenteSurLaPriseMs);
}

TEST_F (MembreReseau, SansChefLeMembreSArreteDansSonDelai)
{
    // The waits between passes (the protocol's are 2000 ms): destruction wakes
    // them. Made a minute long, a wait that destruction did not cut short runs
    // past the 3000 ms stop limit, and JUCE kills the thread and says so.
    auto membre = std::make_unique<Membre> ("Velmora", "plugin", "1.0.0");
    membre->reglerDelaisPourEssais ({ 60000, 60000, 60000 });
    membre->startThread();
    pomperPendant (300);
    EXPECT_FALSE (membre->connecte.load());
    EXPECT_TRUE (membre->isThreadRunning());

    essais::ErreursCapturees erreurs;
    membre.reset();
    EXPECT_FALSE (essais::filTue (erreurs.terminer())) << "the member thread was killed at the end of its stop limit";
}

TEST_F (MembreReseau, UneTentativeSansReponseNeRetientPasLArret)
{
    // A leader that has hung: its queue is full, the member's attempt on the
    // base port gets no answer. With an attempt of a minute, only the stop
    // request, seen within a slice of the attempt, can end the thread within
    // its stop bound.
    essais::EcouteSaturee saturee (base);
    ASSERT_TRUE (saturee.ok) << saturee.pourquoi;
    auto membre = std::make_unique<Membre> ("Velmora", "plugin", "1.0.0");
    membre->reglerDelaisPourEssais ({ 20, 30, 60000 });
    membre->startThread();

    ASSERT_TRUE (pomper ([&] { return essais::tentativeVers (base); }))
        << "no attempt under way towards " << base << "; sockets towards it: "
        << ::testing::PrintToString (essais::prisesVers (base));

    membre->signalThreadShouldExit();
    EXPECT_TRUE (membre->waitForThreadToExit (2000)) << "the member thread still waits for its attempt";
    EXPECT_FALSE (membre->connecte.load());
    membre.reset();
}
