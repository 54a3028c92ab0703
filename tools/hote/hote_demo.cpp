// The main job's demonstration: the installed module in this host renders the
// built-in clip with a few settings, the automatic setting listens to the clip
// with a track name, and the WAV files and a short report go into a folder.
//
// The automatic setting is started by the editor's button, which a host cannot
// press through the VST3 interface: it runs here on an in-process processor
// (the same sources as the module), fed with the clip as a host would feed it,
// and the settings it chose are then rendered through the module.
#include "clip_demo.h"
#include "hebergement.h"

#include <velmora_editor.h>
#include <velmora_processor.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double frequenceDemo = 48000.0;
constexpr int tailleBloc = 512;

struct Reglages
{
    const char* nom;
    std::vector<std::pair<const char*, const char*>> valeurs; // parameter title, value text
};

bool ecrireWav (const juce::File& fichier, const juce::AudioBuffer<float>& signal, double frequence)
{
    fichier.deleteFile();
    auto flux = std::make_unique<juce::FileOutputStream> (fichier);
    if (! flux->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> ecrivain (
        wav.createWriterFor (flux.get(), frequence, (unsigned) signal.getNumChannels(), 24, {}, 0));
    if (ecrivain == nullptr)
        return false;
    flux.release();
    return ecrivain->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
}

void reglerParDefaut (juce::AudioPluginInstance& instance)
{
    for (auto* p : instance.getParameters())
        if (p != instance.getBypassParameter())
            p->setValueNotifyingHost (p->getDefaultValue());
}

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

struct ResultatAuto
{
    juce::String message;
    std::vector<std::pair<juce::String, float>> valeursNormalisees; // in the host's parameter order
    juce::String texte;
};

// Runs the automatic setting on the clip with a track name, the way the
// plug-in does it: the host's track name, audio blocks, the 100 ms timer.
ResultatAuto lancerAuto (const juce::AudioBuffer<float>& clip, const juce::String& piste)
{
    VelmoraProcessor p;
    juce::AudioProcessor::TrackProperties proprietes;
    proprietes.name = piste;
    p.updateTrackProperties (proprietes);
    p.prepareToPlay (frequenceDemo, tailleBloc);
    p.autoReglage.parametres = &p.arbreParametres;
    p.autoReglage.demarrer();

    auto signal = clip;
    juce::MidiBuffer midi;
    for (int debut = 0; debut < signal.getNumSamples(); debut += tailleBloc)
    {
        juce::AudioBuffer<float> bloc (signal.getArrayOfWritePointers(), 2, debut,
                                       std::min (tailleBloc, signal.getNumSamples() - debut));
        p.processBlock (bloc, midi);
    }

    const auto fin = juce::Time::getMillisecondCounter() + 60000;
    using namespace dovrane::autoreglage;
    while (juce::Time::getMillisecondCounter() < fin)
    {
        const int etat = p.autoReglage.etat.load();
        if (etat == applique || etat == echec)
            break;
        hote::pomper (20);
    }

    ResultatAuto r;
    r.message = p.autoReglage.lireMessage();
    for (int i = 0; i < 8; ++i)
    {
        auto* q = p.getParameters()[i];
        r.valeursNormalisees.push_back ({ q->getName (64), q->getValue() });
        r.texte << q->getName (64) << " " << q->getCurrentValueAsText() << (i < 7 ? ", " : "");
    }
    return r;
}
// The plug-in's window after the clip has played through an in-process
// processor with its editor open, the timer's steps run every 33 ms of audio
// as a host's message loop would: the display as a musician sees it.
bool dessinerEditeur (const juce::AudioBuffer<float>& clip, const juce::File& fichier)
{
    VelmoraProcessor p;
    const auto poser = [&p] (const char* id, float valeur)
    {
        auto* q = p.arbreParametres.getParameter (id);
        q->setValueNotifyingHost (q->convertTo0to1 (valeur));
    };
    poser ("style", 1.0f);
    poser ("drive", 55.0f);
    poser ("ton", 10.0f);
    p.prepareToPlay (frequenceDemo, tailleBloc);
    auto editeur = std::make_unique<VelmoraEditor> (p);

    auto signal = clip;
    juce::MidiBuffer midi;
    int blocs = 0;
    for (int debut = 0; debut < signal.getNumSamples(); debut += tailleBloc)
    {
        juce::AudioBuffer<float> bloc (signal.getArrayOfWritePointers(), 2, debut,
                                       std::min (tailleBloc, signal.getNumSamples() - debut));
        p.processBlock (bloc, midi);
        if (++blocs % 3 == 0) // 1536 samples: about one 33 ms tick
            editeur->timerCallback();
    }
    editeur->timerCallback();

    const auto image = editeur->createComponentSnapshot (editeur->getLocalBounds(), true, 1.0f);
    editeur.reset();
    p.releaseResources();
    fichier.deleteFile();
    juce::FileOutputStream flux (fichier);
    juce::PNGImageFormat png;
    return flux.openedOk() && png.writeImageToStream (image, flux);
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
    ecrireWav (dossier.getChildFile ("entree.wav"), clip, frequenceDemo);

    const std::vector<Reglages> essais = {
        { "defaut", {} },
        { "tube", { { "Style", "Tube" }, { "Drive", "55.0" }, { "Tone", "+10" } } },
        { "bande", { { "Style", "Tape" }, { "Drive", "45.0" }, { "Low Cut", "80" } } },
        { "crunch", { { "Style", "Crunch" }, { "Drive", "70.0" }, { "Mix", "70" }, { "Character", "+30" } } },
        { "fuzz", { { "Style", "Fuzz" }, { "Drive", "85.0" }, { "Output", "-6.0" }, { "Auto Gain", "Off" } } },
        { "bit", { { "Style", "Bit" }, { "Drive", "50.0" }, { "Tone", "-20" } } },
    };

    rapport << "Renders through the module (48 kHz, blocks of " << tailleBloc << "):\n";
    const auto rendre = [&] (const juce::String& nom)
    {
        instance->releaseResources();
        instance->prepareToPlay (frequenceDemo, tailleBloc);
        hote::pomper (20);
        auto signal = clip;
        hote::traiter (*instance, signal, tailleBloc);
        const auto fichier = dossier.getChildFile (nom + ".wav");
        ecrireWav (fichier, signal, frequenceDemo);
        juce::String reglages;
        for (int i = 0; i < 8; ++i)
        {
            auto* p = instance->getParameters()[i];
            reglages << p->getName (64) << " " << p->getText (p->getValue(), 64) << (i < 7 ? ", " : "");
        }
        const double niveau = niveauAjoute (*instance, clip);
        rapport << "  " << fichier.getFileName() << ": " << reglages << "\n      added harmonics "
                << juce::String (niveau, 1) << " dB re dry, output peak "
                << juce::String (juce::Decibels::gainToDecibels (signal.getMagnitude (0, signal.getNumSamples())), 1)
                << " dBFS\n";
    };

    for (const auto& essai : essais)
    {
        reglerParDefaut (*instance);
        for (const auto& [titre, texte] : essai.valeurs)
            if (! hote::reglerTexte (*instance, titre, texte))
                std::fprintf (stderr, "no parameter %s\n", titre);
        rendre (essai.nom);
    }

    const auto fichierEditeur = dossier.getChildFile ("editeur.png");
    if (dessinerEditeur (clip, fichierEditeur))
        rapport << "\n" << fichierEditeur.getFileName()
                << ": the window after the clip (in process, Tube, Drive 55 %, Tone +10)\n";
    else
        std::fprintf (stderr, "cannot write %s\n", fichierEditeur.getFullPathName().toRawUTF8());

    rapport << "\nAutomatic setting on the clip (listening, analysis, then the chosen values rendered):\n";
    for (const char* piste : { "Basse", "Drum bus" })
    {
        const auto r = lancerAuto (clip, piste);
        rapport << "  track \"" << piste << "\": " << r.message << "\n";
        reglerParDefaut (*instance);
        for (int i = 0; i < 8; ++i)
            instance->getParameters()[i]->setValueNotifyingHost (r.valeursNormalisees[(size_t) i].second);
        rendre (juce::String ("auto_") + juce::String (piste).toLowerCase().replaceCharacter (' ', '_'));
    }

    instance->releaseResources();
    instance.reset();

    dossier.getChildFile ("rapport.txt").replaceWithText (rapport);
    std::printf ("%s\nWAV files and rapport.txt in %s\n", rapport.toRawUTF8(), dossier.getFullPathName().toRawUTF8());
    return 0;
}
