// The background: the embedded picture itself, its cache at the physical pixel
// size, the cards' shadows, the failed-decode fill and the dark palette's flat fill.

#include "outils_editeur.h"

#include <fond.h>

namespace {

juce::MemoryBlock fichierFond()
{
    juce::MemoryBlock octets;
    juce::File (juce::String (VELMORA_DOSSIER_RESSOURCES)).getChildFile ("fond.jpg").loadFileAsData (octets);
    return octets;
}

// The picture decoded apart from the editor and its image cache.
juce::Image imageDeReference()
{
    juce::MemoryInputStream flux (donneesFond(), (size_t) tailleDonneesFond(), false);
    return juce::JPEGImageFormat().decodeImage (flux);
}

float luminance (juce::Colour c)
{
    return (0.2126f * (float) c.getRed() + 0.7152f * (float) c.getGreen() + 0.0722f * (float) c.getBlue()) / 255.0f;
}

// Mean of the picture's 2 x 2 block under a window pixel.
juce::Colour moyenne2x2 (const juce::Image& image, int x, int y)
{
    int r = 0, v = 0, b = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
        {
            const auto c = image.getPixelAt (2 * x + dx, 2 * y + dy);
            r += c.getRed();
            v += c.getGreen();
            b += c.getBlue();
        }
    return juce::Colour ((juce::uint8) ((r + 2) / 4), (juce::uint8) ((v + 2) / 4), (juce::uint8) ((b + 2) / 4));
}

// Paints the editor alone (no children) into an image at a scale, as the host would.
juce::Image peindre (VelmoraEditor& e, float echelle)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) e.getWidth() * echelle),
                       juce::roundToInt ((float) e.getHeight() * echelle), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (echelle));
    e.paint (g);
    return image;
}

// Restores the active palette whatever a test sets.
struct PaletteTemporaire
{
    explicit PaletteTemporaire (const Palette& p) : avant (paletteActive) { paletteActive = &p; }
    ~PaletteTemporaire() { paletteActive = avant; }
    const Palette* avant;
};

} // namespace

// Baseline JFIF, 8 bits, three components, 2040 x 1280; the size the window hands
// to the decoder is the embedded data's own, which is the committed file's, and it
// ends exactly on the end-of-image marker.
TEST (ImageFond, JpegBaselineJfifDeuxFoisLaFenetre)
{
    const auto* o = static_cast<const juce::uint8*> (donneesFond());
    const int n = tailleDonneesFond();
    ASSERT_NE (o, nullptr);
    ASSERT_GT (n, 1000);
    EXPECT_EQ ((size_t) n, fichierFond().getSize()) << "the byte count is the embedded file's";
    EXPECT_EQ (std::memcmp (o, fichierFond().getData(), (size_t) n), 0);

    ASSERT_EQ (o[0], 0xFF);
    ASSERT_EQ (o[1], 0xD8) << "SOI";
    ASSERT_EQ (o[2], 0xFF);
    ASSERT_EQ (o[3], 0xE0) << "APP0 right after SOI";
    EXPECT_EQ (std::memcmp (o + 6, "JFIF\0", 5), 0);
    EXPECT_EQ (o[n - 2], 0xFF);
    EXPECT_EQ (o[n - 1], 0xD9) << "EOI at the last two bytes";

    // Walk the marker segments up to the first scan.
    int sof0 = -1, autresSof = 0, p = 2;
    while (p + 4 <= n && o[p] == 0xFF && o[p + 1] != 0xDA)
    {
        const int marqueur = o[p + 1];
        const int longueur = (o[p + 2] << 8) | o[p + 3];
        if (marqueur == 0xC0)
            sof0 = p;
        else if (marqueur >= 0xC1 && marqueur <= 0xCF && marqueur != 0xC4 && marqueur != 0xC8 && marqueur != 0xCC)
            ++autresSof;
        p += 2 + longueur;
    }
    ASSERT_LT (p + 1, n);
    EXPECT_EQ (o[p + 1], 0xDA) << "the segments lead to a scan";
    ASSERT_GT (sof0, 0) << "baseline frame (SOF0)";
    EXPECT_EQ (autresSof, 0) << "no progressive or extended frame";
    EXPECT_EQ (o[sof0 + 4], 8) << "8 bits";
    EXPECT_EQ ((o[sof0 + 5] << 8) | o[sof0 + 6], 1280);
    EXPECT_EQ ((o[sof0 + 7] << 8) | o[sof0 + 8], 2040);
    EXPECT_EQ (o[sof0 + 9], 3) << "three components";

    const auto image = juce::ImageCache::getFromMemory (o, n);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 2040);
    EXPECT_EQ (image.getHeight(), 1280);
    enregistrerPng (image, "fond_image.png");

    // Dark where the header and the status line write their light text (window
    // rectangles at twice the size), brighter in the middle where the traces run.
    // Only the faint grid lines stand out there.
    struct Eclat { float moyen = 0.0f, max = 0.0f; };
    const auto mesurer = [&image] (juce::Rectangle<int> zone)
    {
        Eclat e;
        for (int y = zone.getY() * 2; y < zone.getBottom() * 2; ++y)
            for (int x = zone.getX() * 2; x < zone.getRight() * 2; ++x)
            {
                const float l = luminance (image.getPixelAt (x, y));
                e.moyen += l;
                e.max = std::max (e.max, l);
            }
        e.moyen /= (float) (zone.getWidth() * zone.getHeight() * 4);
        return e;
    };
    for (const auto& [zone, nom] : { std::pair { juce::Rectangle<int> { 16, 12, 988, 36 }, "header" },
                                     { juce::Rectangle<int> { 22, 564, 976, 18 }, "status line" } })
    {
        const auto e = mesurer (zone);
        EXPECT_LT (e.moyen, 0.08f) << nom;
        EXPECT_LT (e.max, 0.3f) << nom;
    }
    const auto milieu = mesurer ({ 16, 150, 988, 340 });
    EXPECT_GT (milieu.max, 0.8f) << "the traces glow";
    EXPECT_GT (milieu.moyen, 0.1f);
}

