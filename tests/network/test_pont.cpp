// The parameter bridge: the list a processor publishes and the "regler"
// requests of a real leader, counted as the host would see them.

#include "essais_reseau.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dovrane::reseau;
using essais::pomper;
using essais::pomperPendant;

namespace
{
// Each test gets its own processor, with the gesture counter attached before the member is plugged
// into the parameter tree, so every begin, value and end gesture the member causes reaches the
// journal.
class PontReseau : public ::testing::Test
{
protected:
    // It is declared first, so it is built before the other members and destroyed after them.
    juce::ScopedJuceInitialiser_GUI juce;
    // Test 101's leader listens on base + 3.
    const int base = essais::baseEssais();
    essais::ProcesseurEssai processeur;
    essais::CompteurGestes gestes;
    Membre membre { "Velmora", "plugin", "1.0.0" };

    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs on a port below 1025.
        ASSERT_GT (base, 1024);
        processeur.addListener (&gestes);
        membre.reglerDelaisPourEssais (essais::delaisCourts());
        membre.brancher (processeur.arbre);
    }

    void TearDown() override
    {
        // The member is stopped before the listener is removed, the reverse of SetUp's order.
        membre.arreter();
        processeur.removeListener (&gestes);
    }

    // Gives the plain, unnormalised value; for example, drive reads 25.0 at its default.
    float brut (const char* id) { return processeur.arbre.getRawParameterValue (id)->load(); }
    // The index makes up the journal's entries, such as "debut 3".
    int indexDe (const char* id) { return processeur.arbre.getParameter (id)->getParameterIndex(); }
};

juce::var entree (const juce::var& liste, const juce::String& id)
{
    for (int i = 0; i < liste.size(); ++i)
        if (liste[i]["id"].toString() == id)
            return liste[i];

    return {};
}
} // namespace

TEST_F (PontReseau, LaListeSuitLOrdreDesParametresAvecSesSixCles)
{
    EXPECT_TRUE (membre.isThreadRunning());
    EXPECT_EQ (membre.logiciel, juce::String (juce::PluginHostType().getHostDescription()));

    // One object per parameter, in the tree's order.
    const auto liste = membre.lireParametres();
    ASSERT_EQ (liste.size(), 8);

    const juce::StringArray ids { "style", "drive", "ton", "caractere", "coupeBas", "mix", "sortie", "autoGain" };

    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (ids[i]);
        EXPECT_EQ (liste[i]["id"].toString(), ids[i]);

        juce::StringArray cles;

        for (const auto& p : liste[i].getDynamicObject()->getProperties())
            cles.add (p.name.toString());

        EXPECT_EQ (cles, (juce::StringArray { "id", "nom", "valeur", "brut", "texte", "pas" }));
        EXPECT_TRUE (liste[i]["valeur"].isDouble());
        EXPECT_TRUE (liste[i]["brut"].isDouble());
        // The step count is an int: 6 for style and 2 for the on/off autoGain.
        EXPECT_TRUE (liste[i]["pas"].isInt());
    }

    EXPECT_EQ (liste[4]["nom"].toString(), "Low Cut");
    EXPECT_EQ (entree (liste, "style")["texte"].toString(), "Warm");
    EXPECT_EQ ((int) entree (liste, "style")["pas"], 6);
    EXPECT_EQ ((double) entree (liste, "drive")["brut"], 25.0);
    EXPECT_EQ (entree (liste, "drive")["texte"].toString(), "25.0 %");   // a bare number gets its unit
    EXPECT_EQ (entree (liste, "ton")["texte"].toString(), "0");          // no label, unchanged
    // The unit is added even to a word such as "Off".
    EXPECT_EQ (entree (liste, "coupeBas")["texte"].toString(), "Off Hz");
    EXPECT_EQ ((double) entree (liste, "autoGain")["brut"], 1.0);
    EXPECT_EQ ((int) entree (liste, "autoGain")["pas"], 2);

    // A text that already ends with its unit is sent as it is; values sit on the steps.
    auto* coupe = processeur.arbre.getParameter ("coupeBas");
    // At plain 100 the text already ends in "Hz", so it is sent as "100 Hz" and the unit is not
    // added a second time.
    coupe->setValueNotifyingHost (coupe->convertTo0to1 (100.0f));
    auto* drive = processeur.arbre.getParameter ("drive");
    // Drive runs from 0 to 100 in steps of 0.1: 0.12345 gives 12.345, which snaps to 12.3, whose
    // normalised value is 0.123.
    drive->setValueNotifyingHost (0.12345f);
    const auto apres = membre.lireParametres();
    EXPECT_EQ (entree (apres, "coupeBas")["texte"].toString(), "100 Hz");
    EXPECT_NEAR ((double) entree (apres, "drive")["brut"], 12.3, 1e-5);
    EXPECT_NEAR ((double) entree (apres, "drive")["valeur"], 0.123, 1e-6);
}

