// The module on the plug-in network, with the project's own leader on the
// test ports of this process (loopback only).
#include "module.h"

#include "../commun/composant_vst3.h"
#include "../commun/delai_envoi_long.h"
#include "../commun/fils_tues.h"

#include <chef.h>
#include <messages.h>
#include <velmora_processor.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
using dovrane::reseau::Chef;
using dovrane::reseau::FicheMembre;

int portEssai()
{
    return std::atoi (std::getenv ("DOVRANE_PORT_ESSAI"));
}

// A leader on the first free port of the six.
bool ecouter (Chef& chef)
{
    for (int p = portEssai(); p < portEssai() + 6; ++p)
        if (chef.ecouter (p))
            return true;
    return false;
}

using hote::attendre;

const FicheMembre* ficheVelmora (Chef& chef, int rang = 0)
{
    for (const auto& [client, fiche] : chef.lireMembres())
        if (fiche.plugin == "Velmora" && rang-- == 0)
            return &fiche;
    return nullptr;
}

struct Mesure
{
    double ms;
    double entree;
    juce::var message;
};

// Plays 10 ms blocks of a sine in real time, pumping the message loop, and
// keeps every "mesures" the leader receives from the member with that number.
void jouer (std::vector<juce::AudioPluginInstance*> instances, std::vector<bool> contourne, std::vector<float> niveaux,
            int dureeMs, Chef& chef, std::map<int, std::vector<Mesure>>& recues)
{
    chef.surChangement = [&]
    {
        for (const auto& [client, fiche] : chef.lireMembres())
            if (dovrane::reseau::typeMessage (fiche.dernierMessage) == "mesures")
            {
                auto& liste = recues[fiche.numero];
                const double t = (double) fiche.dernierContact;
                if (liste.empty() || liste.back().ms != t)
                    liste.push_back ({ t, (double) fiche.dernierMessage["entree"], fiche.dernierMessage });
            }
    };

    juce::AudioBuffer<float> bloc (2, 480);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const auto debut = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - debut < (juce::uint32) dureeMs)
    {
        for (size_t k = 0; k < instances.size(); ++k)
        {
            // 1 kHz at 48 kHz: every 48th sample is a crest, so the peak is exact.
            for (int i = 0; i < 480; ++i)
                for (int c = 0; c < 2; ++c)
                    bloc.setSample (c, i, niveaux[k] * (float) std::sin (phase + 2.0 * juce::MathConstants<double>::pi * i / 48.0));
            if (contourne[k])
                instances[k]->processBlockBypassed (bloc, midi);
            else
                instances[k]->processBlock (bloc, midi);
        }
        phase += 2.0 * juce::MathConstants<double>::pi * 10.0;
        hote::pomper (10);
    }
    chef.surChangement = nullptr;
}

// A leader that accepts and then reads nothing (octetsParPas 0) or a few bytes
// at a time, so that the member's sends wait on a full socket. Plain sockets:
// the receive buffer must be made small before the listener listens.
class ChefLent
{
public:
    explicit ChefLent (int octets) : octetsParPas (octets) {}

    ~ChefLent()
    {
        fin = true;
        if (lecteur.joinable())
            lecteur.join();
        for (int fd : { lien, ecoute })
            if (fd >= 0)
                ::close (fd);
    }

    bool ecouter()
    {
        for (int p = portEssai(); p < portEssai() + 6 && ecoute < 0; ++p)
        {
            const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
            const int oui = 1, taille = 4096;
            ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof (oui));
            ::setsockopt (fd, SOL_SOCKET, SO_RCVBUF, &taille, sizeof (taille));
            sockaddr_in adresse {};
            adresse.sin_family = AF_INET;
            adresse.sin_port = htons ((uint16_t) p);
            adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            if (::bind (fd, (sockaddr*) &adresse, sizeof (adresse)) == 0 && ::listen (fd, 8) == 0)
                ecoute = fd;
            else
                ::close (fd);
        }
        return ecoute >= 0;
    }

    // Takes the live member's connection; one made by an instance that has
    // gone since is skipped.
    bool accepter (int limiteMs)
    {
        const bool ok = attendre ([&]
        {
            pollfd sonde { ecoute, POLLIN, 0 };
            if (::poll (&sonde, 1, 1) > 0)
            {
                lien = ::accept (ecoute, nullptr, nullptr);
                if (lien >= 0 && ! reduireTamponDuMembre())
                {
                    ::close (lien);
                    lien = -1;
                }
            }
            return lien >= 0;
        }, limiteMs);
        if (ok && octetsParPas > 0)
            lecteur = std::thread ([this]
            {
                std::vector<char> tampon ((size_t) octetsParPas);
                while (! fin)
                {
                    ::recv (lien, tampon.data(), tampon.size(), MSG_DONTWAIT);
                    juce::Thread::sleep (50);
                }
            });
        return ok;
    }

    /** The member's end of the link has no room left: its next send waits. */
    bool lienPlein() const
    {
        pollfd sonde { priseDuMembre, POLLOUT, 0 };
        return priseDuMembre >= 0 && ::poll (&sonde, 1, 0) == 0;
    }

