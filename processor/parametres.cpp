/*
 * Builds the eight-parameter layout in the order of parametres::identifiants and supplies the
 * value-to-text functions each float parameter formats with. Every parameter goes through fini, so
 * the tree holds only ParametreFini wrappers. The text functions round like the engine reads the
 * values, so the displayed text matches what is processed.
 */
#include "parametres.h"

#include "parametre_fini.h"

#include <cmath>

#include <noms_styles.h>

namespace
{
// Rounds halves to even (the default floating-point rounding mode), as the
// value texts require: 0.5 gives "0", 1.5 gives "2". A host may ask for the text
// of any value, NaN included: it is bounded first, since converting a NaN or an
// out-of-range float to int is undefined.
int arrondiPair (float valeur)
{
    // NaN has no nearest integer and would make the int conversion undefined, so it reads as 0.
    if (std::isnan (valeur))
        return 0;
    // Rounding uses the current mode, so 2.5 gives 2 and 3.5 gives 4; ±1e9 stays within int's
    // range.
    return (int) std::nearbyint (juce::jlimit (-1.0e9f, 1.0e9f, valeur));
}

juce::String uneDecimale (float valeur)
{
    // One decimal: 12.34 gives "12.3".
    return juce::String ((double) valeur, 1);
}

// JUCE's parameter, as the layout describes it, behind the guard that keeps
// every non-finite value out of it.
std::unique_ptr<ParametreFini> fini (std::unique_ptr<juce::RangedAudioParameter> parametre)
{
    return std::make_unique<ParametreFini> (std::move (parametre));
}
} // namespace

juce::String texteDrive (float valeur, int)
{
    return uneDecimale (valeur);
}

juce::String texteTonCaractere (float valeur, int)
{
    // A plus only above zero: 3.6 gives "+4", while -0.4 rounds to 0 and gives "0".
    const int n = arrondiPair (valeur);
    return n > 0 ? "+" + juce::String (n) : juce::String (n);
}

juce::String texteCoupeBas (float valeur, int)
{
    // NaN reads "Off", as the engine takes it.
    if (! (valeur > 10.5f))
        return "Off";
    // Above 10.5 the value is rounded to whole hertz: 10.6 gives "11", while 10.5 itself still
    // reads "Off".
    return juce::String (arrondiPair (valeur));
}

juce::String texteMix (float valeur, int)
{
    return juce::String (arrondiPair (valeur));
}

juce::String texteSortie (float valeur, int)
{
    // Up to 0.04 the text rounds to "0.0" or below, so no plus is shown. From 0.05 upward it reads
    // "+0.1" and more.
    return valeur > 0.04f ? "+" + uneDecimale (valeur) : uneDecimale (valeur);
}

std::unique_ptr<juce::AudioParameterChoice> creerParametreStyle (const juce::ParameterID& id,
                                                                 const juce::StringArray& choix,
                                                                 int indexParDefaut)
{
    return std::make_unique<juce::AudioParameterChoice> (id, "Style", choix, indexParDefaut);
}

std::unique_ptr<juce::AudioParameterBool> creerParametreAutoGain (const juce::ParameterID& id, bool parDefaut)
{
    return std::make_unique<juce::AudioParameterBool> (id, "Auto Gain", parDefaut);
}

juce::AudioProcessorValueTreeState::ParameterLayout creerParametres()
{
    using Attributs = juce::AudioParameterFloatAttributes;
    const auto attributsDrive = Attributs().withLabel ("%").withStringFromValueFunction (texteDrive);
    const auto attributsTonCaractere = Attributs().withStringFromValueFunction (texteTonCaractere);
    const auto attributsCoupeBas = Attributs().withLabel ("Hz").withStringFromValueFunction (texteCoupeBas);
    const auto attributsMix = Attributs().withLabel ("%").withStringFromValueFunction (texteMix);
    const auto attributsSortie = Attributs().withLabel ("dB").withStringFromValueFunction (texteSortie);

    // Computed in single precision so that 100 Hz lands exactly where
    // setSkewForCentre (100) would put it: the middle of the knob.
    const float biaisCoupeBas = std::log (0.5f) / std::log (0.09090909f);
    // The range runs from 10 to 1000 Hz in steps of 1 Hz. The default of 10 shows as "Off".
    const juce::NormalisableRange<float> plageCoupeBas (10.0f, 1000.0f, 1.0f, biaisCoupeBas);

    juce::StringArray styles;
    // The choice texts follow nomsStyles in order, so each choice index is that style's position
    // in the list.
    for (const char* nom : dovrane::nomsStyles)
        styles.add (nom);

    // Every identifier carries version hint 1.
    const auto id = [] (const char* texte) { return juce::ParameterID { texte, 1 }; };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The add order must match parametres::identifiants, because the constructor reads raw values
    // by index in that order.
    layout.add (fini (creerParametreStyle (id ("style"), styles, 0)));
    layout.add (fini (std::make_unique<juce::AudioParameterFloat> (id ("drive"), "Drive",
                                                                   juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f, 1.0f),
                                                                   25.0f, attributsDrive)));
    layout.add (fini (std::make_unique<juce::AudioParameterFloat> (id ("ton"), "Tone",
                                                                   juce::NormalisableRange<float> (-100.0f, 100.0f, 1.0f, 1.0f),
                                                                   0.0f, attributsTonCaractere)));
    layout.add (fini (std::make_unique<juce::AudioParameterFloat> (id ("caractere"), "Character",
                                                                   juce::NormalisableRange<float> (-100.0f, 100.0f, 1.0f, 1.0f),
                                                                   0.0f, attributsTonCaractere)));
    layout.add (fini (std::make_unique<juce::AudioParameterFloat> (id ("coupeBas"), "Low Cut", plageCoupeBas,
                                                                   10.0f, attributsCoupeBas)));
    // The default mix of 100 sends the full processed signal.
    layout.add (fini (std::make_unique<juce::AudioParameterFloat> (id ("mix"), "Mix",
                                                                   juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f, 1.0f),
                                                                   100.0f, attributsMix)));
    layout.add (fini (std::make_unique<juce::AudioParameterFloat> (id ("sortie"), "Output",
                                                                   juce::NormalisableRange<float> (-18.0f, 18.0f, 0.1f, 1.0f),
                                                                   0.0f, attributsSortie)));
    // Auto Gain is on by default.
    layout.add (fini (creerParametreAutoGain (id ("autoGain"), true)));
    return layout;
}
