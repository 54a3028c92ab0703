#pragma once

// Shared by the Windows tests: the built Windows module, the Linux module's
// references (velmora_hote references, run by the Linux build's host before
// these tests), a loaded instance, the message loop.

#include "hebergement.h"

#include <gtest/gtest.h>

#include <functional>

// Under Wine, drive Z: is the Unix root: the build tree's paths are given as Z:/….
inline juce::File bundleWindows() { return juce::File (juce::String (VELMORA_BUNDLE)); }
inline juce::File bibliothequeWindows() { return bundleWindows().getChildFile ("Contents/x86_64-win/Velmora.vst3"); }
inline juce::File referencesLinux() { return juce::File (juce::String (VELMORA_REFERENCES_LINUX)); }

inline std::unique_ptr<juce::AudioPluginInstance> chargerWindows (double frequence = 48000.0, int tailleBloc = 512)
{
    juce::String erreur;
    auto instance = hote::charger (bundleWindows(), frequence, tailleBloc, erreur);
    EXPECT_NE (instance, nullptr) << erreur;
    return instance;
}

using hote::attendre;
