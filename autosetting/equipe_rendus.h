#pragma once

// Threads that render one capture at several Drives at once, for the Drive
// search. The calling thread renders too: a team of n threads starts n - 1
// helpers. Each thread has its own engine and work buffer (a Rendu), all made
// by the constructor before any render starts; the helpers wait between
// rounds (after a stop request they end instead) and are joined by the
// destructor.
//
// A stop request (the owner stores true in `arret`) is seen before every
// render and between the chunks of every render: no render starts after it,
// the renders in flight end at their next chunk and the round ends with
// CalculArrete.
//
// One caller thread drives a team; the audio is read only and must outlive it.

#include "arret.h"
#include "rendu.h"
#include "vue_audio.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dovrane::autoreglage {

// Called on the rendering thread as each render starts, with its Drive.
using AvantRendu = std::function<void (double drive)>;

class EquipeRendus
{
public:
    static constexpr int filsMaximum = 8;

    // fils is taken in 1..filsMaximum. A helper thread that cannot be started
    // leaves a smaller team (the caller alone can render everything).
    EquipeRendus (const VueAudio& audio, double frequence, int style, double coupeBas, int fils,
                  const std::atomic<bool>* arret, AvantRendu avantRendu);
    ~EquipeRendus();

    // Threads that render, the caller's included.
    int nombreFils() const noexcept { return 1 + static_cast<int> (aides.size()); }

    // Renders every Drive of the list (at most filsMaximum), spread over the
    // threads, and returns their levels in the same order once every thread is
    // done with the round. Throws CalculArrete after a stop request, or the
    // first exception that a render raised. After CalculArrete the helpers
    // may still be ending their renders: the team must only be destroyed.
    std::vector<double> rendre (const std::vector<double>& drives);

    EquipeRendus (const EquipeRendus&) = delete;
    EquipeRendus& operator= (const EquipeRendus&) = delete;

private:
    const std::atomic<bool>* arret;
    AvantRendu avantRendu;
    std::vector<std::unique_ptr<Rendu>> rendus; // [0] is the caller's
    std::vector<std::thread> aides;             // helper i renders with rendus[i + 1]

    // The round, written by the caller under the lock before it is announced.
    std::mutex verrou;
    std::condition_variable reveil; // a new round, or the end
    std::condition_variable fini;   // the last helper left the round
    std::uint64_t tour = 0;
    bool finir = false;
    int aidesDansLeTour = 0;
    int aidesPresents = 0; // helpers that still take part in the rounds
    std::vector<double> lot;
    std::vector<double> niveaux;
    std::vector<char> faits;
    std::atomic<std::size_t> suivant { 0 };
    std::exception_ptr erreur;

    bool arretDemande() const noexcept { return autoreglage::arretDemande (arret); }
    void aider (int indice);
    void travailler (Rendu& rendu);
};

} // namespace dovrane::autoreglage
