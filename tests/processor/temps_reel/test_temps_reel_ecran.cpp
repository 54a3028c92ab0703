// The display reads the processor's feed while the audio thread writes it:
// with an editor open, its 33 ms timer running on the message thread and the
// display painted in between, the processor's block functions still take no
// lock, allocate nothing and never wait, and the display keeps up with the ring.
#include "interposition.h"

#include <ecran.h>
#include <theme.h>
#include <velmora_editor.h>
#include <velmora_processor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

TEST (TempsReel, EditeurOuvertLeFilAudioNeBloqueJamais)
{
    VelmoraProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto editeur = std::make_unique<VelmoraEditor> (p);
    ASSERT_TRUE (editeur->isTimerRunning());
    auto& ecran = *editeur->ecran;

    std::atomic<bool> fini { false };
    std::atomic<int> blocs { 0 };
    interposition::remettreAZero();
    std::thread audio ([&] {
        juce::AudioBuffer<float> bloc (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        for (int k = 0; k < 1500; ++k)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    bloc.setSample (c, i, 0.5f * (float) std::sin (phase + 0.031 * i));
            phase += 0.031 * 256;
            interposition::compter (true);
            if (k % 500 < 20)
                p.processBlockBypassed (bloc, midi);
            else
                p.processBlock (bloc, midi);
            interposition::compter (false);
            blocs.fetch_add (1);
            // About real time (256 samples are 5.3 ms): many timer ticks meet the audio.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        fini = true;
    });

    // The message thread runs its loop (the editor's real timer) and paints the
    // display as a host's repaint would, until the audio stops.
    std::set<int32_t> indexVus;
    int peintures = 0;
    while (! fini.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (33);
        indexVus.insert (ecran.dernierIndex);
        if (++peintures % 4 == 0)
            ecran.createComponentSnapshot (ecran.getLocalBounds(), true, 1.0f);
    }
    audio.join();
    const int vus = (int) indexVus.size();

    std::printf ("%d blocks with the editor open: %d ring positions shown over %d message-loop turns; "
                 "on the audio thread %ld allocations, %ld locks, %ld waits\n",
                 blocs.load(), vus, peintures, interposition::total (interposition::allocation),
                 interposition::total (interposition::verrou), interposition::total (interposition::attente));
    EXPECT_EQ (interposition::total (interposition::allocation), 0);
    EXPECT_EQ (interposition::total (interposition::verrou), 0);
    EXPECT_EQ (interposition::total (interposition::attente), 0);

    // The timer did run against the moving ring, and the display shows the sine.
    // About one tick per turn; a loaded machine may delay some, not most.
    EXPECT_GE (vus, 20) << "the display refreshed from a moving ring";
    EXPECT_GT (ecran.niveauEntree, 0.3f);
    EXPECT_GT (ecran.rmsEntreeDb, -10.0f);

    editeur.reset();
    p.releaseResources();
}

// A refresh works in the buffers made at construction and layout: once the
// display is laid out, reading the feed and computing three spectra and the
// harmonics allocates nothing and takes no lock on the message thread either.
TEST (TempsReel, RafraichirNAlloueRien)
{
    VelmoraProcessor p;
    p.prepareToPlay (48000.0, 512);
    VelmoraEditor::Ecran ecran (p);
    ecran.setSize (988, 240);

    juce::AudioBuffer<float> bloc (2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const auto jouer = [&] {
        for (int b = 0; b < 3; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    bloc.setSample (c, i, 0.5f * (float) std::sin (phase + 0.05 * i));
            phase += 0.05 * 512;
            p.processBlock (bloc, midi);
        }
    };
    jouer();
    ecran.rafraichir();

    interposition::remettreAZero();
    int recalculs = 0;
    for (int k = 0; k < 30; ++k)
    {
        jouer();
        if (k == 15)
            p.arbreParametres.getParameter ("style")->setValueNotifyingHost (1.0f); // Bit
        interposition::compter (true);
        recalculs += ecran.rafraichir() ? 1 : 0;
        interposition::compter (false);
    }
    EXPECT_EQ (recalculs, 30);
    EXPECT_EQ (interposition::total (interposition::allocation), 0);
    EXPECT_EQ (interposition::total (interposition::verrou), 0);
    EXPECT_EQ (interposition::total (interposition::attente), 0);
}