private:
    // The member runs in this process: find its end of the link and give it a
    // small send buffer, so that some tens of frames fill the link instead of
    // the megabytes that the kernel would otherwise take.
    bool reduireTamponDuMembre()
    {
        sockaddr_in pair {};
        socklen_t longueur = sizeof (pair);
        if (::getpeername (lien, (sockaddr*) &pair, &longueur) != 0)
            return false;
        for (int fd = 3; fd < 4096; ++fd)
        {
            sockaddr_in local {};
            socklen_t l = sizeof (local);
            if (fd != lien && ::getsockname (fd, (sockaddr*) &local, &l) == 0 && local.sin_family == AF_INET
                && local.sin_port == pair.sin_port)
            {
                const int taille = 4096;
                priseDuMembre = fd;
                return ::setsockopt (fd, SOL_SOCKET, SO_SNDBUF, &taille, sizeof (taille)) == 0;
            }
        }
        return false;
    }

    const int octetsParPas;
    int ecoute = -1, lien = -1, priseDuMembre = -1;
    std::thread lecteur;
    std::atomic<bool> fin { false };
};
// Whether the member thread ("Reseau Dovrane", in this process) waits in
// poll(), which it only does while linked inside a send that waits for room.
bool membreDansUnEnvoi()
{
    for (const auto& tache : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (tache.getChildFile ("comm").loadFileAsString().trimEnd() != "Reseau Dovrane")
            continue;
        const auto appel = tache.getChildFile ("syscall").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
#ifdef SYS_poll
        if (appel.getIntValue() == SYS_poll)
            return true;
#endif
        return appel.getIntValue() == SYS_ppoll;
    }
    return false;
}
} // namespace

