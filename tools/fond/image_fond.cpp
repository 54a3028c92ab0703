#include "image_fond.h"

#include <cmath>

namespace {

// The committed picture must be what this tool makes on any machine, byte for
// byte (a ctest compares them). The C library's sin, tanh and exp pick code
// paths by processor and may differ in the last bit, so the picture uses only
// these series, plain arithmetic and square roots; the strokes use mitered
// joints and butt ends, which JUCE builds without trigonometry.
double exponentielle (double x)
{
    const double ln2 = 0.6931471805599453;
    const double k = std::nearbyint (x / ln2);
    const double r = x - k * ln2;
    double terme = 1.0, somme = 1.0;
    for (int n = 1; n < 24; ++n)
    {
        terme *= r / n;
        somme += terme;
    }
    return std::ldexp (somme, (int) k);
}

double sinus (double x)
{
    const double pi = 3.141592653589793;
    x -= 2.0 * pi * std::nearbyint (x / (2.0 * pi));
    if (x > pi / 2)
        x = pi - x;
    else if (x < -pi / 2)
        x = -pi - x;
    double terme = x, somme = x;
    for (int n = 1; n < 14; ++n)
    {
        terme *= -x * x / ((2 * n) * (2 * n + 1));
        somme += terme;
    }
    return somme;
}

double tangenteHyperbolique (double x)
{
    return 1.0 - 2.0 / (exponentielle (2.0 * x) + 1.0);
}

// JUCE's Gaussian kernel, with the exponential above.
void remplirGaussien (juce::ImageConvolutionKernel& noyau, int taille, double rayon)
{
    const int c = taille / 2;
    for (int y = 0; y < taille; ++y)
        for (int x = 0; x < taille; ++x)
            noyau.setKernelValue (x, y, (float) exponentielle (-((x - c) * (x - c) + (y - c) * (y - c))
                                                               / (2.0 * rayon * rayon)));
    noyau.setOverallSum (1.0f);
}

constexpr float W = (float) largeurImageFond;
constexpr float H = (float) hauteurImageFond;

// The screen: darkest at the top and bottom edges, a soft bloom in the middle,
// darker corners as behind a curved glass.
void dessinerEcran (juce::Graphics& g)
{
    juce::ColourGradient vertical (juce::Colour (0xFF020805), 0.0f, 0.0f, juce::Colour (0xFF020805), 0.0f, H, false);
    vertical.addColour (0.10, juce::Colour (0xFF05150E));
    vertical.addColour (0.30, juce::Colour (0xFF0A2217));
    vertical.addColour (0.50, juce::Colour (0xFF0E2B1D));
    vertical.addColour (0.70, juce::Colour (0xFF0A2217));
    vertical.addColour (0.90, juce::Colour (0xFF05150E));
    g.setGradientFill (vertical);
    g.fillAll();

    juce::ColourGradient coins (juce::Colours::transparentBlack, W * 0.5f, H * 0.5f,
                                juce::Colours::black.withAlpha (0.45f), 0.0f, 0.0f, true);
    coins.addColour (0.55, juce::Colours::transparentBlack);
    g.setGradientFill (coins);
    g.fillAll();
}

// Square divisions of 160 px centred on the screen, with small ticks every
// fifth of a division along the two centre axes.
void dessinerGraticule (juce::Graphics& g)
{
    const float pas = 160.0f, cx = W * 0.5f, cy = H * 0.5f;
    const auto ligne = juce::Colour (0xFF5AF59A);

    g.setColour (ligne.withAlpha (0.075f));
    for (float x = cx - pas * 7; x <= W; x += pas)
        if (x >= 0.0f)
            g.fillRect (x - 1.0f, 0.0f, 2.0f, H);
    for (float y = cy - pas * 4; y <= H; y += pas)
        if (y >= 0.0f)
            g.fillRect (0.0f, y - 1.0f, W, 2.0f);

    g.setColour (ligne.withAlpha (0.12f));
    g.fillRect (cx - 1.0f, 0.0f, 2.0f, H);
    g.fillRect (0.0f, cy - 1.0f, W, 2.0f);
    for (float x = cx - pas * 7; x <= W; x += pas / 5)
        if (x >= 0.0f)
            g.fillRect (x - 1.0f, cy - 9.0f, 2.0f, 18.0f);
    for (float y = cy - pas * 4; y <= H; y += pas / 5)
        if (y >= 0.0f)
            g.fillRect (cx - 9.0f, y - 1.0f, 18.0f, 2.0f);
}

// One wave over three periods, through a tanh of the given drive normalised to
// the same peak: drive near 0 is the sine, 2.2 a rounded clip, 12 almost square.
juce::Path trace (float drive, float phase)
{
    const float periode = W / 3.0f, amplitude = H * 0.25f, cy = H * 0.5f;
    const auto forme = [=] (double s)
    { return drive < 0.01f ? s : tangenteHyperbolique (drive * s) / tangenteHyperbolique (drive); };
    juce::Path p;
    for (float x = -8.0f; x <= W + 8.0f; x += 1.0f)
    {
        const double s = sinus (2.0 * 3.141592653589793 * x / periode + phase);
        const float y = cy - amplitude * (float) forme (s);
        if (x < -7.5f)
            p.startNewSubPath (x, y);
        else
            p.lineTo (x, y);
    }
    return p;
}

struct Trace
{
    float drive;
    juce::Colour couleur;
    float eclat; // brightness of the core line
};

const Trace traces[3] = {
    { 0.0f, juce::Colour (0xFF6FF2A0), 0.62f },
    { 2.2f, juce::Colour (0xFF8DFFB6), 0.78f },
    { 12.0f, juce::Colour (0xFFC4FFD8), 0.94f },
};

// The phosphor's glow: the traces drawn thick at a quarter of the size, blurred,
// then laid under the sharp lines at full size.
juce::Image halo()
{
    const int q = 4;
    juce::Image petit (juce::Image::ARGB, largeurImageFond / q, hauteurImageFond / q, true);
    {
        juce::Graphics g (petit);
        g.addTransform (juce::AffineTransform::scale (1.0f / (float) q));
        for (const auto& t : traces)
        {
            g.setColour (t.couleur.withAlpha (0.30f * t.eclat));
            g.strokePath (trace (t.drive, 0.35f), juce::PathStrokeType (34.0f, juce::PathStrokeType::mitered,
                                                                        juce::PathStrokeType::butt));
        }
    }
    juce::ImageConvolutionKernel flou (21);
    remplirGaussien (flou, 21, 4.5);
    flou.applyToImage (petit, petit, petit.getBounds());
    flou.applyToImage (petit, petit, petit.getBounds());
    return petit;
}

void dessinerTraces (juce::Graphics& g)
{
    {
        juce::Graphics::ScopedSaveState etat (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto h = halo();
        g.drawImageTransformed (h, juce::AffineTransform::scale (W / (float) h.getWidth(), H / (float) h.getHeight()));
    }
    for (const auto& t : traces)
    {
        const auto p = trace (t.drive, 0.35f);
        const auto trait = [] (float epaisseur)
        { return juce::PathStrokeType (epaisseur, juce::PathStrokeType::mitered, juce::PathStrokeType::butt); };
        g.setColour (t.couleur.withAlpha (0.22f * t.eclat));
        g.strokePath (p, trait (11.0f));
        g.setColour (t.couleur.withAlpha (0.55f * t.eclat));
        g.strokePath (p, trait (5.0f));
        g.setColour (t.couleur.interpolatedWith (juce::Colours::white, 0.45f).withAlpha (t.eclat));
        g.strokePath (p, trait (2.2f));
    }
}

// A faint fixed grain: the gradients do not band once compressed.
void ajouterGrain (juce::Image& image)
{
    juce::Random hasard (0x5eed);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const int d = hasard.nextInt (5) - 2;
            auto* p = pixels.getPixelPointer (x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = (juce::uint8) juce::jlimit (0, 255, (int) p[c] + d);
        }
}

} // namespace

juce::Image dessinerImageFond()
{
    juce::Image image (juce::Image::RGB, largeurImageFond, hauteurImageFond, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        dessinerEcran (g);
        dessinerGraticule (g);
        dessinerTraces (g);
    }
    ajouterGrain (image);
    return image;
}
