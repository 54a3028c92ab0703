// Writes the editor's artwork into a folder: fond.jpg (baseline JFIF, 2040 x 1280)
// and the logo's SVG path texts logo_barres.txt, logo_points.txt, logo_lettres.txt.
// The copies the module embeds are committed in assets/; run this to remake them:
//   velmora_fond assets

#include "formes_logo.h"
#include "image_fond.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace {

bool ecrireTexte (const juce::File& fichier, const juce::String& texte)
{
    return fichier.replaceWithText (texte + "\n", false, false, "\n");
}

bool ecrireJpeg (const juce::File& fichier, const juce::Image& image)
{
    fichier.deleteFile();
    juce::FileOutputStream flux (fichier);
    if (! flux.openedOk())
        return false;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.88f);
    return jpeg.writeImageToStream (image, flux);
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velmora_fond <folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto dossier = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! dossier.createDirectory())
    {
        std::cerr << "cannot create " << dossier.getFullPathName() << "\n";
        return 1;
    }
    const bool ok = ecrireJpeg (dossier.getChildFile ("fond.jpg"), dessinerImageFond())
                 && ecrireTexte (dossier.getChildFile ("logo_barres.txt"), cheminBarres())
                 && ecrireTexte (dossier.getChildFile ("logo_points.txt"), cheminPoints())
                 && ecrireTexte (dossier.getChildFile ("logo_lettres.txt"), cheminLettres());
    if (! ok)
    {
        std::cerr << "cannot write into " << dossier.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
