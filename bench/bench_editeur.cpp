// Cost of the editor on the host's message thread: one 33 ms timer tick plus a
// repaint of the whole window, at scale 1 and at scale 2 (a high-density
// screen), with audio flowing between the ticks as in a host. The audio itself
// is not timed.

#include <velmora_editor.h>
#include <velmora_processor.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
void BM_EditeurTicEtRepeint (benchmark::State& etat)
{
    // Per run, not a static: JUCE's own statics are gone by the time a static
    // initialiser would shut it down at exit.
    juce::ScopedJuceInitialiser_GUI juce;
    const float echelle = (float) etat.range (0);
    VelmoraProcessor processeur;
    processeur.prepareToPlay (48000.0, 512);
    auto editeur = std::make_unique<VelmoraEditor> (processeur);

    juce::AudioBuffer<float> bloc (2, 512);
    juce::MidiBuffer midi;
    int64_t n = 0;
    auto jouer = [&]
    {
        for (int b = 0; b < 3; ++b) // about 33 ms of audio at 48 kHz
        {
            for (int i = 0; i < 512; ++i, ++n)
            {
                const double t = (double) n / 48000.0;
                const float x = (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 82.0 * t)
                                         + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 1250.0 * t));
                bloc.setSample (0, i, x);
                bloc.setSample (1, i, x);
            }
            processeur.processBlock (bloc, midi);
        }
    };

    // An opaque window on Linux paints into an RGB back buffer.
    juce::Image image (juce::Image::RGB, juce::roundToInt (1020 * echelle), juce::roundToInt (640 * echelle), true);
    auto peindre = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        editeur->paintEntireComponent (g, true);
    };
    // The first paint decodes the picture and builds its cache (once per window
    // and scale): not what a tick costs.
    jouer();
    editeur->timerCallback();
    peindre();

    for (auto _ : etat)
    {
        etat.PauseTiming();
        jouer();
        etat.ResumeTiming();
        editeur->timerCallback();
        peindre();
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
    etat.SetLabel (echelle == 1.0f ? "scale 1" : "scale 2");
    editeur.reset();
}
} // namespace

BENCHMARK (BM_EditeurTicEtRepeint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->MinTime (1.0);
