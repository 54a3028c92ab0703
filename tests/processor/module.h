#pragma once

// Shared by the module tests: the built bundle and a loaded, prepared instance.

#include "hebergement.h"

#include <gtest/gtest.h>

inline juce::File bundleConstruit()
{
    return juce::File (juce::String (VELMORA_BUNDLE));
}

inline std::unique_ptr<juce::AudioPluginInstance> chargerVelmora (double frequence = 48000.0, int tailleBloc = 512)
{
    juce::String erreur;
    auto instance = hote::charger (bundleConstruit(), frequence, tailleBloc, erreur);
    EXPECT_NE (instance, nullptr) << erreur;
    return instance;
}

// The hosted parameter with this title, or a test failure.
inline juce::AudioProcessorParameter& parametreNomme (juce::AudioPluginInstance& instance, const juce::String& titre)
{
    for (auto* p : instance.getParameters())
        if (p->getName (128) == titre)
            return *p;
    ADD_FAILURE() << "no parameter " << titre;
    static juce::AudioParameterFloat absent ("absent", "absent", 0.0f, 1.0f, 0.0f);
    return absent;
}
