/*
 * Fills a path with a vertical gradient by clipping to it and painting one flat rectangle per
 * physical pixel row, each coloured at the row's centre.
 */
#include "degrade.h"

#include <cmath>

void remplirDegradeVertical (juce::Graphics& g, const juce::Path& forme, juce::Colour haut, float yHaut,
                             juce::Colour bas, float yBas)
{
    const auto zone = forme.getBounds();
    if (zone.isEmpty())
        return;
    // Rows are one physical pixel high, whatever the scale of the context.
    const float echelle = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const float pas = 1.0f / echelle;
    const juce::ColourGradient degrade (haut, 0.0f, yHaut, bas, 0.0f, yBas, false);
    const double etendue = (double) yBas - (double) yHaut;

    juce::Graphics::ScopedSaveState etat (g);
    g.reduceClipRegion (forme);
    const float debut = std::floor (zone.getY() * echelle) / echelle;
    for (float y = debut; y < zone.getBottom(); y += pas)
    {
        // With yHaut 0, yBas 100 and scale 2, rows are 0.5 high and the row at y = 10 takes
        // position 0.1025. Equal ends give every row the top colour.
        const double position = etendue != 0.0 ? ((double) y + 0.5 * pas - yHaut) / etendue : 0.0;
        g.setColour (degrade.getColourAtPosition (juce::jlimit (0.0, 1.0, position)));
        g.fillRect (zone.getX(), y, zone.getWidth(), pas);
    }
}
