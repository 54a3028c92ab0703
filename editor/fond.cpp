#include "fond.h"

#include "theme.h"

#include <ressources_velmora.h>

#include <cmath>

// The byte count comes with the embedded data itself, so that another picture
// can never be read past its end.
const void* donneesFond() { return ressources::fond_jpg; }
int tailleDonneesFond() { return ressources::fond_jpgSize; }

namespace {

// Stands in for a picture that fails to decode: dark, so that the header and
// the status line keep their light text readable.
const juce::Colour couleurSansImage (0xFF1A1A22);

void decoderImage (Fond& fond)
{
    if (fond.jpeg != nullptr && fond.taille > 0)
        fond.image = juce::ImageCache::getFromMemory (fond.jpeg, fond.taille);
}

void construireCache (Fond& fond, int u, int v, float m, const std::function<void (juce::Graphics&)>& dessus)
{
    if (! fond.image.isValid())
        decoderImage (fond);

    fond.cache = juce::Image (juce::Image::RGB, u, v, false, juce::NativeImageType());
    juce::Graphics g (fond.cache);
    if (fond.image.isValid())
    {
        const juce::RectanglePlacement couvrir (juce::RectanglePlacement::fillDestination);
        g.drawImageTransformed (fond.image, couvrir.getTransformToFit (fond.image.getBounds().toFloat(),
                                                                       { 0.0f, 0.0f, (float) u, (float) v }));
    }
    else
    {
        g.fillAll (couleurSansImage);
    }

    g.addTransform (juce::AffineTransform::scale (m));
    const juce::DropShadow ombre (juce::Colours::black.withAlpha ((juce::uint8) 107), 20, { 0, 6 });
    for (const auto& c : fond.cartes)
    {
        juce::Path forme;
        forme.addRoundedRectangle (c.x, c.y, c.largeur, c.hauteur,
                                   juce::jmin (c.rayon, c.largeur * 0.5f, c.hauteur * 0.5f));
        ombre.drawForPath (g, forme);
    }
    if (dessus)
        dessus (g);
}

} // namespace

bool dessinerFond (juce::Graphics& g, Fond& fond, int largeur, int hauteur,
                   const std::function<void (juce::Graphics&)>& dessus)
{
    if (paletteActive != &paletteClaire)
    {
        g.fillAll (lirePaletteActive().fondFenetre);
        return false;
    }

    // One cache pixel per physical pixel: the cache is keyed by its size there.
    const float m = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    // No screen gives a window this many physical pixels (the window at 400 %
    // has 10.4 million): such a size would take gigabytes, or overflow the
    // image's pixel count and crash. No background then, as for an empty window.
    constexpr double pixelsMax = 1 << 25;
    if (! std::isfinite (m) || (double) largeur * m * (double) hauteur * m > pixelsMax)
        return false;
    const int u = juce::roundToInt ((float) largeur * m), v = juce::roundToInt ((float) hauteur * m);
    if (u < 1 || v < 1)
        return false;

    if (! fond.cache.isValid() || fond.cache.getWidth() != u || fond.cache.getHeight() != v)
        construireCache (fond, u, v, m, dessus);

    juce::Graphics::ScopedSaveState etat (g);
    g.setOpacity (1.0f);
    const juce::RectanglePlacement etirer (juce::RectanglePlacement::stretchToFit);
    g.drawImageTransformed (fond.cache, etirer.getTransformToFit (fond.cache.getBounds().toFloat(),
                                                                  { 0.0f, 0.0f, (float) largeur, (float) hauteur }));
    return true;
}
