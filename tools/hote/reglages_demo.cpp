/*
 * Holds the fixed settings as title and text pairs, built once in function-local statics, and
 * applies them by title through reglerTexte after resetting the instance, so each setting is
 * absolute rather than added to the previous one.
 */
#include "reglages_demo.h"

#include "hebergement.h"

namespace hote
{
const std::vector<Reglages>& reglagesDemo()
{
    static const std::vector<Reglages> liste = {
        { "defaut", {} },
        { "tube", { { "Style", "Tube" }, { "Drive", "55.0" }, { "Tone", "+10" } } },
        { "bande", { { "Style", "Tape" }, { "Drive", "45.0" }, { "Low Cut", "80" } } },
        { "crunch", { { "Style", "Crunch" }, { "Drive", "70.0" }, { "Mix", "70" }, { "Character", "+30" } } },
        { "fuzz", { { "Style", "Fuzz" }, { "Drive", "85.0" }, { "Output", "-6.0" }, { "Auto Gain", "Off" } } },
        { "bit", { { "Style", "Bit" }, { "Drive", "50.0" }, { "Tone", "-20" } } },
    };
    return liste;
}

const Reglages& reglagesEtat()
{
    static const Reglages r { "etat", { { "Style", "Crunch" }, { "Drive", "62.5" }, { "Tone", "-35" },
                                        { "Character", "+40" }, { "Low Cut", "120" }, { "Mix", "80" },
                                        { "Output", "-4.5" }, { "Auto Gain", "Off" } } };
    return r;
}

bool appliquer (juce::AudioPluginInstance& instance, const Reglages& reglages)
{
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter())
            p->setValueNotifyingHost (p->getDefaultValue());
    bool tous = true;
    for (const auto& [titre, texte] : reglages.valeurs)
        tous = reglerTexte (instance, titre, texte) && tous;
    return tous;
}

juce::String decrireParametres (juce::AudioPluginInstance& instance)
{
    juce::String texte;
    // Only the first eight parameters by index are listed, each at its current value, with a comma
    // after all but the last.
    for (int i = 0; i < 8; ++i)
    {
        auto* p = instance.getParameters()[i];
        texte << p->getName (64) << " " << p->getText (p->getValue(), 64) << (i < 7 ? ", " : "");
    }
    return texte;
}
} // namespace hote
