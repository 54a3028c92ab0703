// Audio through the module, as the host drives it.
#include "module.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <random>

namespace
{
// Gives every channel uniform noise in [-niveau, niveau) from a fixed seed, so equal arguments
// give equal buffers, which the sample-by-sample comparisons below rely on. The generator runs on
// from one channel to the next, so the channels differ.
juce::AudioBuffer<float> bruit (int canaux, int n, float niveau = 0.5f, unsigned graine = 7)
{
    juce::AudioBuffer<float> b (canaux, n);
    std::mt19937 gen (graine);
    std::uniform_real_distribution<float> d (-niveau, niveau);
    for (int c = 0; c < canaux; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, d (gen));
    return b;
}

// Here frequence is the sample rate and f the tone, starting at phase zero on every channel. For
// example, 440 Hz at 48000 Hz repeats every 109.1 samples.
juce::AudioBuffer<float> sinus (int canaux, int n, double frequence, double f, float niveau)
{
    juce::AudioBuffer<float> b (canaux, n);
    for (int c = 0; c < canaux; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, niveau * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * i / frequence));
    return b;
}

// Goes through the parameter's own getValueForText, so each test gives values as their displayed
// text ("Fuzz", "+40", "90.0") rather than as normalised numbers.
void regler (juce::AudioPluginInstance& instance, const char* titre, const char* texte)
{
    auto& p = parametreNomme (instance, titre);
    p.setValueNotifyingHost (p.getValueForText (texte));
}

void preparer (juce::AudioPluginInstance& instance, double frequence, int tailleMax)
{
    // JUCE's host skips a prepareToPlay with an unchanged rate and block size
    // while the plug-in is active: release first so that every run starts afresh.
    instance.releaseResources();
    instance.prepareToPlay (frequence, tailleMax);
    // The latency reaches a JUCE host through its message loop.
    hote::pomper (30);
}

// Processes in blocks whose sizes follow the pattern, cycling.
void traiterParBlocs (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& signal,
                      const std::vector<int>& tailles)
{
    juce::MidiBuffer midi;
    const int n = signal.getNumSamples();
    size_t k = 0;
    for (int debut = 0; debut < n;)
    {
        // Block sizes are taken from the pattern in turn, and the last block is cut to what is
        // left. For example, n = 24000 with { 2500 } gives nine blocks of 2500, then one of 1500.
        // A zero entry passes an empty block and only moves on to the next entry.
        const int m = std::min (tailles[k++ % tailles.size()], n - debut);
        // This buffer refers to the signal's own channels from debut for m samples, so each
        // block's output is written in place and the signal ends up holding the whole output.
        juce::AudioBuffer<float> bloc (signal.getArrayOfWritePointers(), signal.getNumChannels(), debut, m);
        instance.processBlock (bloc, midi);
        debut += m;
    }
}

// Checks the range [debut, fin) on every channel and stops at the first NaN or infinity.
bool toutFini (const juce::AudioBuffer<float>& b, int debut, int fin)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = debut; i < fin; ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}
} // namespace

// The rates go up and then back down (48000, then 8000), so each case checks that the latency
// follows the latest preparation and not an earlier one.
TEST (Audio, LatenceLueParLHote)
{
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    const std::pair<double, int> cas[] = { { 44100.0, 104 }, { 96000.0, 102 }, { 192000.0, 99 },
                                           { 48000.0, 104 }, { 8000.0, 104 },  { 384000.0, 99 } };
    for (const auto& [frequence, latence] : cas)
    {
        preparer (*instance, frequence, 512);
        EXPECT_EQ (instance->getLatencySamples(), latence) << frequence;
    }
}

