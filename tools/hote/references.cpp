/*
 * Produces the reference data: the demonstration settings rendered through a loaded instance at
 * each reference block size, a description of what the host reads, a saved state and the automatic
 * setting's choices, all written into one folder by ecrireReferences. rendre and lireEtat each
 * pump the message loop before reading, so parameter changes and latency reach the host.
 * decrireIdentite changes the instance's preparation, so the calls run in a fixed order.
 */
#include "references.h"

#include "auto_demo.h"
#include "clip_demo.h"
#include "hebergement.h"
#include "wav_flottant.h"

#include <cstdio>
#include <cstring>

namespace hote
{
juce::AudioBuffer<float> rendre (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& clip,
                                 const Reglages& reglages, int tailleBloc)
{
    // The setting is applied before the new prepareToPlay, so the instance starts the clip already
    // holding it.
    appliquer (instance, reglages);
    instance.releaseResources();
    instance.prepareToPlay (frequenceReferences, tailleBloc);
    pomper (20);
    // The clip is copied so each render starts from the same untouched input.
    auto signal = clip;
    traiter (instance, signal, tailleBloc);
    return signal;
}

juce::String nomRendu (const Reglages& reglages, int tailleBloc)
{
    return juce::String (reglages.nom) + "_" + juce::String (tailleBloc) + ".wav";
}

juce::MemoryBlock lireEtat (juce::AudioPluginInstance& instance)
{
    // Pumped first so the changes sent by appliquer are settled before the state is taken.
    pomper (20);
    juce::MemoryBlock etat;
    instance.getStateInformation (etat);
    return etat;
}

juce::var decrireIdentite (juce::AudioPluginInstance& instance)
{
    const auto d = instance.getPluginDescription();
    // The DynamicObject is owned by the var made at the end, which reference-counts it.
    auto* o = new juce::DynamicObject();
    o->setProperty ("nom", d.name);
    o->setProperty ("vendeur", d.manufacturerName);
    o->setProperty ("version", d.version);
    o->setProperty ("format", d.pluginFormatName);
    o->setProperty ("categorie", d.category);
    o->setProperty ("identifiant", d.uniqueId);
    o->setProperty ("ancienIdentifiant", d.deprecatedUid);
    o->setProperty ("instrument", d.isInstrument);
    o->setProperty ("canaux", juce::String (d.numInputChannels) + " in, " + juce::String (d.numOutputChannels) + " out");
    o->setProperty ("nomInstance", instance.getName());
    // Two digits, accepts then produces, for example "00" for neither.
    o->setProperty ("midi", juce::String ((int) instance.acceptsMidi()) + juce::String ((int) instance.producesMidi()));
    o->setProperty ("queue", instance.getTailLengthSeconds());
    o->setProperty ("editeur", instance.hasEditor());
    o->setProperty ("bus", instance.getBus (true, 0)->getName() + " -> " + instance.getBus (false, 0)->getName());
    // The first entry is the latency as it stands on entry, before the loop prepares the instance
    // at each rate.
    juce::Array<juce::var> latences { instance.getLatencySamples() };
    for (const double f : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        instance.releaseResources();
        instance.prepareToPlay (f, 512);
        pomper (30);
        latences.add (instance.getLatencySamples());
    }
    o->setProperty ("latences", latences);
    instance.releaseResources();
    // Prepared again at the reference rate, so the renders that follow start from 48 kHz.
    instance.prepareToPlay (frequenceReferences, 512);

    juce::Array<juce::var> parametres;
    for (auto* p : instance.getParameters())
    {
        juce::StringArray textes;
        // Texts at five evenly spaced normalised positions show each parameter's mapping.
        for (const float v : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            textes.add (p->getText (v, 64));
        parametres.add (p->getName (64) + " | " + p->getLabel() + " | " + juce::String (p->getNumSteps()) + " | "
                        + p->getText (p->getDefaultValue(), 64) + " | " + textes.joinIntoString (" "));
    }
    o->setProperty ("parametres", parametres);
    return juce::var (o);
}

juce::var choixAuto (const juce::AudioBuffer<float>& clip, const juce::StringArray& pistes)
{
    auto* racine = new juce::DynamicObject();
    for (const auto& piste : pistes)
    {
        const auto r = lancerAuto (clip, piste);
        juce::Array<juce::var> bits;
        for (const auto& [nom, valeur] : r.valeursNormalisees)
        {
            juce::uint32 mot = 0;
            // The value's bits are copied into a 32-bit word and written as hex, so the two
            // platforms can be compared exactly instead of through rounded decimal text.
            std::memcpy (&mot, &valeur, sizeof mot);
            bits.add (juce::String::toHexString ((juce::int64) mot));
        }
        auto* choix = new juce::DynamicObject();
        choix->setProperty ("message", r.message);
        choix->setProperty ("texte", r.texte);
        choix->setProperty ("bits", bits);
        racine->setProperty (piste, juce::var (choix));
    }
    return juce::var (racine);
}

int ecrireReferences (const juce::File& bundle, const juce::File& dossier)
{
    if (! dossier.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", dossier.getFullPathName().toRawUTF8());
        return 1;
    }
    const auto clip = creerClipDemo (frequenceReferences, 8.0);
    // ecrits gathers every write's result; each later step puts its write before "&& ecrits", so
    // an earlier failure never skips it.
    bool ecrits = ecrireWavFlottant (dossier.getChildFile ("entree.wav"), clip, frequenceReferences);

    juce::String erreur;
    auto instance = charger (bundle, frequenceReferences, 512, erreur);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s\n", erreur.toRawUTF8());
        return 1;
    }
    ecrits = dossier.getChildFile ("identite.json").replaceWithText (juce::JSON::toString (decrireIdentite (*instance)))
             && ecrits;
    for (const auto& reglages : reglagesDemo())
        for (const int bloc : taillesBlocReferences)
            ecrits = ecrireWavFlottant (dossier.getChildFile (nomRendu (reglages, bloc)),
                                        rendre (*instance, clip, reglages, bloc), frequenceReferences)
                     && ecrits;

    appliquer (*instance, reglagesEtat());
    const auto etat = lireEtat (*instance);
    ecrits = dossier.getChildFile ("etat.bin").replaceWithData (etat.getData(), etat.getSize()) && ecrits;
    ecrits = dossier.getChildFile ("etat.txt").replaceWithText (decrireParametres (*instance)) && ecrits;
    instance->releaseResources();
    // The instance is released before the automatic setting runs, since choixAuto does not use it.
    instance.reset();

    ecrits = dossier.getChildFile ("auto.json").replaceWithText (
                 juce::JSON::toString (choixAuto (clip, { "Basse", "Drum bus" }))) && ecrits;
    // Any failed write returns 1, but only after every file was attempted.
    if (! ecrits)
    {
        std::fprintf (stderr, "could not write every file into %s\n", dossier.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf ("references written into %s\n", dossier.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace hote
