// Palettes, alpha rule, fonts and the dark-mode follower.

#include "outils_editeur.h"

#include <textes.h>

namespace {

// Expected ARGB of one palette slot, for the dark and the light palette.
struct Couleurs
{
    juce::uint32 sombre, claire;
};

// Field order of the record: 0 fondFenetre ... 37 fondInfobulle.
const Couleurs attendues[nombreCouleursPalette] = {
    { 0xFF070908, 0xFFF4F3F8 }, { 0xFF0E1311, 0xFFECEAF2 }, { 0xFF0E1311, 0xFFFFFFFF }, { 0xFF1B2420, 0xFFDDDBE6 },
    { 0xFF2A3832, 0xFFCBC8D8 }, { 0xFFE8F0EC, 0xFF17151F }, { 0xFFC0D0C8, 0xFF4B485E }, { 0x8CE8F0EC, 0xFF6D6A80 },
    { 0xFF22C55E, 0xFF177A43 }, { 0xFFEF4444, 0xFFC93A45 }, { 0xFFF59E0B, 0xFFB45309 }, { 0xFF121A16, 0xFFFFFFFF },
    { 0xFF090D0B, 0xFFFAF9FC }, { 0xFF0A110D, 0xFFFFFFFF }, { 0xFF030605, 0xFFF8F7FB }, { 0x173CF07A, 0x1F14532D },
    { 0x303CF07A, 0x3D14532D }, { 0xFF95A59E, 0xFF8D8A9E }, { 0xFF1A2420, 0xFFE3E1EA }, { 0xFFB4FFCC, 0xFF166534 },
    { 0xFF3CF07A, 0xFF15803D }, { 0xFF17C45A, 0xFF14532D }, { 0xFFFFC35A, 0xFFB45309 }, { 0xFFB4FFCC, 0xFFB4FFCC },
    { 0xFF17C45A, 0xFF17C45A }, { 0xFF04140A, 0xFF04140A }, { 0xFF12A24A, 0xFF15803D }, { 0xFF083019, 0xFF0E5C2C },
    { 0xFF223028, 0xFFC9C6D4 }, { 0x73000000, 0x38000000 }, { 0x0FFFFFFF, 0xE6FFFFFF }, { 0x8C000000, 0x1A000000 },
    { 0x73000000, 0x14000000 }, { 0x0DFFFFFF, 0xE6FFFFFF }, { 0xFFFFFFFF, 0xFF17151F }, { 0xFFB4FFCC, 0xFF17C45A },
    { 0xFF17C45A, 0xFF0F823C }, { 0xFF0E1311, 0xFFFFFFFF },
};

} // namespace

// Reads each slot by index through couleurPalette and compares exact ARGB values. The sizeof check
// fails if Palette gains a field or padding that this table does not cover.
TEST (Palettes, LesTrenteHuitCouleursEtLeFacteurAlpha)
{
    for (int i = 0; i < nombreCouleursPalette; ++i)
    {
        EXPECT_EQ (couleurPalette (paletteSombre, i).getARGB(), attendues[i].sombre) << "dark, colour " << i;
        EXPECT_EQ (couleurPalette (paletteClaire, i).getARGB(), attendues[i].claire) << "light, colour " << i;
    }
    EXPECT_EQ (paletteSombre.facteurAlpha, 1.0f);
    EXPECT_EQ (paletteClaire.facteurAlpha, 2.25f);
    // The record holds nothing else: 38 colours and the factor.
    EXPECT_EQ (sizeof (Palette), nombreCouleursPalette * sizeof (juce::Colour) + sizeof (float));
}

// Clearing sets every colour to ARGB 0 but must leave facteurAlpha at 2.25.
TEST (Palettes, EffacerLaisseLeFacteurAlpha)
{
    Palette p = paletteClaire;
    effacerPalette (p);
    for (int i = 0; i < nombreCouleursPalette; ++i)
        EXPECT_EQ (couleurPalette (p, i).getARGB(), 0u) << i;
    EXPECT_EQ (p.facteurAlpha, 2.25f);
}

TEST (Palettes, ActiveAvantEtApresLePremierEditeur)
{
    // Before any editor exists, the active palette starts as the dark one.
    EXPECT_EQ (paletteAuDemarrage, &paletteSombre);

    // Whatever the system says, the window installs the light palette.
    const int avant = modeTheme;
    // modeTheme is a shared global, saved and restored so later tests see its earlier value; 2
    // makes the system report dark.
    modeTheme = 2;
    {
        VelmoraProcessor processeur;
        VelmoraEditor editeur (processeur);
        EXPECT_EQ (&lirePaletteActive(), &paletteClaire);
        // dernierEtat is true because the system reports dark, even though the light palette is
        // installed.
        EXPECT_TRUE (editeur.suivi.dernierEtat);
    }
    EXPECT_EQ (&lirePaletteActive(), &paletteClaire) << "stays after the window closes";
    modeTheme = avant;
}