TEST (Reseau, UnChefQuiNeLitPasNeRetientNiLesRenommagesNiLaDestruction)
{
    // Renames fill the link to a leader that does not read, or reads slowly
    // (a VST3 track name holds at most 127 characters). A rename runs on the
    // plug-in's message thread, and a destruction stops the plug-in's threads
    // while the member may be in the middle of a send and the measurement
    // thread has "mesures" to pass on: none of it may wait on the socket (one
    // send alone may take a second), and no stop may run out its time limit.
    // The processor is driven in this process, on this thread, as JUCE's
    // wrapper drives it: in the headless host the module's wrapper would hand
    // each rename to a message thread of its own, out of the test's sight.
    // The send bound made a minute, a rename that waited on the socket takes
    // tens of seconds, and a destruction that waited for a send runs out a
    // thread's stop limit, which JUCE reports: neither depends on how busy
    // the machine is.
    essais::DelaiEnvoiLong delaiLong;
    struct Cas
    {
        const char* nom;
        int octetsParPas;
    };
    for (const auto& c : { Cas { "leader that stopped reading", 0 }, Cas { "leader that reads 512 bytes every 50 ms", 512 } })
    {
        SCOPED_TRACE (c.nom);
        ChefLent chef (c.octetsParPas);
        ASSERT_TRUE (chef.ecouter());
        auto instance = std::make_unique<VelmoraProcessor>();
        instance->prepareToPlay (48000.0, 480);
        ASSERT_TRUE (chef.accepter (3000));

        juce::AudioBuffer<float> bloc (2, 480);
        juce::MidiBuffer midi;
        double pireRenommageMs = 0.0;
        // At least 300 renames, and on until the link is full and the member
        // waits in a send (for ten seconds at most), so that it is still inside
        // that send when the instance goes.
        const double debutRenommages = juce::Time::getMillisecondCounterHiRes();
        bool plein = false;
        for (int i = 0; (i < 300 || ! plein) && juce::Time::getMillisecondCounterHiRes() - debutRenommages < 10000.0
                        && pireRenommageMs < essais::DelaiEnvoiLong::attenteSurLaPriseMs; ++i)
        {
            juce::AudioProcessor::TrackProperties piste;
            piste.name = juce::String::repeatedString ("Basse ", 20) + juce::String (i);
            const double debut = juce::Time::getMillisecondCounterHiRes();
            instance->updateTrackProperties (piste);
            pireRenommageMs = std::max (pireRenommageMs, juce::Time::getMillisecondCounterHiRes() - debut);

            // A sine all along: the measurement thread has something to send.
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < 480; ++j)
                    bloc.setSample (ch, j, 0.5f * (float) std::sin (0.13 * (i * 480 + j)));
            instance->processBlock (bloc, midi);
            if (i % 10 == 0)
                hote::pomper (1);
            plein = chef.lienPlein() && membreDansUnEnvoi();
        }

        // Destroyed at once: the member thread is still inside a send that
        // waits on the full link.
        essais::ErreursCapturees erreurs;
        const double debut = juce::Time::getMillisecondCounterHiRes();
        instance.reset();
        const double destructionMs = juce::Time::getMillisecondCounterHiRes() - debut;
        RecordProperty (c.octetsParPas == 0 ? "renommageArreteMs" : "renommageLentMs", (int) pireRenommageMs);
        RecordProperty (c.octetsParPas == 0 ? "destructionArreteMs" : "destructionLentMs", (int) destructionMs);
        RecordProperty (c.octetsParPas == 0 ? "pleinArrete" : "pleinLent", plein ? 1 : 0);
        // A lock and a few copies; a send would take up to a minute, and a
        // stop that waited for one would run out its limit.
        EXPECT_LT (pireRenommageMs, essais::DelaiEnvoiLong::attenteSurLaPriseMs);
        EXPECT_LT (destructionMs, essais::DelaiEnvoiLong::attenteSurLaPriseMs);
        EXPECT_FALSE (essais::filTue (erreurs.terminer())) << "a thread of the plug-in was killed at the end of its stop limit";
    }
}

TEST (Reseau, BonjourPisteEtRegler)
{
    Chef chef;
    ASSERT_TRUE (ecouter (chef));
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 480);

    ASSERT_TRUE (attendre ([&] { return ficheVelmora (chef) != nullptr; }, 3000));
    const auto fiche = *ficheVelmora (chef);
    EXPECT_EQ (fiche.role, "plugin");
    EXPECT_EQ (fiche.version, "1.0.0");
    EXPECT_EQ (fiche.id.length(), 32);
    EXPECT_TRUE (fiche.id.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (fiche.piste, "");
    ASSERT_TRUE (fiche.parametres.isArray());
    ASSERT_EQ (fiche.parametres.size(), 8);
    const char* ids[] = { "style", "drive", "ton", "caractere", "coupeBas", "mix", "sortie", "autoGain" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (fiche.parametres[i]["id"].toString(), ids[i]);
    EXPECT_EQ (fiche.parametres[1]["texte"].toString(), "25.0 %");
    EXPECT_EQ (fiche.parametres[4]["texte"].toString(), "Off Hz");

    // The same name twice: one "piste" message, nothing else (no audio, no change).
    int changements = 0;
    chef.surChangement = [&] { ++changements; };
    juce::AudioProcessor::TrackProperties piste;
    piste.name = "Basse ronde";
    instance->updateTrackProperties (piste);
    instance->updateTrackProperties (piste);
    ASSERT_TRUE (attendre ([&] { return ficheVelmora (chef)->piste == "Basse ronde"; }, 2000));
    hote::pomper (400);
    EXPECT_EQ (changements, 1);

    // A properties update without a name changes nothing.
    instance->updateTrackProperties ({});
    hote::pomper (100);
    EXPECT_EQ (changements, 1);
    EXPECT_EQ (ficheVelmora (chef)->piste, "Basse ronde");

    // "regler" by plain value moves the parameter the host sees, as one gesture.
    struct Geste : juce::AudioProcessorParameter::Listener
    {
        int debuts = 0, fins = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool debut) override { ++(debut ? debuts : fins); }
    } geste;
    auto& drive = parametreNomme (*instance, "Drive");
    drive.addListener (&geste);
    chef.surChangement = nullptr;
    ASSERT_TRUE (chef.envoyerA (fiche.numero, dovrane::reseau::objetJson (
                                                  { { "type", "regler" }, { "parametre", "drive" }, { "brut", 80.04 } })));
    EXPECT_TRUE (attendre ([&] { return drive.getText (drive.getValue(), 64) == "80.0"; }, 2000));
    EXPECT_EQ (geste.debuts, 1);
    EXPECT_EQ (geste.fins, 1);

    // Within about 250 ms the leader gets the new parameter list.
    EXPECT_TRUE (attendre ([&] { return ficheVelmora (chef)->parametres[1]["texte"].toString() == "80.0 %"; }, 1500));

    // By normalised value, out of range: clamped to the top.
    chef.envoyerA (fiche.numero, dovrane::reseau::objetJson (
                                     { { "type", "regler" }, { "parametre", "sortie" }, { "valeur", 1.7 } }));
    auto& sortie = parametreNomme (*instance, "Output");
    EXPECT_TRUE (attendre ([&] { return sortie.getText (sortie.getValue(), 64) == "+18.0"; }, 2000));
    drive.removeListener (&geste);
}

