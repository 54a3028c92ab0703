/*
 * Writes a buffer as a WAV file at a chosen bit depth, and reads back only 32-bit floating-point
 * WAV files, returning an empty buffer for any other file.
 */
#include "wav_flottant.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace hote
{
bool ecrireWav (const juce::File& fichier, const juce::AudioBuffer<float>& signal, double frequence, int bits)
{
    fichier.deleteFile();
    auto flux = std::make_unique<juce::FileOutputStream> (fichier);
    if (! flux->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> ecrivain (
        wav.createWriterFor (flux.get(), frequence, (unsigned) signal.getNumChannels(), bits, {}, 0));
    if (ecrivain == nullptr)
        return false;
    // The stream is handed to the writer only once the writer exists; until then the unique_ptr
    // still deletes it.
    flux.release();
    return ecrivain->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
}

juce::AudioBuffer<float> lireWavFlottant (const juce::File& fichier)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> lecteur (wav.createReaderFor (fichier.createInputStream().release(), true));
    if (lecteur == nullptr || ! lecteur->usesFloatingPointData || lecteur->bitsPerSample != 32)
        return {};
    juce::AudioBuffer<float> signal ((int) lecteur->numChannels, (int) lecteur->lengthInSamples);
    // Setting both channel flags to true copies the file's left and right channels into the first
    // two channels of the buffer.
    lecteur->read (&signal, 0, signal.getNumSamples(), 0, true, true);
    return signal;
}
} // namespace hote
