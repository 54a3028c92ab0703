// What the window paints itself, under its children: background, header,
// knob card and status line.

#include "velmora_editor.h"

#include "bouton.h"
#include "degrade.h"
#include "logo.h"
#include "theme.h"

#include <cmath>

namespace {

const Palette& paletteEntete()
{
    return paletteActive == &paletteClaire ? paletteSombre : lirePaletteActive();
}

} // namespace

void VelmoraEditor::paint (juce::Graphics& g)
{
    // The knob card never moves and lies under the header's and status line's
    // neighbours only: it is drawn into the background's cache with it (the
    // cache is rebuilt after every resized and palette change), and directly
    // when there is no cache.
    const bool carteDansLeFond = dessinerFond (g);
    dessinerEntete (g);
    if (! carteDansLeFond)
        dessinerCarteBoutons (g);
    dessinerPied (g);
}

bool VelmoraEditor::dessinerFond (juce::Graphics& g)
{
    return ::dessinerFond (g, *fond, getWidth(), getHeight(), [this] (juce::Graphics& c) { dessinerCarteBoutons (c); });
}

void VelmoraEditor::dessinerEntete (juce::Graphics& g)
{
    const auto& P = paletteEntete();
    const int ex = zoneEntete.getX(), ey = zoneEntete.getY(), ew = zoneEntete.getWidth(), eh = zoneEntete.getHeight();
    dessinerLogo (g, { (float) ex, (float) (ey + eh / 2) }, 15.0f, P.logoLettres, 1.0f, P.logoDebut, P.logoFin);

    // The subtitle leaves 138 pixels on the left for the logo and 208 on the right for the Auto button.
    g.setColour (P.texteDiscret);
    g.setFont (policeSimple (12.0f, juce::Font::plain));
    g.drawText (juce::String::fromUTF8 ("la saturation \xc3\xa0 tout faire : de la chaleur discr\xc3\xa8te \xc3\xa0 la "
                                        "grosse distorsion"),
                ex + 138, ey, juce::jmax (juce::jmax (ew - 138, 0) - 208, 0), eh, juce::Justification::centredLeft, true);
}

void VelmoraEditor::dessinerCarteBoutons (juce::Graphics& g)
{
    const auto& p = lirePaletteActive();
    const float kx = (float) zoneCarte.getX(), ky = (float) zoneCarte.getY();
    const float kw = (float) zoneCarte.getWidth(), kh = (float) zoneCarte.getHeight();

    {
        juce::Path carte;
        carte.addRoundedRectangle (zoneCarte.toFloat(), 10.0f);
        remplirDegradeVertical (g, carte, p.carteHaut, ky, p.carteBas, ky + kh);
    }

    if (boutonDrive != nullptr)
    {
        juce::Graphics::ScopedSaveState etat (g);
        g.reduceClipRegion (zoneCarte);
        const auto b = boutonDrive->getBounds().toFloat();
        const juce::Point<float> c (b.getX() + b.getWidth() * 0.5f, b.getY() + 96.0f);
        // The glow is the same radial gradient at every paint, and its per-pixel
        // cost is a third of the card's: drawn once per physical scale and
        // colour into an image, then copied at 1:1.
        const float m = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        const int cote = (int) std::ceil (260.0f * m);
        if (! lueur.isValid() || lueur.getWidth() != cote || couleurLueur != p.accent)
        {
            lueur = juce::Image (juce::Image::ARGB, cote, cote, true);
            couleurLueur = p.accent;
            juce::Graphics gl (lueur);
            gl.addTransform (juce::AffineTransform::scale (m));
            gl.setGradientFill (juce::ColourGradient (p.accent.withAlpha ((juce::uint8) 18), 130.0f, 130.0f,
                                                      p.accent.withAlpha ((juce::uint8) 0), 260.0f, 130.0f, true));
            gl.fillEllipse (0.0f, 0.0f, 260.0f, 260.0f);
        }
        g.setOpacity (1.0f); // an image is drawn at the current colour's opacity
        g.drawImage (lueur, juce::Rectangle<float> (c.x - 130.0f, c.y - 130.0f, (float) cote / m, (float) cote / m));
    }

    g.setColour (p.bordCarte);
    g.drawRoundedRectangle (kx + 0.5f, ky + 0.5f, juce::jmax (kw - 1.0f, 0.0f), juce::jmax (kh - 1.0f, 0.0f), 10.0f, 1.0f);

    if (kx + kw - 10.0f > kx + 10.0f)
    {
        g.setColour (p.refletCarte);
        g.fillRect (kx + 10.0f, ky + 1.0f, kw - 20.0f, 1.0f);
    }

    const float xv = kx + 276.0f, y0 = ky + 20.0f, y1 = ky + kh - 20.0f;
    if (y1 > y0)
    {
        g.setColour (p.rainureVerticale);
        g.fillRect (xv, y0, 1.0f, y1 - y0);
        g.setColour (p.rainureClaire);
        g.fillRect (xv + 1.0f, y0, 1.0f, y1 - y0);
    }

    const float yh = ky + 100.0f, x0 = kx + 300.0f, x1 = kx + kw - 24.0f;
    if (x1 > x0)
    {
        g.setColour (p.rainureHorizontale);
        g.fillRect (x0, yh, x1 - x0, 1.0f);
        g.setColour (p.rainureClaire);
        g.fillRect (x0, yh + 1.0f, x1 - x0, 1.0f);
    }
}

void VelmoraEditor::dessinerPied (juce::Graphics& g)
{
    dessinerTextesPied (g, textesPied(), zonePied);
}
