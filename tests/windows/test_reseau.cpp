// The Windows module on the plug-in network under Wine: its member against
// the project's leader over real loopback TCP (Winsock in the module, the
// leader in this process), on the ports the test main set in the process's
// environment with the system's call.
#include "module_windows.h"

#include <chef.h>
#include <environnement.h>
#include <membre.h>
#include <messages.h>
#include <prise.h>

#include <winsock2.h>
#include <windows.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
using dovrane::reseau::Chef;
using dovrane::reseau::FicheMembre;

// The test main's ports, read here with the system's call itself.
int portEssai()
{
    wchar_t valeur[16] {};
    ::GetEnvironmentVariableW (L"DOVRANE_PORT_ESSAI", valeur, 16);
    return juce::String (valeur).getIntValue();
}

bool ecouter (Chef& chef)
{
    for (int p = portEssai(); p < portEssai() + 6; ++p)
        if (chef.ecouter (p))
            return true;
    return false;
}

// A listener on 127.0.0.1 whose queue is full: an attempt towards it gets no
// answer, as towards a leader that has hung (Wine's sockets are the Linux
// system's, which drops the SYN). ok false where an attempt is answered anyway.
class EcouteSaturee
{
public:
    explicit EcouteSaturee (int portVoulu = 0)
    {
        juce::StreamingSocket demarrage;   // Winsock started for the calls below
        ecoute = ::socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in adresse {};
        adresse.sin_family = AF_INET;
        adresse.sin_addr.s_addr = ::htonl (INADDR_LOOPBACK);
        adresse.sin_port = ::htons ((u_short) portVoulu);
        int taille = sizeof (adresse);
        // A TIME_WAIT left on the port by an earlier test must not stop the bind.
        const BOOL oui = TRUE;
        ::setsockopt (ecoute, SOL_SOCKET, SO_REUSEADDR, (const char*) &oui, sizeof (oui));
        if (ecoute == INVALID_SOCKET || ::bind (ecoute, (sockaddr*) &adresse, sizeof (adresse)) != 0
            || ::listen (ecoute, 0) != 0 || ::getsockname (ecoute, (sockaddr*) &adresse, &taille) != 0)
            return;
        port = ::ntohs (adresse.sin_port);
        for (int i = 0; i < 8 && ! ok; ++i)
        {
            const auto client = ::socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);
            u_long nonBloquante = 1;
            ::ioctlsocket (client, FIONBIO, &nonBloquante);
            ::connect (client, (sockaddr*) &adresse, sizeof (adresse));
            fd_set ecriture, exception;
            FD_ZERO (&ecriture);
            FD_ZERO (&exception);
            FD_SET (client, &ecriture);
            FD_SET (client, &exception);
            timeval delai { 0, 300000 };
            ok = ::select (0, nullptr, &ecriture, &exception, &delai) == 0;
            if (ok)
                ::closesocket (client);
            else
                remplissage.push_back (client);
        }
    }

    ~EcouteSaturee()
    {
        for (auto c : remplissage)
            ::closesocket (c);
        if (ecoute != INVALID_SOCKET)
            ::closesocket (ecoute);
    }

    bool ok = false;
    int port = 0;

private:
    SOCKET ecoute = INVALID_SOCKET;
    std::vector<SOCKET> remplissage;
};

// An attempt under way towards 127.0.0.1:port, read from the Linux system's
// table under Wine (drive Z: is the Unix root); unreadable reads as none.
bool tentativeVers (int port)
{
    char distante[24];
    std::snprintf (distante, sizeof (distante), "0100007F:%04X", port);
    std::ifstream table ("Z:\\proc\\net\\tcp");
    std::string ligne;
    while (std::getline (table, ligne))
    {
        std::istringstream champs (ligne);
        std::string numero, locale, distanteVue, etat;
        if (champs >> numero >> locale >> distanteVue >> etat && distanteVue == distante && etat == "02")
            return true;
    }
    return false;
}

const FicheMembre* ficheVelmora (Chef& chef)
{
    for (const auto& [client, fiche] : chef.lireMembres())
        if (fiche.plugin == "Velmora")
            return &fiche;
    return nullptr;
}
} // namespace

TEST (ReseauWindows, EnvironnementLuParLAppelDuSysteme)
{
    // What a host sets in its own environment after start-up reaches the
    // system's block only; the C runtime's copy never sees it.
    ::SetEnvironmentVariableW (L"VELMORA_ESSAI_ENVIRONNEMENT", L"50123 \u00e9t\u00e9");
    EXPECT_EQ (dovrane::reseau::lireEnvironnement ("VELMORA_ESSAI_ENVIRONNEMENT"), "50123 \xc3\xa9t\xc3\xa9");
    std::wstring long_ (300, L'7');
    ::SetEnvironmentVariableW (L"VELMORA_ESSAI_ENVIRONNEMENT", long_.c_str());
    EXPECT_EQ (dovrane::reseau::lireEnvironnement ("VELMORA_ESSAI_ENVIRONNEMENT"), std::string (300, '7'));
    ::SetEnvironmentVariableW (L"VELMORA_ESSAI_ENVIRONNEMENT", nullptr);
    EXPECT_EQ (dovrane::reseau::lireEnvironnement ("VELMORA_ESSAI_ENVIRONNEMENT"), "");
    EXPECT_GT (portEssai(), 1024);
    EXPECT_EQ (dovrane::reseau::calculerPort(), portEssai());
}

