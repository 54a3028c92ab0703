#pragma once

// Shared by the tests of the module through the SDK-only host: the built
// bundle, and the parameters by their titles.

#include "hote_sdk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// The bundle built with these tests, or another one named by VELMORA_BUNDLE
// in the environment (to run them against a module built otherwise).
inline std::string bundleVelmora()
{
    if (const char* autre = std::getenv ("VELMORA_BUNDLE"); autre != nullptr && *autre != '\0')
        return autre;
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