// doserAlpha replaces the colour's own alpha (0x8C here) with quantite × 255 × facteurAlpha,
// rounded and clamped to 0…255. Dark: 0.6 × 255 = 153. Light: 0.2 × 2.25 × 255 = 114.75 → 115, and
// 0.5 × 2.25 = 1.125 clamps to 255.
TEST (Palettes, DoserAlphaSousChaquePalette)
{
    const auto* avant = paletteActive;
    struct Cas { const Palette* palette; float quantite; int alpha; };
    const Cas cas[] = {
        { &paletteSombre, 0.0f, 0 },   { &paletteSombre, -1.0f, 0 }, { &paletteSombre, 0.5f, 128 },
        { &paletteSombre, 0.6f, 153 }, { &paletteSombre, 1.0f, 255 }, { &paletteSombre, 7.0f, 255 },
        { &paletteClaire, 0.0f, 0 },   { &paletteClaire, 0.2f, 115 }, { &paletteClaire, 0.5f, 255 },
        { &paletteClaire, 0.6f, 255 },
    };
    for (const auto& c : cas)
    {
        paletteActive = c.palette;
        const auto dose = doserAlpha (juce::Colour (0x8C123456), c.quantite);
        EXPECT_EQ (dose.getAlpha(), c.alpha) << c.quantite << (c.palette == &paletteClaire ? " light" : " dark");
        // The RGB bits stay 0x123456; only alpha changes.
        EXPECT_EQ (dose.getARGB() & 0xFFFFFFu, 0x123456u);
    }
    paletteActive = avant;
}

// police is bold with extra kerning 0.16, policeSimple adds no kerning, and policeParDefaut uses
// the platform's default monospaced family.
TEST (Polices, FamillesStylesEtEspacement)
{
    const auto titre = police (10.5f);
    EXPECT_TRUE (titre.isBold());
    EXPECT_FLOAT_EQ (titre.getExtraKerningFactor(), 0.16f);
    EXPECT_FLOAT_EQ (titre.getHeight(), 10.5f);

    const auto simple = policeSimple (11.5f, juce::Font::bold);
    EXPECT_TRUE (simple.isBold());
    EXPECT_FLOAT_EQ (simple.getExtraKerningFactor(), 0.0f);

    const auto chiffres = policeParDefaut (12.0f, juce::Font::bold);
    EXPECT_EQ (chiffres.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());

    // Every font the painters use must find a face with glyphs on this system:
    // a font without one draws nothing, silently.
    for (const auto& f : { police (11.0f), policeSimple (11.0f, 0), policeSimple (11.0f, 1),
                           policeParDefaut (12.0f, 0), policeParDefaut (21.0f, 1) })
    {
        // A width above 10 pixels for an eight-character string shows that the face has glyph
        // metrics; the drawing below checks real pixels too.
        EXPECT_GT (f.getStringWidthFloat ("AUTO 0,5"), 10.0f) << f.getTypefaceName() << " " << f.getTypefaceStyle();
        juce::Image image (juce::Image::ARGB, 80, 30, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::black);
            g.setFont (f);
            g.drawText ("AUTO 0,5", 0, 0, 80, 30, juce::Justification::centred);
        }
        // Counts pixels above alpha 128 from black text on a transparent 80 × 30 image; 40 is a
        // low floor that any rendered glyphs pass.
        int encres = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
                encres += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        EXPECT_GT (encres, 40) << "text did not draw with " << f.getTypefaceName() << " " << f.getTypefaceStyle();
    }
}

TEST (Polices, ConvertirTexte)
{
    // A null pointer yields an empty string instead of failing.
    EXPECT_TRUE (convertirTexte (nullptr).isEmpty());
    const auto t = convertirTexte ("\xe2\x88\x92" "18");
    // The three UTF-8 bytes of the minus sign must become one character, so the text has length 3
    // and starts with U+2212.
    EXPECT_EQ (t.length(), 3);
    EXPECT_EQ ((int) t[0], 0x2212);
}

// Suivi calls back only when the dark state read from modeTheme differs from dernierEtat. It
// starts from the current state without calling back, and repeated notifications with no change do
// nothing.
TEST (Suivi, AppelleUneFoisParChangement)
{
    const int avant = modeTheme;
    modeTheme = 1;
    int appels = 0;
    bool dernier = true;
    {
        dovrane::theme::Suivi suivi ([&] (bool sombre) { ++appels; dernier = sombre; });
        EXPECT_FALSE (suivi.dernierEtat);
        // Two notifications while still non-dark: no call.
        suivi.darkModeSettingChanged();
        suivi.darkModeSettingChanged();
        EXPECT_EQ (appels, 0);
        modeTheme = 2;
        // Switching to 2 gives exactly one call, with true, despite two notifications.
        suivi.darkModeSettingChanged();
        suivi.darkModeSettingChanged();
        EXPECT_EQ (appels, 1);
        EXPECT_TRUE (dernier);
        modeTheme = 1;
        // Back to 1: the second call reports false.
        suivi.darkModeSettingChanged();
        EXPECT_EQ (appels, 2);
        EXPECT_FALSE (dernier);
    }
    modeTheme = avant;
}
