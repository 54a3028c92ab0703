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
// One thread at a time per Rendu. The audio is read only and must outlive it.

#include "moteur.h"
#include "vue_audio.h"

#include <vector>

namespace dovrane::autoreglage {

class Rendu
{
public:
    Rendu (const VueAudio& audio, double frequence, int style, double coupeBas);

    // Harmonics level in dB at this Drive; -200 when either energy is zero or
    // there is no channel to read. Allocates nothing.
    double niveau (double drive) noexcept;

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
    Moteur moteur;
    std::vector<float> travail;
};

} // namespace dovrane::autoreglage
