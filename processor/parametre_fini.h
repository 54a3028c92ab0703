#pragma once

// A parameter that never takes a non-finite value, around one of JUCE's own
// parameter objects (float, choice or switch), which keeps everything a host
// sees: identifier, name, label, range, default, steps and value texts are the
// wrapped object's. JUCE's classes store whatever normalised value they are
// given, NaN included, and their setValue is private, so a subclass cannot
// filter it: hence a wrapper.
//
// A non-finite normalised value is refused: the parameter keeps its value.
// A host's values never get this far (the module's VST3 wrapper refuses them
// where they enter); this guards JUCE's own calls in the plug-in. Whoever set
// the value through setValueNotifyingHost still hands the refused value to
// every listener, whatever the parameter did with it. So the parameter listens
// to itself, first of all listeners, which makes it the last one called: it
// then announces the value it kept, on the caller's thread, and an editor's
// attachment (which takes the value it is told, and whose knob re-posts a NaN
// to itself for ever) never stays on the refused one.
//
// Threads: setValue runs on the host's threads, the audio thread included,
// and posts nothing.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class ParametreFini : public juce::RangedAudioParameter,
                      private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParametreFini (std::unique_ptr<juce::RangedAudioParameter> parametre);
    ~ParametreFini() override;

    float getValue() const override;
    void setValue (float valeur) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float valeur, int longueurMax) const override;
    float getValueForText (const juce::String& texte) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

private:
    void parameterValueChanged (int, float valeur) override;
    void parameterGestureChanged (int, bool) override {}

    // Never attached to a processor: it holds the value and does the conversions.
    const std::unique_ptr<juce::RangedAudioParameter> interne;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametreFini)
};
