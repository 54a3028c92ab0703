#pragma once

// The editor's colours, fonts and the look-and-feel of the knobs' inner sliders.
//
// No painter keeps a colour of its own: every one reads the palette that
// `paletteActive` points to at the moment it draws. Two palettes exist. The dark
// one is active from load until the first editor opens; from then on the light
// one is installed for good, and the dark one only colours what lies directly on
// the dark background picture (header, status line, the knobs' pointers).
//
// Message thread only. The palettes and `sansDessin` are static objects built
// when the module loads.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct Palette
{
    juce::Colour fondFenetre;        // window fill when the dark palette is active
    juce::Colour fondZone;           // inset areas: plots, selector track, switch box, Auto at rest
    juce::Colour surface;
    juce::Colour bordCarte;          // outline of the display card and the knob card
    juce::Colour bordZone;           // secondary outlines and hover fills
    juce::Colour textePrincipal;     // captions, values, status message, tooltip text
    juce::Colour texteSecondaire;    // hints, unselected styles, switch off, major ticks
    juce::Colour texteDiscret;       // titles, legends, subtitle, status line
    juce::Colour succes;
    juce::Colour alerte;             // red: meter tops above -1 dB, peak line above 0 dB
    juce::Colour attention;          // amber: the automatic setting's failure
    juce::Colour carteHaut;
    juce::Colour carteBas;
    juce::Colour ecranHaut;
    juce::Colour ecranBas;
    juce::Colour grille;
    juce::Colour grilleForte;
    juce::Colour signalEntree;
    juce::Colour pisteBouton;
    juce::Colour accentClair;
    juce::Colour accent;
    juce::Colour accentFonce;
    juce::Colour accentImpair;
    juce::Colour selectionHaut;
    juce::Colour selectionBas;
    juce::Colour texteSurSelection;
    juce::Colour pleinHaut;
    juce::Colour pleinBas;
    juce::Colour voyantEteint;
    juce::Colour ombreBouton;
    juce::Colour refletCarte;
    juce::Colour rainureVerticale;
    juce::Colour rainureHorizontale;
    juce::Colour rainureClaire;
    juce::Colour logoLettres;
    juce::Colour logoDebut;
    juce::Colour logoFin;
    juce::Colour fondInfobulle;
    float facteurAlpha = 1.0f;       // scales every translucent drawing (doserAlpha)
};

inline constexpr int nombreCouleursPalette = 38;

// The colours in record order (index 0 = fondFenetre ... 37 = fondInfobulle).
const juce::Colour& couleurPalette (const Palette& palette, int index);

extern Palette paletteSombre;
extern Palette paletteClaire;
extern const Palette* paletteActive;

// Theme override read by themeSombreActif: 0 follows the system, 1 light, 2 dark.
extern int modeTheme;

void effacerPalette (Palette& palette);
Palette& construirePaletteSombre();
Palette& construirePaletteClaire();
const Palette& lirePaletteActive();

// The colour with its alpha replaced by amount × the active palette's facteurAlpha,
// capped at opaque.
juce::Colour doserAlpha (juce::Colour couleur, float quantite);

bool themeSombreActif();

// Draws no rotary slider: the knob paints itself and keeps only the slider's mouse handling.
class SansDessin : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int largeur, int hauteur,
                           float position, float angleDebut, float angleFin,
                           juce::Slider&) override;
};

extern SansDessin sansDessin;

// Bold default sans-serif with 0.16 of extra kerning: captions, titles, badges.
juce::Font police (float hauteur);
// The default monospaced typeface: numeric read-outs.
juce::Font policeParDefaut (float hauteur, int style);
// The default sans-serif, no extra kerning: running text and small labels.
juce::Font policeSimple (float hauteur, int style);
// UTF-8 to a String; empty for a null pointer.
juce::String convertirTexte (const char* texte);

namespace dovrane::theme {

// Follows the system's dark-mode setting and calls back when it changes. The
// editor also runs `verifier` from its timer, because not every platform notifies.
class Suivi : public juce::DarkModeSettingListener
{
public:
    explicit Suivi (std::function<void (bool)> rappel);
    ~Suivi() override;

    void darkModeSettingChanged() override;

    std::function<void (bool)> rappel;
    bool dernierEtat = false;

    JUCE_DECLARE_NON_COPYABLE (Suivi)
};

} // namespace dovrane::theme
