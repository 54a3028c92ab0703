/*
 * Forwards every query of the parameter interface to the wrapped object and filters only writes.
 * setValue drops a non-finite normalised value, and the parameter's listener on itself
 * re-announces the kept value after a non-finite one has been broadcast.
 */
#include "parametre_fini.h"

#include <cmath>

namespace
{
// Copies the wrapped parameter's label, category and flags, so the host sees the same attributes
// on the wrapper as on the object inside it.
juce::AudioProcessorParameterWithIDAttributes attributsDe (const juce::RangedAudioParameter& p)
{
    return juce::AudioProcessorParameterWithIDAttributes()
        .withLabel (p.label)
        .withCategory (p.category)
        .withMeta (p.isMetaParameter())
        .withAutomatable (p.isAutomatable())
        .withInverted (p.isOrientationInverted());
}
} // namespace

// The base is built before the member takes ownership, so *parametre is still valid while its
// identifier, version hint and name are read.
ParametreFini::ParametreFini (std::unique_ptr<juce::RangedAudioParameter> parametre)
    : juce::RangedAudioParameter (juce::ParameterID { parametre->paramID, parametre->getVersionHint() },
                                  parametre->name, attributsDe (*parametre)),
      interne (std::move (parametre))
{
    // First in the list, so called after every listener added later.
    addListener (this);
}

ParametreFini::~ParametreFini()
{
    removeListener (this);
}

float ParametreFini::getValue() const { return interne->getValue(); }
float ParametreFini::getDefaultValue() const { return interne->getDefaultValue(); }
int ParametreFini::getNumSteps() const { return interne->getNumSteps(); }
bool ParametreFini::isDiscrete() const { return interne->isDiscrete(); }
bool ParametreFini::isBoolean() const { return interne->isBoolean(); }
juce::String ParametreFini::getText (float valeur, int longueurMax) const { return interne->getText (valeur, longueurMax); }
float ParametreFini::getValueForText (const juce::String& texte) const { return interne->getValueForText (texte); }
const juce::NormalisableRange<float>& ParametreFini::getNormalisableRange() const { return interne->getNormalisableRange(); }

void ParametreFini::setValue (float valeur)
{
    if (std::isfinite (valeur))
        interne->setValue (valeur);
}

// Finite values need nothing: listeners were already told the value the parameter kept. getValue
// reads the wrapped object, so this announces the value that stayed.
void ParametreFini::parameterValueChanged (int, float valeur)
{
    if (! std::isfinite (valeur))
        sendValueChangedMessageToListeners (getValue());
}

