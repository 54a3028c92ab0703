#pragma once

// The rotary knob: one large (Drive) and five small ones. The knob paints
// everything itself; an invisible slider over the cap takes the mouse (vertical
// drag, double-click or alt-click back to the default) and is attached to the
// parameter, so the knob always shows what the parameter reports: a drag, host
// automation, a loaded state and the automatic setting move it alike.

#include "velmora_editor.h"

#include <functional>

class VelmoraEditor::Bouton : public juce::Component, public juce::SettableTooltipClient
{
public:
    using Formateur = std::function<juce::String (double)>;

    Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& identifiant,
            const char* titre, bool grand, int variante, Formateur formateur,
            const char* texteMin, const char* texteMax, const char* aide);
    ~Bouton() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The tooltip window asks the component under the pointer, which is the
    // slider, never the knob: the text goes to both.
    void setTooltip (const juce::String& texte) override;

    // Geometry, in the knob's coordinates.
    float rayonArc() const noexcept { return grand ? 58.0f : 24.0f; }
    float rayonCapuchon() const noexcept { return grand ? 44.0f : 17.0f; }
    juce::Point<float> centre() const noexcept;
    // The angle of a value on the arc (0 up, clockwise, ±0.75π at the ends).
    float angleDe (double valeur);
    bool estBipolaire() const;

    juce::Slider curseur;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attache;
    juce::String titre;
    juce::String texteMin;
    juce::String texteMax;
    juce::String aide;
    bool grand = false;
    int variante = 0;
    Formateur formateur;

    JUCE_DECLARE_NON_COPYABLE (Bouton)
};

// The knobs' value texts (x in the parameter's plain units).
juce::String formaterDrive (double x);
juce::String formaterTon (double x);
juce::String formaterCaractere (double x);
juce::String formaterCoupeBas (double x);
juce::String formaterMix (double x);
juce::String formaterSortie (double x);
