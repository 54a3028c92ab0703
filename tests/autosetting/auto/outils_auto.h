/*
 * Tests build a FixtureAuto, set an analysis function on the AutoEssai, prepare it, point it at
 * the processor's value tree and start listening. They then feed blocks through capturer, advance
 * horloge and call timerCallback to drive the Auto from listening to its result. attendreResultat
 * keeps ticking until the analysis is collected. Gestes can be attached to the processor to check
 * that every parameter change arrives inside a begin/end gesture pair.
 */
#pragma once

// What the Auto tests share: a minimal processor with the plug-in's eight
// parameters, a listener that records every change gesture, and an Auto whose
// clock the test moves and whose worker start can be made to fail.

#include "auto.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace essai {

using namespace dovrane::autoreglage;

inline juce::String utf8 (const char* t)
{
    // The bytes are read as UTF-8 so that expected messages with accented characters or arrows
    // compare equal to the juce::String the Auto produces.
    return juce::String (juce::CharPointer_UTF8 (t));
}

inline juce::AudioProcessorValueTreeState::ParameterLayout creerParametres()
{
    using Flottant = juce::AudioParameterFloat;
    juce::AudioProcessorValueTreeState::ParameterLayout l;
    l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "style", 1 }, "Style",
                                                         juce::StringArray { "Warm", "Tube", "Tape", "Crunch", "Fuzz", "Bit" }, 0));
    l.add (std::make_unique<Flottant> (juce::ParameterID { "drive", 1 }, "Drive", juce::NormalisableRange<float> (0.0f, 100.0f, 0.1f), 25.0f));
    l.add (std::make_unique<Flottant> (juce::ParameterID { "ton", 1 }, "Tone", juce::NormalisableRange<float> (-100.0f, 100.0f, 1.0f), 0.0f));
    l.add (std::make_unique<Flottant> (juce::ParameterID { "caractere", 1 }, "Character", juce::NormalisableRange<float> (-100.0f, 100.0f, 1.0f), 0.0f));
    // Skew worked through: a normalised 0.5 maps to exp(log 0.5 / skew) = 0.0909…, and 10 + 990 ×
    // 0.0909 = 100 Hz, so the knob's midpoint sits at 100 Hz.
    l.add (std::make_unique<Flottant> (juce::ParameterID { "coupeBas", 1 }, "Low Cut",
                                       juce::NormalisableRange<float> (10.0f, 1000.0f, 1.0f, std::log (0.5f) / std::log (0.09090909f)), 10.0f));
    l.add (std::make_unique<Flottant> (juce::ParameterID { "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f), 100.0f));
    l.add (std::make_unique<Flottant> (juce::ParameterID { "sortie", 1 }, "Output", juce::NormalisableRange<float> (-18.0f, 18.0f, 0.1f), 0.0f));
    l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "autoGain", 1 }, "Auto Gain", true));
    return l;
}

class Processeur : public juce::AudioProcessor
{
public:
    // The tree is given no undo manager, and every parameter ID uses version 1, matching the
    // layout below.
    Processeur() : arbre (*this, nullptr, "VELMORA", creerParametres()) {}

    juce::AudioProcessorValueTreeState arbre;

    float plain (const char* id)
    {
        auto* p = arbre.getParameter (id);
        // getValue is normalised, so converting back gives the plain value: the choice index for
        // style (1 is Tube) and 0 or 1 for autoGain.
        return p->convertFrom0to1 (p->getValue());
    }

    // Moves a knob the way the editor does: one complete gesture.
    void tourner (const char* id, float valeur)
    {
        auto* p = arbre.getParameter (id);
        p->beginChangeGesture();
        // Listeners registered on the processor see the begin, value and end notifications in that
        // order, which is the sequence Gestes records.
        p->setValueNotifyingHost (p->convertTo0to1 (valeur));
        p->endChangeGesture();
    }

    const juce::String getName() const override { return "Essai"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Records gestures and changes as "debut drive", "valeur drive", "fin drive".
class Gestes : public juce::AudioProcessorListener
{
public:
    std::vector<std::string> evenements;

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        evenements.push_back ("valeur " + id (p, index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        evenements.push_back ("debut " + id (p, index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        evenements.push_back ("fin " + id (p, index));
    }

private:
    static std::string id (juce::AudioProcessor* p, int index)
    {
        // The index follows the order of getParameters(), which is the layout order above; a
        // parameter without an ID is recorded as "?".
        auto* avecId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[index]);
        return avecId != nullptr ? avecId->paramID.toStdString() : "?";
    }
};

// An Auto whose clock is the test's and whose worker start can fail.
class AutoEssai : public Auto
{
public:
    double horloge = 1000.0;
    bool filImpossible = false;

protected:
    // The Auto reads its time through this override, so adding 25000 to horloge pushes it past the
    // listening time limit on the next timerCallback.
    double maintenant() const override { return horloge; }
    void lancerTravailleur (double frequenceCopie) override
    {
        // The throw happens before the base call, so no worker is started and the test can check
        // how the Auto handles a launch that fails.
        if (filImpossible)
            throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
        Auto::lancerTravailleur (frequenceCopie);
    }
};

// A block of n samples of value v on every channel.
inline juce::AudioBuffer<float> bloc (int canaux, int n, float v)
{
    juce::AudioBuffer<float> b (canaux, n);
    for (int c = 0; c < canaux; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), v, n);
    return b;
}

// Ticks until the analysis has been taken (the state leaves calcul).
inline void attendreResultat (Auto& a)
{
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // The analysis result is taken on a tick, so the loop keeps calling timerCallback. The
    // ten-second cap stops a stuck analysis from hanging the run; callers then assert the final
    // state.
    while (a.etat.load() == calcul && std::chrono::steady_clock::now() < limite)
    {
        a.timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

struct FixtureAuto : public ::testing::Test
{
    // Declared first, the initialiser is built before the processor and the Auto and destroyed
    // after them, so JUCE stays up for their whole life.
    juce::ScopedJuceInitialiser_GUI initialiseur;
    Processeur processeur;
    AutoEssai automate;

    // Prepared and ready, listening started, the given number of audible samples captured.
    void ecouter (double frequence, int canaux, int audibles, int tailleBloc = 4096)
    {
        // preparer sets the rate and capacity before demarrer begins listening; the value tree is
        // assigned first so that a result can be applied to its parameters.
        automate.preparer (frequence, canaux);
        automate.parametres = &processeur.arbre;
        automate.demarrer();
        // The last block may be shorter: 10000 audible samples arrive as 4096, 4096 and 1808. The
        // constant 0.5 is loud enough for every block to be kept.
        for (int fait = 0; fait < audibles; fait += tailleBloc)
            automate.capturer (bloc (canaux, std::min (tailleBloc, audibles - fait), 0.5f));
    }
};

} // namespace essai