// At scale 2 the window's corner is the picture's own pixels; at scale 1 each
// window pixel is about the mean of the picture's 2 x 2 block under it. The
// cache is built once per physical size and every resized drops it.
TEST_F (EssaiEditeur, FondAuPixelPhysique)
{
    auto& e = ouvrir();
    EXPECT_EQ (e.fond->jpeg, donneesFond());
    EXPECT_EQ (e.fond->taille, tailleDonneesFond()) << "the window hands the decoder the embedded data's size";
    const auto reference = imageDeReference();
    ASSERT_TRUE (reference.isValid());

    const auto deux = peindre (e, 2.0f);
    ASSERT_TRUE (e.fond->cache.isValid());
    EXPECT_EQ (e.fond->cache.getWidth(), 2040);
    EXPECT_EQ (e.fond->cache.getHeight(), 1280);
    EXPECT_EQ (e.fond->cache.getFormat(), juce::Image::RGB);
    EXPECT_TRUE (e.fond->image.isValid());
    int ecartMax = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 28; ++x)
        {
            const auto lu = deux.getPixelAt (x, y), attendu = reference.getPixelAt (x, y);
            ecartMax = std::max ({ ecartMax, std::abs (lu.getRed() - attendu.getRed()),
                                   std::abs (lu.getGreen() - attendu.getGreen()),
                                   std::abs (lu.getBlue() - attendu.getBlue()) });
        }
    EXPECT_LE (ecartMax, 1) << "scale 2: one picture pixel per physical pixel";

    const auto un = peindre (e, 1.0f);
    EXPECT_EQ (e.fond->cache.getWidth(), 1020) << "another physical size rebuilds the cache";
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 5, 3 }, { 13, 9 }, { 1010, 600 }, { 3, 300 }, { 500, 630 } })
        EXPECT_TRUE (procheDe (un.getPixelAt (x, y), moyenne2x2 (reference, x, y), 3)) << x << ", " << y;

    // A warm cache is drawn as it is: a mark put into it shows on the next paint...
    e.fond->cache.setPixelAt (2, 2, juce::Colours::magenta);
    EXPECT_EQ (peindre (e, 1.0f).getPixelAt (2, 2), juce::Colours::magenta);
    // ...until a resized drops it and the next paint rebuilds it from the picture.
    e.resized();
    EXPECT_FALSE (e.fond->cache.isValid());
    EXPECT_TRUE (procheDe (peindre (e, 1.0f).getPixelAt (2, 2), moyenne2x2 (reference, 2, 2), 3));
    EXPECT_TRUE (e.fond->cache.isValid());
}

// The cards cast their shadow on the picture: just below the knob card it is
// clearly darker than the picture itself, and away from every card it is not.
TEST_F (EssaiEditeur, OmbreSousLaCarteDesBoutons)
{
    auto& e = ouvrir();
    const auto reference = imageDeReference();
    const auto un = peindre (e, 1.0f);
    const int sous = e.zoneCarte.getBottom() + 3;
    for (int x : { 100, 500, 900 })
    {
        const float ombre = luminance (un.getPixelAt (x, sous)), image = luminance (moyenne2x2 (reference, x, sous));
        EXPECT_LT (ombre, 0.8f * image) << "x " << x;
    }
    const int loin = 625; // 67 pixels below the card, beyond the blur
    EXPECT_TRUE (procheDe (un.getPixelAt (500, loin), moyenne2x2 (reference, 500, loin), 3));

    // The same at scale 2.
    const auto deux = peindre (e, 2.0f);
    EXPECT_LT (luminance (deux.getPixelAt (1000, 2 * sous)), 0.8f * luminance (reference.getPixelAt (1000, 2 * sous)));
}

