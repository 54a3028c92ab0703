#pragma once

// One render of the Drive search: the whole capture through the saturation
// engine at 4x oversampling (whatever the rate), in 4096-sample chunks, with
// fixed settings, measured as the energy that the saturation adds relative to
// the energy of the dry input, in dB.
//
// The engine and the work buffer are made once, by the constructor, which is
// the only step that allocates. A later render first clears the engine's
// running state, so that every render starts where a fresh engine starts and
// the level is a function of the Drive alone, bit for bit: a Rendu can be
// reused on one thread for the whole search.
//
// A stop request is read before every chunk: a render of the whole capture
// takes up to half a second at high rates, a chunk under a millisecond.
//
// One thread at a time per Rendu. The audio is read only and must outlive it.

#include "arret.h"
#include "moteur.h"
#include "vue_audio.h"

#include <atomic>
#include <vector>

namespace dovrane::autoreglage {

class Rendu
{
public:
    // arret: raised by the owner to stop a render between two chunks; null
    // never stops. The flag must outlive the Rendu.
    Rendu (const VueAudio& audio, double frequence, int style, double coupeBas,
           const std::atomic<bool>* arret = nullptr);

    // Harmonics level in dB at this Drive; -200 when either energy is zero or
    // there is no channel to read, NaN when either is not finite (the audio
    // held a NaN or an infinity). Throws CalculArrete when the stop is seen
    // (the next render starts afresh all the same). Allocates nothing else.
    double niveau (double drive);

    Rendu (const Rendu&) = delete;
    Rendu& operator= (const Rendu&) = delete;

    static constexpr int tailleTroncon = 4096;
    static constexpr int modeQuatreFois = 4; // 4x oversampling whatever the rate

private:
    VueAudio audio;
    int canaux = 1;
    int style = 0;
    double coupeBas = 10.0;
    bool neuf = true; // no render yet: the engine is as its preparation left it
    const std::atomic<bool>* arret = nullptr;
    Moteur moteur;
    std::vector<float> travail;
};

} // namespace dovrane::autoreglage
