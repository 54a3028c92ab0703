// velmora_hote fenetre [bundle] [image.png]: the module's window as Windows
// shows it (under Wine, on the X server of DISPLAY): the editor opened as a
// host opens it, a few seconds of the demonstration clip played through the
// module with the "tube" setting while the window is up, then the screen
// under the window saved as PNG.
#include "../clip_demo.h"
#include "../commandes.h"
#include "../hebergement.h"
#include "../references.h"
#include "ecran_windows.h"

#include <cstdio>

namespace
{
int lancerFenetre (const juce::File& bundle, const juce::StringArray& arguments)
{
    const auto image = juce::File::getCurrentWorkingDirectory().getChildFile (
        arguments.isEmpty() ? "out/demo-windows/fenetre_wine.png" : arguments[0]);
    juce::String erreur;
    auto instance = hote::charger (bundle, hote::frequenceReferences, 512, erreur);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s\n", erreur.toRawUTF8());
        return 1;
    }
    for (const auto& r : hote::reglagesDemo())
        if (juce::String (r.nom) == "tube")
            hote::appliquer (*instance, r);
    instance->prepareToPlay (hote::frequenceReferences, 512);
    hote::ecarterPointeur();
    auto editeur = hote::ouvrirEditeur (*instance, { 40, 40 });
    if (editeur == nullptr)
    {
        std::fprintf (stderr, "the module has no editor\n");
        return 1;
    }

    // About real time: 2 s of audio, the message loop and a full repaint
    // between blocks, as the window would see them in a host.
    auto clip = creerClipDemo (hote::frequenceReferences, 2.0);
    juce::MidiBuffer midi;
    for (int debut = 0; debut + 512 <= clip.getNumSamples(); debut += 512)
    {
        juce::AudioBuffer<float> bloc (clip.getArrayOfWritePointers(), 2, debut, 512);
        instance->processBlock (bloc, midi);
        hote::pomper (10);
        if ((debut / 512) % 3 == 0)
            hote::redessiner (*editeur);
    }
    hote::redessiner (*editeur);
    hote::pomper (100);
    const auto ecran = hote::lireEcran (editeur->getScreenBounds());
    editeur.reset();
    instance->releaseResources();

    image.getParentDirectory().createDirectory();
    image.deleteFile();
    juce::FileOutputStream flux (image);
    if (! ecran.isValid() || ! flux.openedOk() || ! juce::PNGImageFormat().writeImageToStream (ecran, flux))
    {
        std::fprintf (stderr, "could not read the screen into %s\n", image.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("the window under Wine: %s\n", image.getFullPathName().toRawUTF8());
    return 0;
}

const InscriptionCommande inscription ({ "fenetre", "fenetre [bundle] [image.png]", &lancerFenetre });
} // namespace
