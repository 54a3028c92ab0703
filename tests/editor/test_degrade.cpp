// The row-by-row vertical gradient draws what JUCE's own gradient fill draws.

#include "outils_editeur.h"

#include <degrade.h>

TEST (Degrade, CommeLeDegradeDeJuceAuxEchelles1Et2)
{
    // A rounded-rectangle path on a 1020 by 640 canvas.
    const juce::Rectangle<float> zone (16.0f, 306.0f, 988.0f, 252.0f);
    juce::Path forme;
    forme.addRoundedRectangle (zone, 10.0f);
    const juce::Colour haut (0xFF121A16), bas (0xFFF8F7FB); // far apart: every row differs
    for (float echelle : { 1.0f, 2.0f })
    {
        // At scale 2 the image is 2040 by 1280 and the transform doubles the path, so both pixel
        // densities are compared.
        const int w = juce::roundToInt (1020 * echelle), h = juce::roundToInt (640 * echelle);
        juce::Image juce (juce::Image::ARGB, w, h, true), nous (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (juce);
            g.addTransform (juce::AffineTransform::scale (echelle));
            g.setGradientFill (juce::ColourGradient (haut, 0.0f, zone.getY(), bas, 0.0f, zone.getBottom(), false));
            g.fillPath (forme);
        }
        {
            juce::Graphics g (nous);
            g.addTransform (juce::AffineTransform::scale (echelle));
            remplirDegradeVertical (g, forme, haut, zone.getY(), bas, zone.getBottom());
        }
        int ecartMax = 0, differents = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Premultiplied, as stored: a faint edge pixel's colour has few steps.
                const auto a = juce.getPixelAt (x, y).getPixelARGB(), b = nous.getPixelAt (x, y).getPixelARGB();
                // The score for a pixel is its largest channel difference, alpha included.
                const int e = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
                ecartMax = std::max (ecartMax, e);
                differents += e > 0 ? 1 : 0;
            }
        // Beyond the ceiling of 3, fewer than a quarter of pixels may differ at all: at scale 1
        // that is under 163200 of 652800.
        EXPECT_LE (ecartMax, 3) << "scale " << echelle;
        EXPECT_LT (differents, w * h / 4) << "scale " << echelle;
    }
}
