#pragma once

// The Auto button at the right of the header: starts, stops and undoes the
// automatic setting and shows where it stands (idle, waiting for sound,
// listening with a countdown and a progress bar, computing, applied, failed).
// It keeps no state of the automatic setting: it reads the processor's Auto.

#include "velmora_editor.h"

#include <functional>

class VelmoraEditor::BoutonAuto : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit BoutonAuto (VelmoraProcessor& processeur);
    ~BoutonAuto() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Follows the Auto; true when it asked for a repaint.
    bool rafraichir();

    // The caption for a state, a listening progress (0 to 1) and a captured count.
    static juce::String composerLibelle (int etat, float progres, int captes);
    float lireProgres() const;

    std::function<void()> auClic;
    VelmoraProcessor& processeur;
    juce::String libelle;
    int dernierEtat = 0;
    float dernierProgres = 0.0f;
    bool survol = false;

    JUCE_DECLARE_NON_COPYABLE (BoutonAuto)
};
