#include "ecran.h"

#include "theme.h"

#include <velmora_processor.h>

// The display's panels are not drawn yet: a card in the display's colours.
VelmoraEditor::Ecran::Ecran (VelmoraProcessor& p) : processeur (p) {}

VelmoraEditor::Ecran::~Ecran() = default;

void VelmoraEditor::Ecran::resized() {}

bool VelmoraEditor::Ecran::rafraichir()
{
    return false;
}

void VelmoraEditor::Ecran::paint (juce::Graphics& g)
{
    const auto& p = lirePaletteActive();
    const auto zone = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (p.ecranHaut, 0.0f, 0.0f, p.ecranBas, 0.0f, zone.getHeight(), false));
    g.fillRoundedRectangle (zone, 10.0f);
    g.setColour (p.bordCarte);
    g.drawRoundedRectangle (zone.reduced (0.5f), 10.0f, 1.0f);
}
