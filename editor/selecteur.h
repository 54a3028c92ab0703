#pragma once

// The style selector (six segments) and the AUTO GAIN switch of the knob card.
// Both handle the mouse themselves and reach their parameter only through an
// attachment: a click asks for the new value as one complete change gesture,
// and what they show comes back from the parameter.

#include "velmora_editor.h"

class VelmoraEditor::Selecteur : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Selecteur (juce::RangedAudioParameter& parametre);
    ~Selecteur() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    void recevoirValeur (float valeur);
    // The segment at a point, -1 for none (the last when two would match).
    int segmentEn (juce::Point<float> position) const;
    juce::Rectangle<float> zoneSegment (int index) const;

    juce::ParameterAttachment attache;
    int choisi = 0;
    int survol = -1;

    JUCE_DECLARE_NON_COPYABLE (Selecteur)
};

class VelmoraEditor::Interrupteur : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Interrupteur (juce::RangedAudioParameter& parametre);
    ~Interrupteur() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    void recevoirValeur (float valeur);
    juce::Rectangle<float> boite() const;

    juce::ParameterAttachment attache;
    bool actif = true;
    bool survol = false;

    JUCE_DECLARE_NON_COPYABLE (Interrupteur)
};

// The selector's six descriptions, by style index.
extern const char* const descriptionsStyles[6];
