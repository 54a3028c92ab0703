/*
 * Holds the two global palettes, builds them at static initialisation, and serves the active one
 * along with fonts and helpers. couleurPalette maps an index to each Colour member, which lets
 * effacerPalette clear every member before a builder fills it. The dark palette must be built
 * first because the light one copies its selection colours. doserAlpha scales an alpha by the
 * active palette's facteurAlpha. Suivi listens to the system's dark-mode setting and calls back
 * only when themeSombreActif's result changes.
 */
#include "theme.h"

#include <cmath>

namespace {

// The system's one base green.
const juce::Colour vertBase (0xFF17C45A);

juce::Colour noirAlpha (juce::uint8 alpha) { return juce::Colour (0xFF000000).withAlpha (alpha); }
juce::Colour blancAlpha (juce::uint8 alpha) { return juce::Colour (0xFFFFFFFF).withAlpha (alpha); }

} // namespace

Palette paletteSombre;
Palette paletteClaire;
// Stays null until ConstructionPalettes runs; lirePaletteActive falls back to the dark palette
// until then.
const Palette* paletteActive = nullptr;
// 1 forces light, 2 forces dark, and any other value follows the system, as themeSombreActif reads
// it.
int modeTheme = 0;

const juce::Colour& couleurPalette (const Palette& p, int index)
{
    // The order here defines each colour's index, so it must list every member for effacerPalette
    // to reach them all.
    const juce::Colour* const couleurs[nombreCouleursPalette] = {
        &p.fondFenetre, &p.fondZone, &p.surface, &p.bordCarte, &p.bordZone,
        &p.textePrincipal, &p.texteSecondaire, &p.texteDiscret, &p.succes, &p.alerte,
        &p.attention, &p.carteHaut, &p.carteBas, &p.ecranHaut, &p.ecranBas,
        &p.grille, &p.grilleForte, &p.signalEntree, &p.pisteBouton, &p.accentClair,
        &p.accent, &p.accentFonce, &p.accentImpair, &p.selectionHaut, &p.selectionBas,
        &p.texteSurSelection, &p.pleinHaut, &p.pleinBas, &p.voyantEteint, &p.ombreBouton,
        &p.refletCarte, &p.rainureVerticale, &p.rainureHorizontale, &p.rainureClaire,
        &p.logoLettres, &p.logoDebut, &p.logoFin, &p.fondInfobulle
    };
    // An out-of-range index is clamped to the first or last colour.
    return *couleurs[juce::jlimit (0, nombreCouleursPalette - 1, index)];
}

void effacerPalette (Palette& p)
{
    for (int i = 0; i < nombreCouleursPalette; ++i)
        const_cast<juce::Colour&> (couleurPalette (p, i)) = juce::Colour (0x00000000);
}

Palette& construirePaletteSombre()
{
    auto& p = paletteSombre;
    // Clears first, so any colour the builder does not set ends up transparent black.
    effacerPalette (p);
    p.fondFenetre = juce::Colour (0xFF070908);
    p.fondZone = juce::Colour (0xFF0E1311);
    p.surface = juce::Colour (0xFF0E1311);
    p.bordCarte = juce::Colour (0xFF1B2420);
    p.bordZone = juce::Colour (0xFF2A3832);
    p.textePrincipal = juce::Colour (0xFFE8F0EC);
    p.texteSecondaire = juce::Colour (0xFFC0D0C8);
    p.texteDiscret = juce::Colour (0x8CE8F0EC);
    p.succes = juce::Colour (0xFF22C55E);
    p.alerte = juce::Colour (0xFFEF4444);
    p.attention = juce::Colour (0xFFF59E0B);
    p.carteHaut = juce::Colour (0xFF121A16);
    p.carteBas = juce::Colour (0xFF090D0B);
    p.ecranHaut = juce::Colour (0xFF0A110D);
    p.ecranBas = juce::Colour (0xFF030605);
    p.grille = juce::Colour (0x173CF07A);
    p.grilleForte = juce::Colour (0x303CF07A);
    p.signalEntree = juce::Colour (0xFF95A59E);
    p.pisteBouton = juce::Colour (0xFF1A2420);
    p.accentClair = juce::Colour (0xFFB4FFCC);
    p.accent = juce::Colour (0xFF3CF07A);
    p.accentFonce = vertBase;
    p.accentImpair = juce::Colour (0xFFFFC35A);
    p.selectionHaut = juce::Colour (0xFFB4FFCC);
    p.selectionBas = vertBase;
    p.texteSurSelection = juce::Colour (0xFF04140A);
    p.pleinHaut = juce::Colour (0xFF12A24A);
    p.pleinBas = juce::Colour (0xFF083019);
    p.voyantEteint = juce::Colour (0xFF223028);
    p.ombreBouton = noirAlpha (115);
    p.refletCarte = blancAlpha (15);
    p.rainureVerticale = noirAlpha (140);
    p.rainureHorizontale = noirAlpha (115);
    p.rainureClaire = blancAlpha (13);
    p.logoLettres = juce::Colour (0xFFFFFFFF);
    p.logoDebut = juce::Colour (0xFFB4FFCC);
    p.logoFin = vertBase;
    p.fondInfobulle = juce::Colour (0xFF0E1311);
    p.facteurAlpha = 1.0f;
    return p;
}

