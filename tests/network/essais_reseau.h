#pragma once

// What the network tests share: the process's base port, message pumping, raw
// loopback peers that speak (or break) the frame format, and a small processor
// whose parameters have the kinds, ranges and labels of the plug-in's.

#include "chef.h"
#include "environnement.h"
#include "membre.h"
#include "messages.h"
#include "trame.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace essais
{

/** The base port of this process: the network reads DOVRANE_PORT_ESSAI once per
    process, so it is set once, before the first read, to six free ports below
    the ephemeral range, spread by the process id so that test processes run in
    parallel (ctest -j) do not meet. */
inline int baseEssais()
{
    static const int base = []
    {
        const int creneaux = 1400;   // 20000 + 1400 * 8 stays under 32768
        int creneau = (int) (::getpid() % creneaux);

        for (int essai = 0; essai < creneaux; ++essai, creneau = (creneau + 1) % creneaux)
        {
            const int candidat = 20000 + creneau * 8;
            bool libres = true;

            for (int i = 0; i < dovrane::reseau::nombrePorts && libres; ++i)
            {
                juce::StreamingSocket sonde;
                libres = sonde.createListener (candidat + i, "127.0.0.1");
            }

            if (libres)
            {
                ::setenv ("DOVRANE_PORT_ESSAI", juce::String (candidat).toRawUTF8(), 1);
                return candidat;
            }
        }

        return 0;
    }();

    return base;
}

/** Runs the message loop until the condition holds or the time is up. */
inline bool pomper (const std::function<bool()>& condition, int delaiMs = 5000)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > fin)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