TEST (Reseau, ReglerNonFiniOuEnorme)
{
    // A leader's "regler" may carry a value that reads as NaN (the text "nan"),
    // an infinity ("inf") or a number beyond float's range: NaN changes
    // nothing, the others stand for the end of the range they point to. Every
    // parameter stays finite and in range, and the written state holds no NaN.
    Chef chef;
    ASSERT_TRUE (ecouter (chef));
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 480);
    auto* composant = essai::composantVst3 (*instance);
    ASSERT_NE (composant, nullptr);
    ASSERT_TRUE (attendre ([&] { return ficheVelmora (chef) != nullptr; }, 3000));
    const int numero = ficheVelmora (chef)->numero;

    struct Cas
    {
        const char* parametre;
        const char* cle;
        juce::var valeur;
        const char* titre;
        const char* texte; // null: unchanged
    };
    const Cas cas[] = {
        { "drive", "brut", "inf", "Drive", "100.0" },        { "drive", "brut", "-inf", "Drive", "0.0" },
        { "drive", "brut", 1.0e300, "Drive", "100.0" },      { "drive", "brut", -3.5e38, "Drive", "0.0" },
        { "drive", "brut", "nan", "Drive", nullptr },        { "drive", "valeur", "nan", "Drive", nullptr },
        { "ton", "valeur", "inf", "Tone", "+100" },          { "ton", "valeur", "-Infinity", "Tone", "-100" },
        { "coupeBas", "valeur", 1.0e300, "Low Cut", "1000" }, { "coupeBas", "brut", "-inf", "Low Cut", "Off" },
        { "mix", "valeur", "NaN", "Mix", nullptr },          { "sortie", "brut", 3.5e38, "Output", "+18.0" },
        { "style", "brut", "inf", "Style", "Bit" },          { "style", "valeur", "-inf", "Style", "Warm" },
        { "autoGain", "valeur", "-inf", "Auto Gain", "Off" }, { "autoGain", "brut", "nan", "Auto Gain", nullptr },
        { "autoGain", "brut", "inf", "Auto Gain", "On" },
    };

    // Each case is followed by a plain "regler" of the character, which the
    // member applies after it: once that shows, the case has been applied.
    auto& caractere = parametreNomme (*instance, "Character");
    int repere = 0;
    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.parametre) + " " + c.cle + " " + c.valeur.toString());
        auto& p = parametreNomme (*instance, c.titre);
        const auto texteAvant = p.getCurrentValueAsText();
        ++repere;
        ASSERT_TRUE (chef.envoyerA (numero, dovrane::reseau::objetJson ({ { "type", "regler" }, { "parametre", c.parametre },
                                                                          { c.cle, c.valeur } })));
        ASSERT_TRUE (chef.envoyerA (numero, dovrane::reseau::objetJson ({ { "type", "regler" }, { "parametre", "caractere" },
                                                                          { "brut", repere } })));
        ASSERT_TRUE (attendre ([&] { return caractere.getCurrentValueAsText() == "+" + juce::String (repere); }, 2000));

        EXPECT_EQ (p.getCurrentValueAsText(), c.texte != nullptr ? juce::String (c.texte) : texteAvant);
        for (auto* q : instance->getParameters())
            EXPECT_TRUE (q->getValue() >= 0.0f && q->getValue() <= 1.0f) << q->getName (64) << " reads " << q->getValue();
        EXPECT_TRUE (essai::etatFini (essai::lireEtatBrut (*composant)));
    }
}

