#pragma once

// Shared by the editor tests: an in-process processor fed with audio, its
// editor, snapshots with pixel probes, synthetic mouse events, and counters of
// change gestures and of repaints.

#include <velmora_editor.h>
#include <velmora_processor.h>

#include <bouton.h>
#include <bouton_auto.h>
#include <ecran.h>
#include <selecteur.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

// The active palette as main() found it, before any editor existed.
extern const Palette* paletteAuDemarrage;

inline juce::File dossierImages()
{
    juce::File dossier (juce::String (VELMORA_DOSSIER_IMAGES));
    dossier.createDirectory();
    return dossier;
}

inline void enregistrerPng (const juce::Image& image, const juce::String& nom)
{
    auto fichier = dossierImages().getChildFile (nom);
    fichier.deleteFile();
    juce::FileOutputStream flux (fichier);
    ASSERT_TRUE (flux.openedOk()) << fichier.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, flux));
}

// A colour within a tolerance on every channel (antialiasing, gradients).
inline ::testing::AssertionResult procheDe (juce::Colour lu, juce::Colour attendu, int tolerance = 6)
{
    const int d = std::max ({ std::abs (lu.getRed() - attendu.getRed()), std::abs (lu.getGreen() - attendu.getGreen()),
                              std::abs (lu.getBlue() - attendu.getBlue()) });
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "read " << lu.toDisplayString (true) << ", expected "
                                         << attendu.toDisplayString (true) << " (difference " << d << ")";
}

// A green of the accent family (probes of lit arcs, lights and selections).
inline bool estVert (juce::Colour c)
{
    return c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 20;
}

// Counts begin/end gestures and value changes the host would see.
struct CompteurGestes : juce::AudioProcessorListener
{
    int debuts = 0, fins = 0, changements = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changements; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++debuts; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++fins; }
};

// Records every repaint request that reaches a component (its own and its
// children's), so that a window with no peer can be checked for repaints.
struct CompteurRepeints : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> zones;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { zones.push_back ({ 0, 0, 1 << 20, 1 << 20 }); return true; }
    bool invalidate (const juce::Rectangle<int>& zone) override { zones.push_back (zone); return true; }
    void releaseResources() override {}
};

// A mouse event at a position of a component (its own coordinates).
inline juce::MouseEvent evenementSouris (juce::Component& composant, juce::Point<float> position,
                                         juce::Point<float> appui, int clics = 1,
                                         juce::ModifierKeys touches = juce::ModifierKeys::leftButtonModifier,
                                         bool glisse = false)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, touches,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &composant, &composant, juce::Time::getCurrentTime(), appui,
                             juce::Time::getCurrentTime(), clics, glisse);
}

inline juce::MouseEvent evenementSouris (juce::Component& composant, juce::Point<float> position)
{
    return evenementSouris (composant, position, position);
}

// A press and release at one point.
inline void cliquer (juce::Component& composant, juce::Point<float> position)
{
    composant.mouseDown (evenementSouris (composant, position));
    composant.mouseUp (evenementSouris (composant, position));
}

// An in-process processor prepared at 48 kHz stereo, and its editor.
class EssaiEditeur : public ::testing::Test
{
protected:
    static constexpr double frequence = 48000.0;
    static constexpr int tailleBloc = 512;

    void SetUp() override
    {
        processeur = std::make_unique<VelmoraProcessor>();
        processeur->prepareToPlay (frequence, tailleBloc);
    }

    void TearDown() override
    {
        editeur.reset();
        processeur->releaseResources();
        processeur.reset();
    }

    VelmoraEditor& ouvrir()
    {
        editeur = std::make_unique<VelmoraEditor> (*processeur);
        return *editeur;
    }

    // Plain value of a parameter, set as a host would.
    void regler (const char* id, float valeur)
    {
        auto* p = processeur->arbreParametres.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (valeur));
    }

    float valeur (const char* id) const
    {
        return processeur->arbreParametres.getRawParameterValue (id)->load();
    }

    // Blocks of a stereo sine through processBlock, as the host's audio thread does.
    void jouerSinus (double secondes, float amplitude = 0.5f, double hz = 220.0)
    {
        juce::AudioBuffer<float> bloc (2, tailleBloc);
        juce::MidiBuffer midi;
        const int blocs = (int) std::ceil (secondes * frequence / tailleBloc);
        for (int b = 0; b < blocs; ++b)
        {
            for (int i = 0; i < tailleBloc; ++i)
            {
                const float x = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) phase++ / frequence);
                bloc.setSample (0, i, x);
                bloc.setSample (1, i, x);
            }
            processeur->processBlock (bloc, midi);
        }
    }

    // Blocks of any stereo signal (the same on both sides) through processBlock;
    // the signal is a function of the running sample number.
    template <typename Signal>
    void jouerSignal (double secondes, Signal&& signal)
    {
        juce::AudioBuffer<float> bloc (2, tailleBloc);
        juce::MidiBuffer midi;
        const int blocs = (int) std::ceil (secondes * frequence / tailleBloc);
        for (int b = 0; b < blocs; ++b)
        {
            for (int i = 0; i < tailleBloc; ++i)
            {
                const float x = signal (phase++);
                bloc.setSample (0, i, x);
                bloc.setSample (1, i, x);
            }
            processeur->processBlock (bloc, midi);
        }
    }

    juce::Image instantane (float echelle = 1.0f)
    {
        return editeur->createComponentSnapshot (editeur->getLocalBounds(), true, echelle);
    }

    // The colour at a point in window coordinates of a snapshot at some scale.
    static juce::Colour pixel (const juce::Image& image, float x, float y, float echelle = 1.0f)
    {
        return image.getPixelAt ((int) std::floor (x * echelle), (int) std::floor (y * echelle));
    }

    std::unique_ptr<VelmoraProcessor> processeur;
    std::unique_ptr<VelmoraEditor> editeur;
    int64_t phase = 0;
};