inline void pomperPendant (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Short waits for members under test: reconnections in milliseconds. */
inline dovrane::reseau::Membre::Delais delaisCourts()
{
    return { 20, 30, 250 };
}

inline std::vector<std::uint8_t> trameDe (const juce::var& message)
{
    const auto bloc = dovrane::reseau::encoderMessage (message);
    return dovrane::reseau::encoderTrame (bloc.getData(), bloc.getSize());
}

inline std::vector<std::uint8_t> enTete (std::uint32_t magie, std::uint32_t longueur)
{
    std::vector<std::uint8_t> o;

    for (auto mot : { magie, longueur })
        for (int i = 0; i < 4; ++i)
            o.push_back ((std::uint8_t) (mot >> (8 * i)));

    return o;
}

/** One raw connection, read and written byte by byte, pumping the message
    loop while it waits so that the other end's callbacks keep running. */
class PriseBrute
{
public:
    explicit PriseBrute (std::unique_ptr<juce::StreamingSocket> s) : prise (std::move (s)) {}

    static std::unique_ptr<PriseBrute> connecter (int port)
    {
        auto s = std::make_unique<juce::StreamingSocket>();

        if (! s->connect ("127.0.0.1", port, 1000))
            return nullptr;

        return std::make_unique<PriseBrute> (std::move (s));
    }

    bool ecrire (const std::vector<std::uint8_t>& octets)
    {
        return octets.empty() || prise->write (octets.data(), (int) octets.size()) == (int) octets.size();
    }

    /** Exactly n bytes, or false on time-out or end of stream. */
    bool lire (std::size_t n, std::vector<std::uint8_t>& dest, int delaiMs = 5000)
    {
        dest.clear();
        const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;

        while (dest.size() < n)
        {
            if (juce::Time::getMillisecondCounterHiRes() > fin)
                return false;

            const auto pret = prise->waitUntilReady (true, 2);

            if (pret < 0)
                return false;

            if (pret == 0)
            {
                pomperPendant (1);
                continue;
            }

            std::uint8_t tampon[4096];
            const auto voulu = (int) std::min<std::size_t> (sizeof (tampon), n - dest.size());
            const auto lus = prise->read (tampon, voulu, false);

            if (lus <= 0)
                return false;

            dest.insert (dest.end(), tampon, tampon + lus);
        }

        return true;
    }

    /** The payload of the next frame as text; false on time-out, end or a bad header. */
    bool lireTrame (std::string& charge, int delaiMs = 5000)
    {
        std::vector<std::uint8_t> entete, corps;

        if (! lire (8, entete, delaiMs))
            return false;

        if (entete[0] != 0x52 || entete[1] != 0x56 || entete[2] != 0x4F || entete[3] != 0x44)
            return false;

        const auto longueur = (std::size_t) entete[4] | ((std::size_t) entete[5] << 8)
                            | ((std::size_t) entete[6] << 16) | ((std::size_t) entete[7] << 24);

        if (! lire (longueur, corps, delaiMs))
            return false;

        charge.assign (corps.begin(), corps.end());
        return true;
    }

    /** The next frame decoded; void when none came. */
    juce::var lireMessage (int delaiMs = 5000)
    {
        std::string charge;

        if (! lireTrame (charge, delaiMs))
            return {};

        return juce::JSON::parse (juce::String::fromUTF8 (charge.data(), (int) charge.size()));
    }

    /** Reads frames until one of that type arrives. */
    juce::var attendreType (const juce::String& type, int delaiMs = 5000)
    {
        const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;

        while (juce::Time::getMillisecondCounterHiRes() < fin)
        {
            const auto m = lireMessage ((int) (fin - juce::Time::getMillisecondCounterHiRes()) + 1);

            if (m.isVoid())
                return {};

            if (dovrane::reseau::typeMessage (m) == type)
                return m;
        }

        return {};
    }

    /** True when the peer closed the connection within the time. */
    bool fermeeParLePair (int delaiMs = 5000)
    {
        const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;

        while (juce::Time::getMillisecondCounterHiRes() < fin)
        {
            const auto pret = prise->waitUntilReady (true, 2);

            if (pret < 0)
                return true;

            if (pret == 0)
            {
                pomperPendant (1);
                continue;
            }

            std::uint8_t tampon[4096];

            if (prise->read (tampon, (int) sizeof (tampon), false) <= 0)
                return true;
        }

        return false;
    }

    void fermer() { prise->close(); }

    juce::StreamingSocket& socket() { return *prise; }

private:
    std::unique_ptr<juce::StreamingSocket> prise;
};

/** A listening socket on 127.0.0.1 that hands out raw connections. */
class ServeurBrut
{
public:
    explicit ServeurBrut (int port) { ok = ecoute.createListener (port, "127.0.0.1"); }

    bool ok = false;

    std::unique_ptr<PriseBrute> accepter (int delaiMs = 5000)
    {
        const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;

        while (juce::Time::getMillisecondCounterHiRes() < fin)
        {
            if (ecoute.waitUntilReady (true, 2) > 0)
                if (auto* s = ecoute.waitForNextConnection())
                    return std::make_unique<PriseBrute> (std::unique_ptr<juce::StreamingSocket> (s));

            pomperPendant (1);
        }

        return nullptr;
    }

private:
    juce::StreamingSocket ecoute;
};

/** A listener on 127.0.0.1 whose queue is full: the system drops a new
    attempt's SYN, so the attempt waits with no answer (neither accepted nor
    refused) until its time-out, as towards a leader that has hung. ok false,
    with pourquoi, where the system answers otherwise. */
class EcouteSaturee
{
public:
    explicit EcouteSaturee (int portVoulu = 0)
    {
        ecoute = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in adresse {};
        adresse.sin_family = AF_INET;
        adresse.sin_port = htons ((std::uint16_t) portVoulu);
        adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t taille = sizeof (adresse);

        if (ecoute < 0 || ::bind (ecoute, (sockaddr*) &adresse, sizeof (adresse)) != 0 || ::listen (ecoute, 0) != 0
            || ::getsockname (ecoute, (sockaddr*) &adresse, &taille) != 0)
        {
            pourquoi = "no listener on 127.0.0.1:" + std::to_string (portVoulu);
            return;
        }

        port = ntohs (adresse.sin_port);

        // A backlog of 0 still queues a connection or two: fill the queue until
        // an attempt stays unanswered.
        for (int i = 0; i < 8 && ! ok; ++i)
        {
            const int client = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect (client, (sockaddr*) &adresse, sizeof (adresse));
            pollfd sonde { client, POLLOUT, 0 };

            if (::poll (&sonde, 1, 300) == 0)
                ok = true;
            else
                remplissage.push_back (client);

            if (ok)
                ::close (client);
        }

        if (! ok)
            pourquoi = "every attempt to a full listener's queue was answered";
    }

    ~EcouteSaturee()
    {
        for (int c : remplissage)
            ::close (c);

        if (ecoute >= 0)
            ::close (ecoute);
    }

    bool ok = false;
    int port = 0;
    std::string pourquoi;

private:
    int ecoute = -1;
    std::vector<int> remplissage;
};

/** The TCP sockets of this system whose remote end is 127.0.0.1:port, as
    "state local -> remote" lines of /proc/net/tcp (state 02: an attempt under
    way). An unreadable table reads as none. */
inline std::vector<std::string> prisesVers (int port)
{
    char suffixe[8];
    std::snprintf (suffixe, sizeof (suffixe), ":%04X", port);
    std::vector<std::string> trouvees;
    std::ifstream table ("/proc/net/tcp");
    std::string ligne;

    while (std::getline (table, ligne))
    {
        std::istringstream champs (ligne);
        std::string numero, locale, distante, etat;

        if (champs >> numero >> locale >> distante >> etat && distante == "0100007F" + std::string (suffixe))
            trouvees.push_back (etat + " " + locale + " -> " + distante);
    }

    return trouvees;
}

inline bool tentativeVers (int port)
{
    for (const auto& p : prisesVers (port))
        if (p.rfind ("02 ", 0) == 0)
            return true;

    return false;
}

/** A processor with the plug-in's eight parameters: kinds, ranges, labels and
    value texts of the same shape. */
class ProcesseurEssai : public juce::AudioProcessor
{
public:
    ProcesseurEssai()
        : juce::AudioProcessor (BusesProperties().withInput ("Entree", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Sortie", juce::AudioChannelSet::stereo())),
          arbre (*this, nullptr, "VELMORA", creerParametres())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout creerParametres()
    {
        using namespace juce;
        auto une = [] (float v, int) { return String (v, 1); };
        auto signe = [] (float v, int) { const int n = (int) std::nearbyint (v); return n > 0 ? "+" + String (n) : String (n); };
        auto coupe = [] (float v, int) { return v <= 10.5f ? String ("Off") : String ((int) std::nearbyint (v)) + " Hz"; };
        auto entier = [] (float v, int) { return String ((int) std::nearbyint (v)); };

        AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<AudioParameterChoice> (ParameterID { "style", 1 }, "Style",
                                                       StringArray { "Warm", "Tube", "Tape", "Crunch", "Fuzz", "Bit" }, 0));
        l.add (std::make_unique<AudioParameterFloat> (ParameterID { "drive", 1 }, "Drive", NormalisableRange<float> (0, 100, 0.1f), 25.0f,
                                                      AudioParameterFloatAttributes().withLabel ("%").withStringFromValueFunction (une)));
        l.add (std::make_unique<AudioParameterFloat> (ParameterID { "ton", 1 }, "Tone", NormalisableRange<float> (-100, 100, 1), 0.0f,
                                                      AudioParameterFloatAttributes().withStringFromValueFunction (signe)));
        l.add (std::make_unique<AudioParameterFloat> (ParameterID { "caractere", 1 }, "Character", NormalisableRange<float> (-100, 100, 1), 0.0f,
                                                      AudioParameterFloatAttributes().withStringFromValueFunction (signe)));
        l.add (std::make_unique<AudioParameterFloat> (ParameterID { "coupeBas", 1 }, "Low Cut",
                                                      NormalisableRange<float> (10, 1000, 1, std::log (0.5f) / std::log (0.09090909f)), 10.0f,
                                                      AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (coupe)));
        l.add (std::make_unique<AudioParameterFloat> (ParameterID { "mix", 1 }, "Mix", NormalisableRange<float> (0, 100, 1), 100.0f,
                                                      AudioParameterFloatAttributes().withLabel ("%").withStringFromValueFunction (entier)));
        l.add (std::make_unique<AudioParameterFloat> (ParameterID { "sortie", 1 }, "Output", NormalisableRange<float> (-18, 18, 0.1f), 0.0f,
                                                      AudioParameterFloatAttributes().withLabel ("dB").withStringFromValueFunction (une)));
        l.add (std::make_unique<AudioParameterBool> (ParameterID { "autoGain", 1 }, "Auto Gain", true));
        return l;
    }

    const juce::String getName() const override { return "Essai"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState arbre;
};

/** Counts change gestures and value changes per parameter index, in order. */
struct CompteurGestes : juce::AudioProcessorListener
{
    std::vector<std::string> journal;   // "debut 1", "valeur 1", "fin 1"

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { journal.push_back ("valeur " + std::to_string (i)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { journal.push_back ("debut " + std::to_string (i)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { journal.push_back ("fin " + std::to_string (i)); }
};

} // namespace essais
