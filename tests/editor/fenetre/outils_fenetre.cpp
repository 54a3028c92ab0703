/*
 * Helpers for the window tests, mostly thin wrappers over the hote functions: loading the built
 * bundle, opening its editor and pumping the message loop. They also save images and read back
 * pixels from the X server named by affichageEssai, and numbers from /proc/self/status.
 */
#include "outils_fenetre.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <fstream>

juce::File bundleConstruit() { return juce::File (juce::String (VELMORA_BUNDLE)); }

juce::Image lireEcran (juce::Rectangle<int> zone)
{
    juce::Image image (juce::Image::RGB, zone.getWidth(), zone.getHeight(), true);
    Display* d = XOpenDisplay (affichageEssai.c_str());
    if (d == nullptr)
        return {};
    // Each call opens and closes its own X connection; if XGetImage fails, the cleared image comes
    // back all black rather than invalid.
    XImage* x = XGetImage (d, DefaultRootWindow (d), zone.getX(), zone.getY(), (unsigned) zone.getWidth(),
                           (unsigned) zone.getHeight(), AllPlanes, ZPixmap);
    if (x != nullptr)
    {
        for (int y = 0; y < zone.getHeight(); ++y)
            for (int i = 0; i < zone.getWidth(); ++i)
            {
                const unsigned long p = XGetPixel (x, i, y);
                // Assumes the 24-bit layout 0xRRGGBB: a pixel 0x3366CC gives red 0x33, green 0x66
                // and blue 0xCC.
                image.setPixelAt (i, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xFF), (juce::uint8) ((p >> 8) & 0xFF),
                                                      (juce::uint8) (p & 0xFF)));
            }
        XDestroyImage (x);
    }
    XCloseDisplay (d);
    return image;
}

void enregistrer (const juce::Image& image, const juce::String& nom)
{
    hote::enregistrerPng (image, juce::File (juce::String (VELMORA_DOSSIER_IMAGES)).getChildFile (nom));
}

long lireStatut (const char* cle)
{
    std::ifstream f ("/proc/self/status");
    std::string ligne;
    while (std::getline (f, ligne))
        if (ligne.rfind (cle, 0) == 0)
            return std::atol (ligne.c_str() + std::strlen (cle));
    return -1;
}

std::unique_ptr<juce::AudioPluginInstance> charger (double frequence, int tailleBloc)
{
    juce::String erreur;
    auto instance = hote::charger (bundleConstruit(), frequence, tailleBloc, erreur);
    // A failed load records a test failure but returns null instead of aborting, so callers must
    // check the result.
    EXPECT_NE (instance, nullptr) << erreur;
    if (instance != nullptr)
        instance->prepareToPlay (frequence, tailleBloc);
    return instance;
}

std::unique_ptr<juce::AudioProcessorEditor> ouvrir (juce::AudioPluginInstance& instance, juce::Point<int> position)
{
    return hote::ouvrirEditeur (instance, position);
}

bool attendre (const std::function<bool()>& condition, int millisecondes)
{
    return hote::attendre (condition, millisecondes, 10);
}
