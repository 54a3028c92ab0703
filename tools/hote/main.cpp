// velmora_hote: a console VST3 host for Velmora, no display needed.
//
//   velmora_hote info [bundle]            what the host sees: identity, buses, parameters
//   velmora_hote demo [bundle] [folder]   the demonstration run (see hote_demo.cpp)
//
// Without a bundle argument the freshly built bundle is used.
#include "hebergement.h"

#include <cstdio>

int lancerDemo (const juce::File& bundle, const juce::File& dossier);

namespace
{
juce::File bundleParDefaut()
{
#ifdef VELMORA_BUNDLE_CONSTRUIT
    return juce::File (VELMORA_BUNDLE_CONSTRUIT);
#else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Velmora.vst3");
#endif
}

int montrer (const juce::File& bundle)
{
    juce::String erreur;
    auto instance = hote::charger (bundle, 48000.0, 512, erreur);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s\n", erreur.toRawUTF8());
        return 1;
    }
    const auto d = instance->getPluginDescription();
    std::printf ("%s by %s, version %s, %s, category %s\n", d.name.toRawUTF8(), d.manufacturerName.toRawUTF8(),
                 d.version.toRawUTF8(), d.pluginFormatName.toRawUTF8(), d.category.toRawUTF8());
    instance->prepareToPlay (48000.0, 512);
    hote::pomper (50);
    std::printf ("buses: %d in, %d out; latency at 48 kHz: %d samples\n", instance->getTotalNumInputChannels(),
                 instance->getTotalNumOutputChannels(), instance->getLatencySamples());
    for (auto* p : instance->getParameters())
        std::printf ("  %-10s %-4s default %s\n", p->getName (64).toRawUTF8(), p->getLabel().toRawUTF8(),
                     p->getText (p->getDefaultValue(), 64).toRawUTF8());
    instance->releaseResources();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String commande = argc > 1 ? argv[1] : "info";
    const juce::File bundle = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])
                                       : bundleParDefaut();
    if (commande == "info")
        return montrer (bundle);
    if (commande == "demo")
    {
        const juce::File dossier = argc > 3 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[3])
                                            : juce::File::getCurrentWorkingDirectory().getChildFile ("out/demo");
        return lancerDemo (bundle, dossier);
    }
    std::fprintf (stderr, "usage: velmora_hote info|demo [bundle] [folder]\n");
    return 2;
}
