// The Windows module on the plug-in network under Wine: its member against
// the project's leader over real loopback TCP (Winsock in the module, the
// leader in this process), on the ports the test main set in the process's
// environment with the system's call.
#include "module_windows.h"

#include <chef.h>
#include <environnement.h>
#include <messages.h>

#include <windows.h>

#include <cmath>
#include <iostream>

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
    for (size_t i = 2; i < arrivees.size(); ++i)
    {
        EXPECT_GT (arrivees[i] - arrivees[i - 1], 150u) << "intervals (ms): " << intervalles;
        EXPECT_LT (arrivees[i] - arrivees[i - 1], 500u) << "intervals (ms): " << intervalles;
    }
    ASSERT_NE (ficheVelmora (chef), nullptr) << "the member left";
    EXPECT_NEAR ((double) ficheVelmora (chef)->dernierMessage["entree"], -6.0, 0.05);
    instance->releaseResources();
}
