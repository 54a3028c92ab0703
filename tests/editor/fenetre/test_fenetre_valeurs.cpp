// The window after a host handed the module a non-finite value. A knob given
// NaN re-posted its own update for ever (NaN never equals itself), inside the
// module's message handler: the host's message loop never came back, in the
// host's own window loop as here.

#include "outils_fenetre.h"

#include "composant_vst3.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char* const titres[] = { "Style", "Drive", "Tone", "Character", "Low Cut", "Mix", "Output", "Auto Gain" };

// Ends the process with a message when the test has not finished within a
// generous bound: a loop that never comes back fails instead of hanging the run.
class ChienDeGarde
{
public:
    explicit ChienDeGarde (int secondes)
        : fil ([this, secondes]
               {
                   std::unique_lock<std::mutex> l (verrou);
                   if (! signal.wait_for (l, std::chrono::seconds (secondes), [this] { return fini; }))
                   {
                       std::fprintf (stderr, "the host's message loop did not come back within %d s\n", secondes);
                       std::_Exit (3);
                   }
               })
    {
    }

    ~ChienDeGarde()
    {
        {
            std::lock_guard<std::mutex> l (verrou);
            fini = true;
        }
        signal.notify_all();
        fil.join();
    }

private:
    std::mutex verrou;
    std::condition_variable signal;
    bool fini = false;
    std::thread fil;
};

// Runs the host's message loop for this long and tells whether a call posted
// before it has run.
bool boucleRevient (int millisecondes)
{
    auto appelee = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([appelee] { appelee->store (true); });
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    hote::pomper (millisecondes);
    std::printf ("message loop back after %.0f ms (asked for %d)\n", juce::Time::getMillisecondCounterHiRes() - debut,
                 millisecondes);
    return appelee->load();
}

std::vector<char> etatToutNan()
{
    std::string texte = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELMORA>";
    for (const char* id : { "style", "drive", "ton", "caractere", "coupeBas", "mix", "sortie", "autoGain" })
        texte += std::string ("<PARAM id=\"") + id + "\" value=\"nan\"/>";
    texte += "</VELMORA>";
    std::vector<char> octets = { 'V', 'C', '2', '!' };
    for (int k = 0; k < 4; ++k)
        octets.push_back ((char) ((texte.size() >> (8 * k)) & 0xff));
    octets.insert (octets.end(), texte.begin(), texte.end());
    octets.push_back (0);
    return octets;
}

void nanParLeControleur (juce::AudioPluginInstance& instance)
{
    // JUCE's host hands the value to the edit controller's setParamNormalized at once.
    for (const char* t : titres)
        if (auto* p = hote::parametre (instance, t))
            p->setValue (std::numeric_limits<float>::quiet_NaN());
}

void nanDansProcess (juce::AudioPluginInstance& instance)
{
    auto* composant = essai::composantVst3 (instance);
    ASSERT_NE (composant, nullptr);
    essai::ChangementsParametres changements;
    for (const char* t : titres)
        if (auto* p = hote::parametre (instance, t))
            changements.ajouter (essai::identifiantVst3 (*p), { std::numeric_limits<double>::quiet_NaN() });
    EXPECT_EQ (essai::poserChangements (*composant, changements), Steinberg::kResultOk);
}

// One way a non-finite value reaches the module, before the window opens or
// while it is open.
struct CasValeur
{
    const char* nom;
    bool fenetreDejaOuverte;
    void (*poser) (juce::AudioPluginInstance&);
};

void PrintTo (const CasValeur& c, std::ostream* sortie)
{
    *sortie << c.nom;
}

void etatNan (juce::AudioPluginInstance& instance)
{
    const auto octets = etatToutNan();
    EXPECT_TRUE (essai::poserEtatProjet (instance, octets.data(), octets.size()));
}

const CasValeur casValeurs[] = {
    { "EtatToutNan", false, etatNan },
    { "ControleurNan", false, nanParLeControleur },
    { "ProcessNan", false, nanDansProcess },
    { "ControleurNanFenetreOuverte", true, nanParLeControleur },
    { "ProcessNanFenetreOuverte", true, nanDansProcess },
};
} // namespace

class FenetreValeurs : public ::testing::TestWithParam<CasValeur>
{
};

TEST_P (FenetreValeurs, LaBoucleDeLHoteRevient)
{
    const auto& c = GetParam();
    const ChienDeGarde chien (30);
    auto instance = charger();
    ASSERT_NE (instance, nullptr);
    auto* composant = essai::composantVst3 (*instance);
    ASSERT_NE (composant, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editeur;
    if (c.fenetreDejaOuverte)
    {
        editeur = ouvrir (*instance, { 40, 40 });
        ASSERT_NE (editeur, nullptr);
        EXPECT_TRUE (boucleRevient (300));
    }
    c.poser (*instance);
    hote::pomper (50);
    if (editeur == nullptr)
    {
        editeur = ouvrir (*instance, { 40, 40 });
        ASSERT_NE (editeur, nullptr);
    }
    EXPECT_TRUE (boucleRevient (500));

    for (const char* t : titres)
    {
        auto* p = hote::parametre (*instance, t);
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (p->getValue() >= 0.0f && p->getValue() <= 1.0f) << t << " reads " << p->getValue();
    }
    EXPECT_TRUE (essai::etatFini (essai::lireEtatBrut (*composant)));

    editeur.reset();
    EXPECT_TRUE (boucleRevient (50));
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Chemins, FenetreValeurs, ::testing::ValuesIn (casValeurs),
                          [] (const ::testing::TestParamInfo<CasValeur>& cas) { return std::string (cas.param.nom); });