TEST (Audio, ContournementEtMixZeroDonnentLEntreeRetardee)
{
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    regler (*instance, "Style", "Fuzz");
    regler (*instance, "Drive", "90.0");
    regler (*instance, "Tone", "+40");

    const auto entree = bruit (2, 20000);
    // The bypass pass runs first, with Mix still at its default. The second pass sets Mix to 0 and
    // Output to 0 dB. With Fuzz at Drive 90, only the dry path can make the output equal the
    // input.
    for (const bool contourne : { true, false })
    {
        SCOPED_TRACE (contourne ? "bypass" : "mix 0");
        if (! contourne)
        {
            regler (*instance, "Mix", "0");
            regler (*instance, "Output", "0.0");
        }
        preparer (*instance, 48000.0, 512);
        const int latence = instance->getLatencySamples();
        ASSERT_EQ (latence, 104);

        auto sortie = entree;
        hote::traiter (*instance, sortie, 512, contourne);
        for (int c = 0; c < 2; ++c)
        {
            // The first latence samples must be exact zeros.
            for (int i = 0; i < latence; ++i)
                ASSERT_EQ (sortie.getSample (c, i), 0.0f) << c << " " << i;
            // After that, output sample i must equal input sample i − 104 bit for bit: output 104
            // is input 0.
            for (int i = latence; i < sortie.getNumSamples(); ++i)
                ASSERT_EQ (sortie.getSample (c, i), entree.getSample (c, i - latence)) << c << " " << i;
        }
    }
}

TEST (Audio, TailleDesBlocsSansEffetSurLaSortie)
{
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    regler (*instance, "Style", "Crunch");
    regler (*instance, "Drive", "62.5");
    regler (*instance, "Tone", "+20");
    regler (*instance, "Character", "-35");
    regler (*instance, "Low Cut", "120");
    regler (*instance, "Mix", "80");

    const int n = 24000;
    const auto entree = bruit (2, n, 0.4f, 11);

    auto reference = entree;
    // The reference is one block of the whole signal, prepared with that size as its maximum. Each
    // pattern is prepared with 4096, the largest size any pattern uses.
    preparer (*instance, 48000.0, n);
    traiterParBlocs (*instance, reference, { n });
    ASSERT_TRUE (toutFini (reference, 0, n));

    const std::vector<std::vector<int>> motifs = { { 1 }, { 7 }, { 1024 }, { 2500 }, { 4096 },
                                                   { 0, 1, 7, 0, 1024, 333, 2500, 4096, 31, 33, 64 } };
    for (const auto& motif : motifs)
    {
        SCOPED_TRACE (motif.size() == 1 ? juce::String (motif[0]) : juce::String ("varying"));
        auto sortie = entree;
        preparer (*instance, 48000.0, 4096);
        traiterParBlocs (*instance, sortie, motif);
        int differences = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                differences += sortie.getSample (c, i) != reference.getSample (c, i);
        // Any block size must give exactly the same samples, with no tolerance.
        EXPECT_EQ (differences, 0);
    }
}

TEST (Audio, FrequencesDe8kHzA384kHz)
{
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    regler (*instance, "Drive", "70.0");
    for (const double frequence : { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 50000.0, 88200.0, 96000.0,
                                    100000.0, 176400.0, 192000.0, 352800.0, 384000.0 })
    {
        SCOPED_TRACE (frequence);
        preparer (*instance, frequence, 512);
        // The latency falls in bands: 104 samples up to 50 kHz, 102 up to 100 kHz and 99 above.
        const int attendue = frequence <= 50000.0 ? 104 : frequence <= 100000.0 ? 102 : 99;
        EXPECT_EQ (instance->getLatencySamples(), attendue);

        // Each run is 0.1 s of audio: 800 samples at 8 kHz, 38400 at 384 kHz.
        const int n = (int) (frequence * 0.1);
        auto signal = sinus (2, n, frequence, 440.0, 0.5f);
        hote::traiter (*instance, signal, 512);
        EXPECT_TRUE (toutFini (signal, 0, n));
        // The second half must still carry the tone, and no sample may reach 4.0.
        EXPECT_GT (signal.getMagnitude (0, n / 2, n / 2), 0.05f);
        EXPECT_LT (signal.getMagnitude (0, 0, n), 4.0f);
    }
}

