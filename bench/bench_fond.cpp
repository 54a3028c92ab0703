// What the editor paints under its children: the background picture from its
// cache, the header with the logo, the knob card and the status line, at scale 1
// and 2 (physical pixels per window pixel), the whole window and clipped to the
// status line. "Chaud": the cache is built, every paint draws it 1:1. "ApresResized": each paint follows a resized, so it
// rebuilds the cache (scaling the picture, blurring the three shadows).
// The window's budget is 3 ms per 33 ms tick at scale 1.

#include <fond.h>
#include <logo.h>
#include <theme.h>
#include <velmora_editor.h>
#include <velmora_processor.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Fenetre
{
    Fenetre()
    {
        processeur.prepareToPlay (48000.0, 512);
        editeur = std::make_unique<VelmoraEditor> (processeur);
    }
    ~Fenetre()
    {
        editeur.reset();
        processeur.releaseResources();
    }
    juce::ScopedJuceInitialiser_GUI juce;
    VelmoraProcessor processeur;
    std::unique_ptr<VelmoraEditor> editeur;
};

// One window for the whole program, built on first use and taken down, before
// JUCE itself, when the program ends.
VelmoraEditor& fenetre()
{
    static Fenetre f;
    return *f.editeur;
}

// An opaque window's back buffer on Linux is an RGB image.
juce::Image cible (float echelle)
{
    return juce::Image (juce::Image::RGB, juce::roundToInt (1020.0f * echelle), juce::roundToInt (640.0f * echelle),
                        true);
}

void peindre (VelmoraEditor& e, juce::Image& image, float echelle)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (echelle));
    e.paint (g);
}

} // namespace

static void BM_PeintureFenetreChaud (benchmark::State& etat)
{
    auto& e = fenetre();
    const float echelle = (float) etat.range (0);
    auto image = cible (echelle);
    peindre (e, image, echelle);
    for (auto _ : etat)
    {
        peindre (e, image, echelle);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PeintureFenetreChaud)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

static void BM_PeintureFenetreApresResized (benchmark::State& etat)
{
    auto& e = fenetre();
    const float echelle = (float) etat.range (0);
    auto image = cible (echelle);
    for (auto _ : etat)
    {
        e.resized();
        peindre (e, image, echelle);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PeintureFenetreApresResized)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// What a tick costs when the Auto message or the link changes: the window's
// paint clipped to the status line, as JUCE calls it for repaint (zonePied).
static void BM_PeintureLignePied (benchmark::State& etat)
{
    auto& e = fenetre();
    const float echelle = (float) etat.range (0);
    auto image = cible (echelle);
    peindre (e, image, echelle);
    for (auto _ : etat)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        g.reduceClipRegion (e.zonePied);
        e.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PeintureLignePied)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// The parts on their own, warm: the background from its cache, then the logo.
static void BM_FondChaud (benchmark::State& etat)
{
    auto& e = fenetre();
    const float echelle = (float) etat.range (0);
    auto image = cible (echelle);
    peindre (e, image, echelle);
    for (auto _ : etat)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        dessinerFond (g, *e.fond, e.getWidth(), e.getHeight());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FondChaud)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

static void BM_Logo (benchmark::State& etat)
{
    fenetre();
    const float echelle = (float) etat.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (160.0f * echelle), juce::roundToInt (60.0f * echelle), true);
    for (auto _ : etat)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        benchmark::DoNotOptimize (dessinerLogo (g, { 16.0f, 30.0f }, 15.0f, paletteSombre.logoLettres, 1.0f,
                                                paletteSombre.logoDebut, paletteSombre.logoFin));
    }
}
BENCHMARK (BM_Logo)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
