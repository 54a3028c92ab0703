// The main job's demonstration: the installed module in this host renders the
// built-in clip with a few settings, the automatic setting listens to the clip
// with a track name, and the WAV files and a short report go into a folder.
//
// The automatic setting is started by the editor's button, which a host cannot
// press through the VST3 interface: it runs here on an in-process processor
// (the same sources as the module), fed with the clip as a host would feed it,
// and the settings it chose are then rendered through the module.
#include "auto_demo.h"
#include "clip_demo.h"
#include "hebergement.h"
#include "reglages_demo.h"
#include "wav_flottant.h"

#include <velmora_editor.h>
#include <velmora_processor.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double frequenceDemo = 48000.0;
constexpr int tailleBloc = 512;

// The same clip through an in-process processor with the same normalised
// values: the level of what the saturation adds, as the engine measures it
// (the network's "saturation" figure), over the whole clip.
double niveauAjoute (juce::AudioPluginInstance& module, const juce::AudioBuffer<float>& clip)
{
    VelmoraProcessor p;
    const auto& hotes = module.getParameters();
    for (int i = 0; i < 8; ++i)
        if (auto* q = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[i]))
            q->setValueNotifyingHost (hotes[i]->getValue());
    p.prepareToPlay (frequenceDemo, tailleBloc);
    auto signal = clip;
    juce::MidiBuffer midi;
    double ajout = 0.0, sec = 0.0;
    for (int debut = 0; debut < signal.getNumSamples(); debut += tailleBloc)
    {
        juce::AudioBuffer<float> bloc (signal.getArrayOfWritePointers(), 2, debut,
                                       std::min (tailleBloc, signal.getNumSamples() - debut));
        p.processBlock (bloc, midi);
        ajout += p.energieAjoutMesures.exchange (0.0);
        sec += p.energieSecMesures.exchange (0.0);
    }
    return ajout > 1e-30 && sec > 0.0 ? 10.0 * std::log10 (ajout / sec) : -150.0;
}

bool ecrirePng (const juce::Image& image, const juce::File& fichier)
{
    fichier.deleteFile();
    juce::FileOutputStream flux (fichier);
    juce::PNGImageFormat png;
    return flux.openedOk() && png.writeImageToStream (image, flux);
}

// The plug-in's window after the clip: the clip plays again through the
// processor with the window open, its 33 ms timer ticking between blocks as
// on the message thread, then the window is rendered at scale 1 and 2.
void ecrireImagesEditeur (VelmoraProcessor& p, const juce::AudioBuffer<float>& clip, const juce::File& dossier)
{
    VelmoraEditor editeur (p);
    auto signal = clip;
    juce::MidiBuffer midi;
    const int echantillonsParTic = (int) (frequenceDemo * VelmoraEditor::periodeMs / 1000.0);
    int depuisTic = 0;
    for (int debut = 0; debut < signal.getNumSamples(); debut += tailleBloc)
    {
        juce::AudioBuffer<float> bloc (signal.getArrayOfWritePointers(), 2, debut,
                                       std::min (tailleBloc, signal.getNumSamples() - debut));
        p.processBlock (bloc, midi);
        depuisTic += bloc.getNumSamples();
        if (depuisTic >= echantillonsParTic)
        {
            depuisTic -= echantillonsParTic;
            editeur.timerCallback();
        }
    }
    editeur.timerCallback();
    for (float echelle : { 1.0f, 2.0f })
    {
        const auto image = editeur.createComponentSnapshot (editeur.getLocalBounds(), true, echelle);
        const auto fichier = dossier.getChildFile (echelle == 1.0f ? "editeur.png" : "editeur@2x.png");
        if (! ecrirePng (image, fichier))
            std::fprintf (stderr, "could not write %s\n", fichier.getFullPathName().toRawUTF8());
    }
}

} // namespace

int lancerDemo (const juce::File& bundle, const juce::File& dossier)
{
    if (! dossier.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", dossier.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::String erreur;
    auto instance = hote::charger (bundle, frequenceDemo, tailleBloc, erreur);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s\n", erreur.toRawUTF8());
        return 1;
    }

    juce::String rapport;
    const auto description = instance->getPluginDescription();
    rapport << description.name << " " << description.version << " (" << description.manufacturerName << "), loaded from "
            << bundle.getFullPathName() << "\n\n";

    rapport << "Latency reported to the host:";
    for (const double f : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        instance->releaseResources();
        instance->prepareToPlay (f, tailleBloc);
        hote::pomper (30);
        rapport << (f == 44100.0 ? " " : ", ") << instance->getLatencySamples() << " samples at " << f / 1000.0 << " kHz";
    }
    rapport << "\n\n";

    const auto clip = creerClipDemo (frequenceDemo, 8.0);
    hote::ecrireWav (dossier.getChildFile ("entree.wav"), clip, frequenceDemo, 24);

    rapport << "Renders through the module (48 kHz, blocks of " << tailleBloc << "):\n";
    const auto rendre = [&] (const juce::String& nom)
    {
        instance->releaseResources();
        instance->prepareToPlay (frequenceDemo, tailleBloc);
        hote::pomper (20);
        auto signal = clip;
        hote::traiter (*instance, signal, tailleBloc);
        const auto fichier = dossier.getChildFile (nom + ".wav");
        hote::ecrireWav (fichier, signal, frequenceDemo, 24);
        const auto reglages = hote::decrireParametres (*instance);
        const double niveau = niveauAjoute (*instance, clip);
        rapport << "  " << fichier.getFileName() << ": " << reglages << "\n      added harmonics "
                << juce::String (niveau, 1) << " dB re dry, output peak "
                << juce::String (juce::Decibels::gainToDecibels (signal.getMagnitude (0, signal.getNumSamples())), 1)
                << " dBFS\n";
    };

    for (const auto& essai : hote::reglagesDemo())
    {
        if (! hote::appliquer (*instance, essai))
            std::fprintf (stderr, "a parameter of %s is unknown\n", essai.nom);
        rendre (essai.nom);
    }

    rapport << "\nAutomatic setting on the clip (listening, analysis, then the chosen values rendered):\n";
    for (const char* piste : { "Basse", "Drum bus" })
    {
        const bool images = juce::String (piste) == "Basse";
        const auto r = hote::lancerAuto (clip, piste, [&] (VelmoraProcessor& p)
        {
            if (images)
                ecrireImagesEditeur (p, clip, dossier);
        });
        rapport << "  track \"" << piste << "\": " << r.message << "\n";
        hote::appliquer (*instance, { "auto", {} });
        for (int i = 0; i < 8; ++i)
            instance->getParameters()[i]->setValueNotifyingHost (r.valeursNormalisees[(size_t) i].second);
        rendre (juce::String ("auto_") + juce::String (piste).toLowerCase().replaceCharacter (' ', '_'));
    }

    instance->releaseResources();
    instance.reset();

    dossier.getChildFile ("rapport.txt").replaceWithText (rapport);
    std::printf ("%s\nWAV files, rapport.txt and the window's pictures (editeur.png, editeur@2x.png) in %s\n",
                 rapport.toRawUTF8(), dossier.getFullPathName().toRawUTF8());
    return 0;
}
