// The parameters as a host sees them through the module.
#include "module.h"

#include "../commun/composant_vst3.h"

#include <limits>

namespace
{
struct Attendu
{
    const char* titre;
    const char* unite;
    int pas; // 0: continuous (the host's default step count)
    const char* texteParDefaut;
};

const Attendu attendus[] = {
    { "Style", "", 6, "Warm" },        { "Drive", "%", 0, "25.0" },  { "Tone", "", 0, "0" },
    { "Character", "", 0, "0" },       { "Low Cut", "Hz", 0, "Off" }, { "Mix", "%", 0, "100" },
    { "Output", "dB", 0, "0.0" },      { "Auto Gain", "", 2, "On" }, { "Bypass", "", 2, "Off" },
};
} // namespace

TEST (Parametres, ListeTitresUnitesPasEtDefauts)
{
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    const auto& liste = instance->getParameters();
    ASSERT_EQ (liste.size(), 9);

    for (int i = 0; i < 9; ++i)
    {
        const auto& a = attendus[i];
        SCOPED_TRACE (a.titre);
        auto* p = liste[i];
        EXPECT_EQ (p->getName (128), a.titre);
        EXPECT_EQ (p->getLabel(), a.unite);
        EXPECT_EQ (p->getNumSteps(), a.pas == 0 ? juce::AudioProcessor::getDefaultNumParameterSteps() : a.pas);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 128), a.texteParDefaut);
        EXPECT_EQ (p->getText (p->getValue(), 128), a.texteParDefaut);
    }
    EXPECT_NE (instance->getBypassParameter(), nullptr);
}

TEST (Parametres, TextesDansLesDeuxSens)
{
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);

    // Normalised value <-> text, through the module's own conversions.
    struct Cas
    {
        const char* titre;
        float normalise;
        const char* texte;
    };
    const Cas cas[] = {
        { "Drive", 0.25f, "25.0" },  { "Drive", 0.005f, "0.5" },  { "Low Cut", 0.0f, "Off" },
        { "Low Cut", 1.0f, "1000" }, { "Output", 19.5f / 36.0f, "+1.5" }, { "Output", 15.0f / 36.0f, "-3.0" },
        { "Output", 1.0f, "+18.0" }, { "Output", 0.5f, "0.0" },    { "Tone", 93.0f / 200.0f, "-7" },
        { "Tone", 112.0f / 200.0f, "+12" }, { "Character", 0.5f, "0" }, { "Mix", 1.0f, "100" },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.titre) + " " + c.texte);
        auto& p = parametreNomme (*instance, c.titre);
        EXPECT_EQ (p.getText (c.normalise, 128), c.texte);
        EXPECT_NEAR (p.getValueForText (c.texte), c.normalise, 1e-6);
    }

    // The low cut's middle is 100 Hz.
    EXPECT_EQ (parametreNomme (*instance, "Low Cut").getText (0.5f, 128), "100");

    // A host may ask for the text of a NaN: a defined text, never a garbage integer.
    const std::pair<const char*, const char*> textesNan[] = { { "Tone", "0" }, { "Character", "0" },
                                                              { "Low Cut", "Off" }, { "Mix", "0" } };
    for (const auto& [titre, texte] : textesNan)
        EXPECT_EQ (parametreNomme (*instance, titre).getText (std::numeric_limits<float>::quiet_NaN(), 128), texte)
            << titre;

    auto& style = parametreNomme (*instance, "Style");
    const char* styles[] = { "Warm", "Tube", "Tape", "Crunch", "Fuzz", "Bit" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (style.getText ((float) i / 5.0f, 128), styles[i]);
        EXPECT_NEAR (style.getValueForText (styles[i]), (float) i / 5.0f, 1e-6);
    }
    auto& autoGain = parametreNomme (*instance, "Auto Gain");
    EXPECT_EQ (autoGain.getText (0.0f, 128), "Off");
    EXPECT_EQ (autoGain.getText (1.0f, 128), "On");
}

TEST (Parametres, ValeurNonFinieDeLHoteRefusee)
{
    // A host's NaN through the edit controller (IEditController::
    // setParamNormalized), or a NaN or an infinity in a process call's
    // parameter changes, became the parameter's value: the host read NaN back,
    // the module saved value="nan" and an editor spun the message thread for
    // ever. The parameter now keeps its value, and tells the host so: what
    // the host reads, value and text, is the value kept.
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    auto* composant = essai::composantVst3 (*instance);
    ASSERT_NE (composant, nullptr);
    const char* titres[] = { "Style", "Drive", "Tone", "Character", "Low Cut", "Mix", "Output", "Auto Gain" };
    const char* textes[] = { "Tape", "80.0", "-7", "+12", "250", "60", "-3.0", "Off" };
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (hote::reglerTexte (*instance, titres[i], textes[i]));
    hote::pomper (20);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Cas
    {
        const char* titre;
        bool parProcess;
        double valeur;
    };
    std::vector<Cas> cas;
    for (const char* t : titres)
    {
        cas.push_back ({ t, false, nan });
        for (const double v : { nan, inf, -inf })
            cas.push_back ({ t, true, v });
    }

    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.titre) + (c.parProcess ? " in process " : " by setParamNormalized ")
                      + juce::String (c.valeur));
        auto& p = parametreNomme (*instance, c.titre);
        const auto etatAvant = essai::valeursEtat (essai::lireEtatBrut (*composant));
        const float avant = p.getValue();
        const auto texteAvant = p.getCurrentValueAsText();

        if (c.parProcess)
        {
            essai::ChangementsParametres changements;
            changements.ajouter (essai::identifiantVst3 (p), { c.valeur });
            EXPECT_EQ (essai::poserChangements (*composant, changements), Steinberg::kResultOk);
        }
        else
        {
            // JUCE's host hands the value to the edit controller's setParamNormalized at once.
            p.setValue ((float) c.valeur);
        }

        // The module answers on its message thread.
        const auto fin = juce::Time::getMillisecondCounter() + 2000;
        hote::pomper (20);
        while (! (p.getValue() == avant) && juce::Time::getMillisecondCounter() < fin)
            hote::pomper (10);

        EXPECT_EQ (p.getValue(), avant);
        EXPECT_EQ (p.getCurrentValueAsText(), texteAvant);
        const auto ecrit = essai::lireEtatBrut (*composant);
        EXPECT_TRUE (essai::etatFini (ecrit));
        EXPECT_EQ (essai::valeursEtat (ecrit), etatAvant);
    }
}