// A leader's "regler" request causes exactly one begin, value and end gesture on its parameter, or
// none at all when the request is rejected.
TEST_F (PontReseau, ReglerParLeChefUnGesteParDemande)
{
    Chef chef;
    // The test waits until member 1 has joined and the leader holds all 8 of its parameters.
    ASSERT_TRUE (chef.ecouter (base + 3));
    ASSERT_TRUE (pomper ([&] { return chef.trouver (1) != nullptr && chef.trouver (1)->parametres.size() == 8; }));

    struct Cas
    {
        const char* nom;
        juce::var message;
        const char* parametre;
        float attendu;      // NaN: the request must change nothing
    };
    // Builds {"type": "regler", "parametre": p} and adds the given keys.
    auto regler = [] (const char* p, std::initializer_list<PaireJson> valeurs)
    {
        auto m = objetJson ({ { "type", "regler" }, { "parametre", p } });

        for (const auto& [cle, v] : valeurs)
            m.getDynamicObject()->setProperty (cle, v);

        return m;
    };
    const auto rien = std::numeric_limits<float>::quiet_NaN();

    // Worked cases: 42.34 snaps to the 0.1 step as 42.3; "brut" wins over "valeur"; values past
    // either end clamp, so -4 normalised gives sortie's start, -18; "-inf" as a string clamps to
    // 0, while "nan" is ignored; "Regler" with a capital is rejected.
    const std::vector<Cas> cas = {
        { "brut, arrondi au pas", regler ("drive", { { "brut", 42.34 } }), "drive", 42.3f },
        { "normalise", regler ("drive", { { "valeur", 0.5 } }), "drive", 50.0f },
        { "brut prime sur valeur", regler ("drive", { { "valeur", 0.9 }, { "brut", 10.0 } }), "drive", 10.0f },
        { "brut au-dessus de la fin", regler ("drive", { { "brut", 1000.0 } }), "drive", 100.0f },
        { "brut -inf", regler ("drive", { { "brut", "-inf" } }), "drive", 0.0f },
        { "normalise 1.7", regler ("drive", { { "valeur", 1.7 } }), "drive", 100.0f },
        { "brut null vaut 0", regler ("drive", { { "brut", juce::var() } }), "drive", 0.0f },
        { "brut hors des float", regler ("drive", { { "brut", 1.0e300 } }), "drive", 100.0f },
        { "ni brut ni valeur: normalise 0", regler ("drive", {}), "drive", 0.0f },
        { "style 2.6 vaut 3", regler ("style", { { "brut", 2.6 } }), "style", 3.0f },
        { "sortie normalise negatif", regler ("sortie", { { "valeur", -4.0 } }), "sortie", -18.0f },
        { "brut nan ignore", regler ("drive", { { "brut", "nan" } }), "drive", rien },
        { "valeur nan ignoree", regler ("sortie", { { "valeur", "NaN" } }), "sortie", rien },
        { "parametre inconnu", regler ("inconnu", { { "brut", 5.0 } }), "drive", rien },
        { "type en casse differente", objetJson ({ { "type", "Regler" }, { "parametre", "drive" }, { "brut", 5.0 } }), "drive", rien },
        { "autre type", objetJson ({ { "type", "bienvenue" }, { "parametre", "drive" }, { "brut", 5.0 } }), "drive", rien },
    };

    // Used to remove the witness's own gestures from the journal.
    const auto mix = indexDe ("mix");
    // Starts at 0, so the first round sends 10, then 20, 10 and so on; each witness therefore
    // differs from mix's current value, and mix visibly moves.
    float temoin = 0.0f;

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        // Kept so that a rejected case can be shown to leave the value untouched.
        const auto avant = brut (c.parametre);
        // Cleared for each case, so only this round's gestures are counted.
        gestes.journal.clear();
        ASSERT_TRUE (chef.envoyerA (1, c.message));

        // A request to "mix" behind it: once mix has moved, the case was handled.
        temoin = temoin == 10.0f ? 20.0f : 10.0f;
        ASSERT_TRUE (chef.envoyerA (1, regler ("mix", { { "brut", temoin } })));
        // An exact float comparison works here because 10 and 20 are stored exactly.
        ASSERT_TRUE (pomper ([&] { return brut ("mix") == temoin; }));

        std::vector<std::string> autres;
        const auto m = std::to_string (mix);

        for (const auto& e : gestes.journal)
            if (e != "debut " + m && e != "valeur " + m && e != "fin " + m)
                autres.push_back (e);

        if (std::isnan (c.attendu))
        {
            EXPECT_TRUE (autres.empty()) << ::testing::PrintToString (autres);
            EXPECT_EQ (brut (c.parametre), avant);
        }
        else
        {
            const auto i = std::to_string (indexDe (c.parametre));
            // Exactly one triple, in begin, value, end order; a second gesture or a missing end
            // fails the test.
            EXPECT_EQ (autres, (std::vector<std::string> { "debut " + i, "valeur " + i, "fin " + i }));
            EXPECT_NEAR (brut (c.parametre), c.attendu, 1e-4);
        }
    }

    // The leader sees the new values in the next list.
    ASSERT_TRUE (chef.envoyerA (1, regler ("drive", { { "brut", 77.7 } })));
    // The leader's copy of member 1's list changes only when the member publishes again, so the
    // test polls for it.
    EXPECT_TRUE (pomper ([&]
    {
        const auto d = entree (chef.trouver (1)->parametres, "drive");
        return d.isObject() && std::abs ((double) d["brut"] - 77.7) < 1e-4 && d["texte"].toString() == "77.7 %";
    }));
}
