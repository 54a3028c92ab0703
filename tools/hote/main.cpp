// velmora_hote: a console VST3 host for Velmora, no display needed.
//
//   velmora_hote info [bundle]                    what the host sees: identity, buses, parameters
//   velmora_hote demo [bundle] [folder]           the demonstration run (see hote_demo.cpp)
//   velmora_hote references [bundle] [folder]     what the Windows tests compare with (references.h)
//   velmora_hote etat bundle written [loaded]     a saved state, after loading one (hote_etat.cpp)
//
// The Windows build adds the commands of its windows/ folder (commandes.h).
// Without a bundle argument the freshly built bundle is used.
#include "commandes.h"
#include "hebergement.h"
#include "references.h"

#include <cstdio>

int lancerDemo (const juce::File& bundle, const juce::File& dossier);
int lancerEtat (const juce::File& bundle, const juce::File& ecrit, const juce::File* charge);

std::vector<CommandePlateforme>& commandesPlateforme()
{
    static std::vector<CommandePlateforme> liste;
    return liste;
}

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
    const auto argument = [&] (int i) { return juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]); };
    const juce::File bundle = argc > 2 ? argument (2) : bundleParDefaut();
    const juce::File dossierDemo = juce::File::getCurrentWorkingDirectory().getChildFile ("out/demo");
    if (commande == "info")
        return montrer (bundle);
    if (commande == "demo")
        return lancerDemo (bundle, argc > 3 ? argument (3) : dossierDemo);
    if (commande == "references")
        return hote::ecrireReferences (bundle, argc > 3 ? argument (3) : dossierDemo.getSiblingFile ("references"));
    if (commande == "etat" && argc > 3)
    {
        const auto charge = argc > 4 ? argument (4) : juce::File();
        return lancerEtat (bundle, argument (3), argc > 4 ? &charge : nullptr);
    }
    for (const auto& c : commandesPlateforme())
        if (commande == c.nom)
        {
            juce::StringArray reste;
            for (int i = 3; i < argc; ++i)
                reste.add (argv[i]);
            return c.lancer (bundle, reste);
        }
    std::fprintf (stderr, "usage: velmora_hote info|demo|references [bundle] [folder]\n"
                          "       velmora_hote etat bundle written [loaded]\n");
    for (const auto& c : commandesPlateforme())
        std::fprintf (stderr, "       velmora_hote %s\n", c.usage);
    return 2;
}