TEST (ReseauWindows, BonjourPisteReglerEtMesuresToutesLes300ms)
{
    Chef chef;
    ASSERT_TRUE (ecouter (chef));
    auto instance = chargerWindows();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 480);

    // The module read the port from the environment the test main set: it finds this leader.
    ASSERT_TRUE (attendre ([&] { return ficheVelmora (chef) != nullptr; }, 5000));
    const auto numero = ficheVelmora (chef)->numero;
    EXPECT_EQ (ficheVelmora (chef)->role, "plugin");
    EXPECT_EQ (ficheVelmora (chef)->version, "1.0.0");
    ASSERT_EQ (ficheVelmora (chef)->parametres.size(), 8);

    juce::AudioProcessor::TrackProperties piste;
    piste.name = "Basse ronde";
    instance->updateTrackProperties (piste);
    EXPECT_TRUE (attendre ([&] { auto* f = ficheVelmora (chef); return f == nullptr || f->piste == "Basse ronde"; }, 2000));
    ASSERT_NE (ficheVelmora (chef), nullptr) << "the member left";
    EXPECT_EQ (ficheVelmora (chef)->piste, "Basse ronde");

    ASSERT_TRUE (chef.envoyerA (numero, dovrane::reseau::objetJson (
        { { "type", "regler" }, { "parametre", "drive" }, { "brut", 80.04 } })));
    auto& drive = *hote::parametre (*instance, "Drive");
    EXPECT_TRUE (attendre ([&] { return drive.getText (drive.getValue(), 64) == "80.0"; }, 2000));
    EXPECT_TRUE (attendre ([&] { auto* f = ficheVelmora (chef); return f == nullptr || f->parametres[1]["texte"].toString() == "80.0 %"; }, 2000));
    ASSERT_NE (ficheVelmora (chef), nullptr) << "the member left";

    // 3 s of a -6 dBFS sine in 10 ms blocks, played in real time: a "mesures"
    // every 300 ms, each as it is made.
    std::vector<juce::uint32> arrivees;
    chef.surChangement = [&]
    {
        if (auto* f = ficheVelmora (chef))
            if (dovrane::reseau::typeMessage (f->dernierMessage) == "mesures"
                && (arrivees.empty() || arrivees.back() != f->dernierContact))
                arrivees.push_back (f->dernierContact);
    };
    juce::AudioBuffer<float> bloc (2, 480);
    juce::MidiBuffer midi;
    const auto debut = juce::Time::getMillisecondCounter();
    for (int n = 0; juce::Time::getMillisecondCounter() - debut < 3000; ++n)
    {
        for (int i = 0; i < 480; ++i)
            for (int c = 0; c < 2; ++c)
                bloc.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 48.0));
        instance->processBlock (bloc, midi);
        const auto prochain = debut + (juce::uint32) (10 * (n + 1));
        while (juce::Time::getMillisecondCounter() < prochain)
            hote::pomper (1);
    }
    chef.surChangement = nullptr;

    juce::String intervalles;
    for (size_t i = 1; i < arrivees.size(); ++i)
        intervalles << (int) (arrivees[i] - arrivees[i - 1]) << " ";
    std::cout << "  \"mesures\" intervals (ms): " << intervalles << "\n";
    ASSERT_GE (arrivees.size(), 7u) << intervalles;
    // The rhythm over the whole run: each arrival is the time the leader's
    // message thread read it, which a busy machine delays now and then (a
    // late one makes one interval long and the next short, their sum right),
    // so the intervals are judged by their mean from the second on.
    const double moyenne = (double) (arrivees.back() - arrivees[1]) / (double) (arrivees.size() - 2);
    EXPECT_GT (moyenne, 150.0) << "intervals (ms): " << intervalles;
    EXPECT_LT (moyenne, 500.0) << "intervals (ms): " << intervalles;
    ASSERT_NE (ficheVelmora (chef), nullptr) << "the member left";
    EXPECT_NEAR ((double) ficheVelmora (chef)->dernierMessage["entree"], -6.0, 0.05);
    instance->releaseResources();
}

TEST (ReseauWindows, UnRefusEstConnuAussitotEtLArretCoupeUneTentative)
{
    using dovrane::reseau::prise::IssueConnexion;
    namespace prise = dovrane::reseau::prise;

    // Windows reports a refused attempt in the except set only: a wait on the
    // write set alone would see it at the time-out, here a minute, and end
    // as expiree. Nothing of this process listens on base + 5.
    int descripteur = -2;
    EXPECT_EQ ((int) prise::connecter ("127.0.0.1", portEssai() + 5, 60000, {}, descripteur),
               (int) IssueConnexion::refusee);
    EXPECT_EQ (descripteur, -1);

    EcouteSaturee saturee;
    ASSERT_TRUE (saturee.ok) << "every attempt to a full listener's queue was answered";
    EXPECT_EQ ((int) prise::connecter ("127.0.0.1", saturee.port, 100, {}, descripteur), (int) IssueConnexion::expiree);
    int appels = 0;
    EXPECT_EQ ((int) prise::connecter ("127.0.0.1", saturee.port, 60000, [&] { return ++appels == 3; }, descripteur),
               (int) IssueConnexion::abandonnee);
    EXPECT_EQ (appels, 3);

    // A member whose attempt of a minute on the base port gets no answer:
    // only the stop request, seen within a slice of the attempt, ends its thread.
    EcouteSaturee base (portEssai());
    ASSERT_TRUE (base.ok) << "no full listener on " << portEssai();
    dovrane::reseau::Membre membre ("Velmora", "plugin", "1.0.0");
    membre.reglerDelaisPourEssais ({ 20, 30, 60000 });
    membre.startThread();
    ASSERT_TRUE (attendre ([&] { return tentativeVers (portEssai()); }, 5000))
        << "no attempt under way towards " << portEssai();
    membre.signalThreadShouldExit();
    EXPECT_TRUE (membre.waitForThreadToExit (2000)) << "the member thread still waits for its attempt";
    EXPECT_FALSE (membre.connecte.load());
}
