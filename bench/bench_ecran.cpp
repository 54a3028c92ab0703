// Cost of the editor's display per 33 ms timer tick on the message thread:
// Ecran::rafraichir (three 4096-point spectra, the column maps, the harmonic
// sums), the display's paint at window scale 1 and 2 into a software image,
// and both together. Between ticks, 33 ms of a bass-and-drums signal goes
// through the processor (not timed), so every tick sees a moved ring, as while
// a track plays. The editor's budget is 3 ms per tick at scale 1.

#include <ecran.h>
#include <theme.h>
#include <velmora_processor.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double frequence = 48000.0;
constexpr int tailleBloc = 528; // three blocks make one 33 ms tick

// benchmark_main owns main(): JUCE's GUI is started on first use and never shut
// down, because a shutdown from the exit handlers runs after statics that
// JUCE's shutdown still uses are gone.
void initialiserJuce()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

struct Banc
{
    Banc()
    {
        initialiserJuce();
        paletteActive = &paletteClaire;
        processeur = std::make_unique<VelmoraProcessor>();
        processeur->prepareToPlay (frequence, tailleBloc);
        auto* style = processeur->arbreParametres.getParameter ("style");
        style->setValueNotifyingHost (style->convertTo0to1 (3.0f));
        ecran = std::make_unique<VelmoraEditor::Ecran> (*processeur);
        ecran->setSize (988, 240);
        bloc.setSize (2, tailleBloc);
        for (int i = 0; i < 40; ++i)
            tic();
    }

    ~Banc()
    {
        ecran.reset();
        processeur->releaseResources();
    }

    // 33 ms of audio, then the refresh.
    bool tic()
    {
        jouer();
        return ecran->rafraichir();
    }

    void jouer()
    {
        for (int b = 0; b < 3; ++b)
        {
            for (int i = 0; i < tailleBloc; ++i)
            {
                const double t = (double) position++ / frequence;
                const double temps = std::fmod (t, 0.5);
                const float x = (float) (0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * 82.0 * t)
                                         + 0.4 * std::exp (-temps / 0.1)
                                               * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * temps)
                                         + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 3150.0 * t));
                bloc.setSample (0, i, x);
                bloc.setSample (1, i, x);
            }
            processeur->processBlock (bloc, midi);
        }
    }

    void peindre (juce::Image& image, float echelle)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        ecran->paint (g);
    }

    std::unique_ptr<VelmoraProcessor> processeur;
    std::unique_ptr<VelmoraEditor::Ecran> ecran;
    juce::AudioBuffer<float> bloc;
    juce::MidiBuffer midi;
    int64_t position = 0;
};

juce::Image imageA (float echelle)
{
    return juce::Image (juce::Image::ARGB, juce::roundToInt (988 * echelle), juce::roundToInt (240 * echelle), true,
                        juce::SoftwareImageType());
}
} // namespace

static void BM_EcranRafraichir (benchmark::State& etat)
{
    Banc banc;
    int repeints = 0;
    for (auto _ : etat)
    {
        etat.PauseTiming();
        banc.jouer();
        etat.ResumeTiming();
        repeints += banc.ecran->rafraichir() ? 1 : 0;
    }
    etat.counters["repeints_pourcent"] = 100.0 * repeints / (double) etat.iterations();
}
BENCHMARK (BM_EcranRafraichir)->Unit (benchmark::kMicrosecond);

static void BM_EcranPeindre (benchmark::State& etat)
{
    Banc banc;
    const float echelle = (float) etat.range (0);
    auto image = imageA (echelle);
    for (auto _ : etat)
    {
        banc.peindre (image, echelle);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_EcranPeindre)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// One whole tick as the timer runs it: the refresh and, when it reports a
// change, the repaint of the display.
static void BM_EcranTic (benchmark::State& etat)
{
    Banc banc;
    const float echelle = (float) etat.range (0);
    auto image = imageA (echelle);
    for (auto _ : etat)
    {
        etat.PauseTiming();
        banc.jouer();
        etat.ResumeTiming();
        if (banc.ecran->rafraichir())
            banc.peindre (image, echelle);
    }
}
BENCHMARK (BM_EcranTic)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