TEST (Reseau, MesuresToutesLes300msPuisSilenceEtContournement)
{
    Chef chef;
    ASSERT_TRUE (ecouter (chef));
    auto a = chargerVelmora();
    auto b = chargerVelmora();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    a->prepareToPlay (48000.0, 480);
    b->prepareToPlay (48000.0, 480);
    ASSERT_TRUE (attendre ([&] { return ficheVelmora (chef, 1) != nullptr; }, 3000));
    const int numeroA = ficheVelmora (chef, 0)->numero, numeroB = ficheVelmora (chef, 1)->numero;

    // -6 dBFS sine into both.
    std::map<int, std::vector<Mesure>> recues;
    const float niveau = std::pow (10.0f, -6.0f / 20.0f);
    jouer ({ a.get(), b.get() }, { false, false }, { niveau, niveau }, 1100, chef, recues);
    for (const int numero : { numeroA, numeroB })
    {
        const auto& liste = recues[numero];
        ASSERT_GE (liste.size(), 3u);
        // The keys in order, every value a number.
        auto* objet = liste.back().message.getDynamicObject();
        ASSERT_NE (objet, nullptr);
        const char* cles[] = { "type", "entree", "sortie", "saturation", "gainAuto" };
        ASSERT_EQ (objet->getProperties().size(), 5);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (objet->getProperties().getName (k).toString(), cles[k]);
        for (int k = 1; k < 5; ++k)
            EXPECT_TRUE (objet->getProperties().getValueAt (k).isDouble()) << cles[k];
        // Drive 25 on a clean sine adds a little, well below the dry signal.
        EXPECT_LT ((double) liste.back().message["saturation"], -10.0);
        EXPECT_GT ((double) liste.back().message["saturation"], -150.0);
        EXPECT_LT ((double) liste.back().message["sortie"], 0.0);

        std::string intervalles;
        for (size_t i = 0; i < liste.size(); ++i)
        {
            EXPECT_NEAR (liste[i].entree, -6.0, 0.05);
            if (i > 0)
                intervalles += std::to_string ((int) (liste[i].ms - liste[i - 1].ms)) + " ";
        }
        // The rhythm over the run: each time is when the leader's message
        // thread read the message, which a busy machine delays now and then (a
        // late one makes one interval long and the next short, their sum
        // right), so the intervals are judged by their mean.
        const double moyenne = (liste.back().ms - liste.front().ms) / (double) (liste.size() - 1);
        EXPECT_GT (moyenne, 150.0) << "intervals (ms): " << intervalles;
        EXPECT_LT (moyenne, 500.0) << "intervals (ms): " << intervalles;
    }

    // Then silence into one and the same sine, bypassed, into the other: both stop
    // within about 1.3 s (one second without audio, plus one 300 ms pass).
    recues.clear();
    const double debut = juce::Time::getMillisecondCounter();
    jouer ({ a.get(), b.get() }, { false, true }, { 0.0f, niveau }, 1700, chef, recues);
    for (const int numero : { numeroA, numeroB })
    {
        SCOPED_TRACE (numero == numeroA ? "silence" : "bypass");
        for (const auto& m : recues[numero])
            EXPECT_LT (m.ms - debut, 1400.0);
    }
    // Bypassed audio still brings dry energy, so the member goes on for the
    // second that follows the last audible block, then stops.
    EXPECT_GE (recues[numeroB].size(), 1u);
}