// A picture that cannot be decoded leaves the image invalid and the cache the
// flat dark fill, shadows included; each rebuild tries to decode again.
TEST_F (EssaiEditeur, ImageIlliseableDonneLeFondUni)
{
    auto& e = ouvrir();
    static juce::uint8 bruit[4096];
    juce::Random hasard (12);
    for (auto& o : bruit)
        o = (juce::uint8) hasard.nextInt (256);

    // A JPEG whose header is intact up to a frame with no lines.
    static juce::HeapBlock<juce::uint8> sansLignes;
    sansLignes.malloc (tailleDonneesFond());
    std::memcpy (sansLignes.get(), donneesFond(), (size_t) tailleDonneesFond());
    for (int p = 2; p + 9 < tailleDonneesFond(); ++p)
        if (sansLignes[p] == 0xFF && sansLignes[p + 1] == 0xC0)
        {
            sansLignes[p + 5] = sansLignes[p + 6] = 0;
            break;
        }

    struct Cas { const void* donnees; int taille; const char* nom; };
    const Cas cas[] = {
        { bruit, (int) sizeof (bruit), "noise" },
        { sansLignes.get(), tailleDonneesFond(), "frame of height 0" },
        { donneesFond(), 0, "no bytes" },
        { nullptr, 0, "no data" },
    };
    const auto uni = juce::Colour (0xFF1A1A22);
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        e.fond->jpeg = c.donnees;
        e.fond->taille = c.taille;
        e.fond->image = juce::Image();
        e.resized();
        const auto un = peindre (e, 1.0f);
        EXPECT_FALSE (e.fond->image.isValid());
        ASSERT_TRUE (e.fond->cache.isValid());
        EXPECT_EQ (un.getPixelAt (2, 2), uni);
        EXPECT_EQ (un.getPixelAt (1015, 635), uni);
        EXPECT_LT (luminance (un.getPixelAt (500, e.zoneCarte.getBottom() + 3)), 0.7f * luminance (uni))
            << "the shadows are still drawn";
    }

    // Back to the real picture: the next rebuild decodes it.
    e.fond->jpeg = donneesFond();
    e.fond->taille = tailleDonneesFond();
    e.resized();
    peindre (e, 1.0f);
    EXPECT_TRUE (e.fond->image.isValid());
}

// Under the dark palette the background is its flat window colour, without
// shadows; a window of no width draws no background and still paints the rest.
TEST_F (EssaiEditeur, FondUniEtFenetreVide)
{
    auto& e = ouvrir();
    {
        PaletteTemporaire sombre (paletteSombre);
        const auto un = peindre (e, 1.0f);
        EXPECT_EQ (un.getPixelAt (2, 2), paletteSombre.fondFenetre);
        EXPECT_EQ (un.getPixelAt (500, e.zoneCarte.getBottom() + 3), paletteSombre.fondFenetre) << "no shadow";
        EXPECT_FALSE (e.fond->cache.isValid()) << "no picture needed";
    }

    e.setSize (0, 640);
    juce::Image image (juce::Image::ARGB, 200, 640, true);
    {
        juce::Graphics g (image);
        e.paint (g);
    }
    EXPECT_FALSE (e.fond->cache.isValid());
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::transparentBlack) << "no background";
    int encre = 0;
    for (int y = 19; y < 42; ++y)
        for (int x = 16; x < 140; ++x)
            encre += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
    EXPECT_GT (encre, 150) << "the logo is still drawn";

    // Nor does a window of more physical pixels than any screen gives (a
    // cache of that size took gigabytes, or overflowed and crashed), at
    // once, whether by its size or by its scale.
    struct Cas
    {
        int largeur, hauteur;
        float echelle;
    };
    for (const auto& c : { Cas { 23200, 23200, 1.0f }, Cas { 16384, 16384, 1.0f }, Cas { 1020, 640, 100.0f },
                           Cas { 1020, 640, 1e9f } })
    {
        e.fond->cache = {};
        juce::Image petite (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (petite);
        g.addTransform (juce::AffineTransform::scale (c.echelle));
        EXPECT_FALSE (dessinerFond (g, *e.fond, c.largeur, c.hauteur)) << c.largeur << " x " << c.hauteur << " at " << c.echelle;
        EXPECT_FALSE (e.fond->cache.isValid());
    }
    // The window at 400 % keeps its background.
    juce::Image petite (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (petite);
    g.addTransform (juce::AffineTransform::scale (4.0f));
    EXPECT_TRUE (dessinerFond (g, *e.fond, 1020, 640));
    EXPECT_EQ (e.fond->cache.getWidth(), 4080);
}