// Needs paletteSombre: the selection colours are shared.
Palette& construirePaletteClaire()
{
    auto& p = paletteClaire;
    effacerPalette (p);
    p.fondFenetre = juce::Colour (0xFFF4F3F8);
    p.fondZone = juce::Colour (0xFFECEAF2);
    p.surface = juce::Colour (0xFFFFFFFF);
    p.bordCarte = juce::Colour (0xFFDDDBE6);
    p.bordZone = juce::Colour (0xFFCBC8D8);
    p.textePrincipal = juce::Colour (0xFF17151F);
    p.texteSecondaire = juce::Colour (0xFF4B485E);
    p.texteDiscret = juce::Colour (0xFF6D6A80);
    p.succes = juce::Colour (0xFF177A43);
    p.alerte = juce::Colour (0xFFC93A45);
    p.attention = juce::Colour (0xFFB45309);
    p.carteHaut = juce::Colour (0xFFFFFFFF);
    p.carteBas = juce::Colour (0xFFFAF9FC);
    p.ecranHaut = juce::Colour (0xFFFFFFFF);
    p.ecranBas = juce::Colour (0xFFF8F7FB);
    p.grille = juce::Colour (0x1F14532D);
    p.grilleForte = juce::Colour (0x3D14532D);
    p.signalEntree = juce::Colour (0xFF8D8A9E);
    p.pisteBouton = juce::Colour (0xFFE3E1EA);
    p.accentClair = juce::Colour (0xFF166534);
    p.accent = juce::Colour (0xFF15803D);
    p.accentFonce = juce::Colour (0xFF14532D);
    p.accentImpair = juce::Colour (0xFFB45309);
    p.selectionHaut = paletteSombre.selectionHaut;
    p.selectionBas = paletteSombre.selectionBas;
    p.texteSurSelection = paletteSombre.texteSurSelection;
    p.pleinHaut = juce::Colour (0xFF15803D);
    p.pleinBas = juce::Colour (0xFF0E5C2C);
    p.voyantEteint = juce::Colour (0xFFC9C6D4);
    p.ombreBouton = noirAlpha (56);
    p.refletCarte = blancAlpha (230);
    p.rainureVerticale = noirAlpha (26);
    p.rainureHorizontale = noirAlpha (20);
    p.rainureClaire = blancAlpha (230);
    p.logoLettres = juce::Colour (0xFF17151F);
    p.logoDebut = vertBase;
    p.logoFin = vertBase.darker (0.5f);
    p.fondInfobulle = juce::Colour (0xFFFFFFFF);
    // Makes doserAlpha stronger on the light palette: an amount of 0.6 gives alpha 153 on dark but
    // 1.35 on light, which is clamped to 255.
    p.facteurAlpha = 2.25f;
    return p;
}

namespace {

// Builds both palettes at load, in their order, before anything can paint.
struct ConstructionPalettes
{
    ConstructionPalettes()
    {
        construirePaletteSombre();
        construirePaletteClaire();
        // The dark palette is active from load until something changes paletteActive.
        paletteActive = &paletteSombre;
    }
};

const ConstructionPalettes constructionPalettes;

} // namespace

// After the palettes, in the same translation unit: built in this order.
SansDessin sansDessin;

const Palette& lirePaletteActive()
{
    return paletteActive != nullptr ? *paletteActive : paletteSombre;
}

juce::Colour doserAlpha (juce::Colour couleur, float quantite)
{
    // For example, 0.9 on the dark palette gives 230; anything at or below zero gives 0.
    float x = quantite * lirePaletteActive().facteurAlpha;
    x = std::min (x, 1.0f);
    juce::uint8 alpha = 0;
    if (x >= 1.0f)
        alpha = 255;
    else if (x > 0.0f)
        alpha = (juce::uint8) juce::roundToInt (x * 255.0f);
    return couleur.withAlpha (alpha);
}

bool themeSombreActif()
{
    if (modeTheme == 1)
        return false;
    if (modeTheme == 2)
        return true;
    // Any mode other than 1 or 2 follows the desktop's dark-mode setting.
    return juce::Desktop::getInstance().isDarkModeActive();
}

// Draws nothing, so a slider using this look-and-feel paints no rotary body of its own.
void SansDessin::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&)
{
}

// An empty typeface name finds no face on Linux (the text would silently not
// draw), so the defaults are named by JUCE's placeholders for the platform's
// default faces.
juce::Font police (float hauteur)
{
    // Bold with extra letter spacing, used for titles and labels.
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), hauteur, juce::Font::bold)
        .withExtraKerningFactor (0.16f);
}

juce::Font policeParDefaut (float hauteur, int style)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), hauteur, style);
}

juce::Font policeSimple (float hauteur, int style)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), hauteur, style);
}

juce::String convertirTexte (const char* texte)
{
    // A null pointer gives an empty string.
    return texte == nullptr ? juce::String() : juce::String::fromUTF8 (texte);
}

namespace dovrane::theme {

Suivi::Suivi (std::function<void (bool)> fonction) : rappel (std::move (fonction))
{
    // Records the state at construction, so the first notification calls back only if the result
    // differs from it.
    dernierEtat = themeSombreActif();
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
}

Suivi::~Suivi()
{
    // Unregisters before destruction, so the desktop holds no pointer to a destroyed listener.
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
}

void Suivi::darkModeSettingChanged()
{
    const bool sombre = themeSombreActif();
    // Skips notifications that leave the result unchanged, for example whenever modeTheme forces a
    // theme.
    if (sombre == dernierEtat)
        return;
    dernierEtat = sombre;
    if (rappel)
        rappel (sombre);
}

} // namespace dovrane::theme
