#include "fond.h"

#include "theme.h"

// The picture itself is not embedded yet: the background is the flat dark fill
// that also stands in for a picture that fails to decode, so that the header
// and the status line keep their light text readable.
const void* donneesFond() { return nullptr; }
int tailleDonneesFond() { return 0; }

void dessinerFond (juce::Graphics& g, Fond&, int largeur, int hauteur)
{
    if (largeur < 1 || hauteur < 1)
        return;
    if (paletteActive == &paletteClaire)
        g.fillAll (juce::Colour (0xFF1A1A22));
    else
        g.fillAll (lirePaletteActive().fondFenetre);
}