TEST (Audio, NanEtInfiniNeRestentPasDansLaSortie)
{
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    for (const char* style : { "Warm", "Tube", "Tape", "Crunch", "Fuzz", "Bit" })
    {
        SCOPED_TRACE (style);
        regler (*instance, "Style", style);
        regler (*instance, "Low Cut", "200");
        preparer (*instance, 48000.0, 512);

        auto signal = bruit (2, 48000, 0.3f, 3);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // NaNs go on channel 0 at samples 1000–1009, and infinities on channel 1 at 1003–1012.
        // Then one −inf and one value near float's maximum follow.
        for (int i = 1000; i < 1010; ++i)
        {
            signal.setSample (0, i, nan);
            signal.setSample (1, i + 3, inf);
        }
        signal.setSample (0, 2000, -inf);
        signal.setSample (1, 2001, 3.0e38f);
        hote::traiter (*instance, signal, 256);
        // Everything that passed through the engine has settled by then.
        EXPECT_TRUE (toutFini (signal, 24000, 48000));
        // The settled half must still carry the noise, so passing the finiteness check by going
        // silent would fail.
        EXPECT_GT (signal.getMagnitude (24000, 24000), 0.01f);
    }
}

TEST (Audio, ArretPuisRepriseDuTransportNeRendRienDeLAncienSon)
{
    // A DAW stopping and restarting its transport calls setProcessing(false)
    // then setProcessing(true) on the module's audio processor, without
    // deactivating it. Nothing of the audio before the stop may come back: the
    // silence that follows must be exact zeros, in every style (each has its
    // own filter states) and through the bypass as well.
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    // The module's own component, as getPlatformSpecificData() gives it.
    struct Visiteur : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            composant = static_cast<Steinberg::Vst::IComponent*> (client.getIComponentPtr());
        }
        Steinberg::Vst::IComponent* composant = nullptr;
    } visiteur;
    instance->getExtensions (visiteur);
    auto* composant = visiteur.composant;
    ASSERT_NE (composant, nullptr);
    Steinberg::Vst::IAudioProcessor* processeur = nullptr;
    // queryInterface adds a reference to the processor, which is released when the test ends.
    ASSERT_EQ (composant->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processeur), Steinberg::kResultOk);
    ASSERT_NE (processeur, nullptr);

    regler (*instance, "Drive", "80.0");
    regler (*instance, "Low Cut", "120");
    regler (*instance, "Tone", "+30");
    preparer (*instance, 48000.0, 512);
    const auto son = sinus (2, 24000, 48000.0, 220.0, 0.5f);

    for (const char* style : { "Warm", "Tube", "Tape", "Crunch", "Fuzz", "Bit" })
    {
        for (const bool contourne : { false, true })
        {
            SCOPED_TRACE (juce::String (style) + (contourne ? " bypassed" : ""));
            regler (*instance, "Style", style);
            hote::pomper (5);
            auto avant = son;
            hote::traiter (*instance, avant, 512, contourne);
            // Checks that the sound went through before the stop, so the silence check below
            // compares against real output.
            ASSERT_GT (avant.getMagnitude (0, 12000, 12000), 0.1f);

            // The stop stops in the middle of the sound, as a stop does.
            EXPECT_EQ (processeur->setProcessing (false), Steinberg::kResultOk);
            EXPECT_EQ (processeur->setProcessing (true), Steinberg::kResultOk);

            // The silence is 4800 samples, 0.1 s at 48 kHz and far beyond the 104-sample latency.
            // Anything held in a delay line or filter would show within it.
            juce::AudioBuffer<float> silence (2, 4800);
            silence.clear();
            hote::traiter (*instance, silence, 512, contourne);
            EXPECT_EQ (silence.getMagnitude (0, 4800), 0.0f);
        }
    }
    processeur->release();
}
