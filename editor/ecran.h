#pragma once

// The analysis display: transfer curve, harmonics, spectra and meters, refreshed
// from the processor's display feed by the editor's timer.

#include "velmora_editor.h"

class VelmoraEditor::Ecran : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Ecran (VelmoraProcessor& processeur);
    ~Ecran() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One refresh from the display feed; true when the display must be repainted.
    bool rafraichir();

    VelmoraProcessor& processeur;

    JUCE_DECLARE_NON_COPYABLE (Ecran)
};
