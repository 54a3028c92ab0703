#pragma once

// Shared by the tests of the module through the SDK-only host: the built
// bundle, and the parameters by their titles.

#include "hote_sdk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

inline std::string bundleVelmora()
{
    return VELMORA_BUNDLE;
}

// A new instance of the built module, connected and synced; a test failure
// when it could not be made.
inline std::unique_ptr<hotesdk::Hote> ouvrirVelmora()
{
    auto hote = std::make_unique<hotesdk::Hote> (bundleVelmora());
    EXPECT_TRUE (hote->pret()) << hote->erreur();
    return hote;
}

// The module's parameters as a host lists them, bypass last.
inline const char* const titresVelmora[] = { "Style", "Drive", "Tone", "Character", "Low Cut",
                                              "Mix", "Output", "Auto Gain", "Bypass" };
