#pragma once

// The analysis display, 988 × 240 in the window: from left to right the
// transfer curve of the current style (with the part the input travels through
// lit), the harmonics that curve adds to a sine and its THD, the spectra of the
// input, the output and the added signal, and the IN/OUT meters with the
// automatic gain readout.
//
// Message thread only: construction, layout, the timer's refreshes and
// painting. The audio thread writes the processor's display feed at the same
// time; the display takes its accumulators with exchanges, reads the ring index
// with an acquire load and everything else with plain loads, and never locks.
// All buffers are made at construction and layout, so a refresh allocates
// nothing. The data side is in ecran.cpp, each panel's painting in its own file.

#include "velmora_editor.h"

#include <juce_dsp/juce_dsp.h>

#include <moteur.h>

#include <vector>

class VelmoraEditor::Ecran : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Ecran (VelmoraProcessor& processeur);
    ~Ecran() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One refresh from the display feed; true when the display must be repainted.
    bool rafraichir();
    // Takes the peaks and sums of squares and moves the meters; true when one moved.
    bool majNiveaux();
    // New spectra when the ring moved, else the columns' fall; true when a column moved.
    bool majSpectre();
    // The magnitudes in `travail` to one set of columns (logarithmic axis, smoothing, fall).
    void versColonnes (std::vector<float>& colonnes);
    // Harmonics 2 to 10 and THD of the static curve at the analysis amplitude.
    void calculerHarmoniques();

    // Panel painters: they read the fields below and change none of them.
    void dessinerCourbe (juce::Graphics& g, const ReglagesMoteur& reglages);
    void dessinerHarmoniques (juce::Graphics& g);
    void dessinerSpectre (juce::Graphics& g);
    void dessinerLegende (juce::Graphics& g, juce::Rectangle<float> zone, juce::Colour couleur, const juce::String& texte);
    void dessinerVolume (juce::Graphics& g, const ReglagesMoteur& reglages);

    // Audio is shown (no hint): some input level, or output RMS above -59 dB.
    bool actif() const;

    static constexpr int tailleTransformee = 4096;
    static constexpr int masqueAnneau = 8191;   // the ring's 8192 slots
    static constexpr int nombreHarmoniques = 11;

    // --- Fields in declaration order. ---

    VelmoraProcessor& processeur;
    juce::dsp::FFT transformee { 12 };
    std::vector<float> fenetre;
    std::vector<float> travail;
    std::vector<float> colonnesEntree;
    std::vector<float> colonnesSortie;
    std::vector<float> colonnesAjout;
    std::vector<float> colonnesBrutes;
    int32_t dernierIndex = -1;
    int32_t ticksImmobiles = 0;
    int32_t maintienCreteEntree = 0;
    int32_t maintienCreteSortie = 0;
    float rmsEntreeDb = -100.0f;
    float rmsSortieDb = -100.0f;
    float creteEntreeDb = -100.0f;
    float creteSortieDb = -100.0f;
    float niveauEntree = 0.0f;
    float amplitudeAnalyse = 0.5f;
    float thd = 0.0f;
    float gainAutoAffiche = 0.0f;
    float ajoutAffiche = -120.0f;
    float harmoniquesDb[nombreHarmoniques] = {};
    ReglagesMoteur derniersReglages;
    juce::Rectangle<float> zoneCourbe;
    juce::Rectangle<float> zoneHarmoniques;
    juce::Rectangle<float> zoneSpectre;
    juce::Rectangle<float> zoneVolume;
    // The feed's accumulators have grown, unread, since the processor started or
    // since the last editor closed: the sample count wraps after about 12 hours
    // at 48 kHz, so the first reading only empties them.
    bool premiereLecture = true;

    JUCE_DECLARE_NON_COPYABLE (Ecran)
};
