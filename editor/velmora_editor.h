#pragma once

// The plug-in window: 1020 × 640, fixed. From top to bottom: the header (logo,
// subtitle, Auto button), the display, the knob card (Drive, the style
// selector, five small knobs, the auto-gain switch) and the status line.
//
// Message thread only. A 33 ms timer reads what other threads write (the link
// flag, the Auto's state and message, the display feed, all without holding a
// lock while painting) and repaints only what changed. The timer starts as the
// last step of construction and stops as the first step of destruction, so no
// tick ever sees a half-built window: hosts open and close editors while audio runs.

#include <juce_audio_processors/juce_audio_processors.h>

#include "clavier_hote.h"
#include "fond.h"
#include "pied.h"
#include "theme.h"

#include <memory>

class VelmoraProcessor;

class VelmoraEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit VelmoraEditor (VelmoraProcessor& processeur);
    ~VelmoraEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    void rafraichirEcran();
    // True when the factor, latency or rate the status line shows moved since
    // the last call; it then takes the new ones.
    bool reglagesPiedChanges();
    void appliquerPalette();
    void dessinerCarteBoutons (juce::Graphics& g);

    // What the status line shows now (see pied.h).
    TextesPied textesPied() const;

    class Ecran;
    class Bouton;
    class Selecteur;
    class Interrupteur;
    class BoutonAuto;

    static constexpr int largeurFenetre = 1020;
    static constexpr int hauteurFenetre = 640;
    static constexpr int periodeMs = 33;
    static constexpr int ticsParVerificationTheme = 30;

    // --- Members in declaration order: built in this order, taken down in reverse. ---

    VelmoraProcessor& processeur;
    std::unique_ptr<Ecran> ecran;
    std::unique_ptr<Bouton> boutonDrive;
    std::unique_ptr<Bouton> boutonTon;
    std::unique_ptr<Bouton> boutonCaractere;
    std::unique_ptr<Bouton> boutonCoupeBas;
    std::unique_ptr<Bouton> boutonMix;
    std::unique_ptr<Bouton> boutonSortie;
    std::unique_ptr<Selecteur> selecteur;
    std::unique_ptr<Interrupteur> interrupteur;
    std::unique_ptr<BoutonAuto> boutonAuto;
    juce::String messageAuto;
    juce::LookAndFeel_V4 apparence;       // the tooltip window's only
    juce::TooltipWindow infobulles;
    bool relieAffiche = false;
    // The oversampling factor, latency and rate the status line shows: a host
    // changes the rate with the window open (deactivated, set up, activated).
    int facteurAffiche = 0;
    int latenceAffichee = 0;
    double frequenceAffichee = 0.0;
    juce::Rectangle<int> zoneEntete;
    juce::Rectangle<int> zoneEcran;
    juce::Rectangle<int> zoneCarte;
    juce::Rectangle<int> zonePied;
    dovrane::theme::Suivi suivi;
    int tics = 0;
    std::unique_ptr<Fond> fond;

private:
    // The knob card's glow behind Drive, rendered once per physical scale.
    juce::Image lueur;
    juce::Colour couleurLueur;

    // Keeps the X input focus with the host while the window lives: the
    // window takes no keys, and a click in it must not take the host's.
    ClavierHote clavierHote { *this };

    bool dessinerFond (juce::Graphics& g);
    void dessinerEntete (juce::Graphics& g);
    void dessinerPied (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraEditor)
};
