#pragma once

// The plug-in itself: the audio processor that JUCE's VST3 wrapper creates for
// every instance the host inserts. It owns, for its whole life, the saturation
// engine, the network member, the automatic setting and the measurement thread,
// and feeds the editor and the network from the audio thread through atomics only.
//
// Threads: construction, destruction, the editor, track-name updates and the
// timers run on the message thread; the block functions on the host's audio
// thread (no lock, no allocation there); FilMesures on its own low-priority
// thread; the automatic setting's analysis on its worker.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <moteur.h>
#include <membre.h>
#include <messages.h>
#include <auto.h>

class VelmoraProcessor : public juce::AudioProcessor
{
public:
    VelmoraProcessor();
    ~VelmoraProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double frequence, int tailleBloc) override;
    void releaseResources() override;
    void reset() override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>& tampon, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& tampon, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& nom) override;
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* donnees, int taille) override;
    void updateTrackProperties (const TrackProperties& proprietes) override;
    bool isBusesLayoutSupported (const BusesLayout& disposition) const override;

    // The settings of one block, rounded once from the raw plain values.
    ReglagesMoteur lireReglages() const;

    // Runs the block through the engine in chunks of at most 1024 samples and
    // feeds the display and measurement values; c is 1 or 2.
    void traiterEtMesurer (juce::AudioBuffer<float>& tampon, int c, const ReglagesMoteur& reglages);

    // The analysis handed to the automatic setting: runs on its worker thread.
    dovrane::autoreglage::Resultat analyserPourAuto (const juce::AudioBuffer<float>& capture, double frequence);

    class FilMesures;

    static constexpr int tailleAnneau = 8192;
    static constexpr int tailleMorceau = 1024;

    // --- Members in declaration order: built in this order, taken down in reverse. ---

    juce::AudioProcessorValueTreeState arbreParametres;
    Moteur moteur;
    dovrane::reseau::Membre membre;

    // Measurement feed, read by FilMesures every 300 ms.
    std::atomic<double> dernierSonMs { 0.0 };
    std::atomic<float> creteEntreeMesures { 0.0f };
    std::atomic<float> creteSortieMesures { 0.0f };
    std::atomic<double> energieAjoutMesures { 0.0 };
    std::atomic<double> energieSecMesures { 0.0 };

    // Display feed, read by the editor every 33 ms.
    std::array<std::atomic<float>, tailleAnneau> anneauSec {};
    std::array<std::atomic<float>, tailleAnneau> anneauSortie {};
    std::array<std::atomic<float>, tailleAnneau> anneauAjout {};
    std::atomic<int32_t> indexAnneau { 0 };
    std::atomic<float> creteEntreeEcran { 0.0f };
    std::atomic<float> creteSortieEcran { 0.0f };
    std::atomic<double> carresEntree { 0.0 };
    std::atomic<double> carresSortie { 0.0 };
    std::atomic<int32_t> nombreEcran { 0 };
    std::atomic<float> gainAutoDb { 0.0f };
    std::atomic<float> ajoutDb { -120.0f };

    // Plain values of style, drive, ton, caractere, coupeBas, mix, sortie, autoGain.
    std::vector<std::atomic<float>*> valeursParametres;
    std::unique_ptr<FilMesures> filMesures;

    // Audio-thread working state.
    float tamponMono[tailleMorceau] = {};
    float tamponAjout[tailleMorceau] = {};
    std::vector<float> retardEcran;
    int32_t positionRetardEcran = 0;
    double moyenneAjoutEcran = 1e-12;
    double moyenneSecEcran = 1.0;

    dovrane::autoreglage::Auto autoReglage;

private:
    static BusesProperties busesVelmora();

    // The channel count of the main input bus, clamped to 1 ... 2.
    int canauxEntree() const;
    // Shared start of both block functions: silences output channels beyond the
    // input's, feeds the Auto's capture; false when there is nothing to process.
    bool commencerBloc (juce::AudioBuffer<float>& tampon, int c);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraProcessor)
};

// Every 300 ms takes the measurement feed and, while linked, hearing audio and
// with dry energy in the interval, sends one "mesures" message to the leader.
class VelmoraProcessor::FilMesures : public juce::Thread
{
public:
    explicit FilMesures (VelmoraProcessor* proprietaire);
    void run() override;

    VelmoraProcessor* processeur;
};
