/*
 * Builds a stereo drum-and-bass loop one sample at a time from a bass line, a kick, a snare and a
 * hi-hat, with the hi-hat louder on the right.
 */
#include "clip_demo.h"

#include <cmath>
#include <cstdint>

juce::AudioBuffer<float> creerClipDemo (double frequence, double secondes)
{
    // The count truncates: 48000 Hz for 2.5 s gives 120000 samples.
    const int n = (int) (frequence * secondes);
    juce::AudioBuffer<float> clip (2, n);
    constexpr double deuxPi = 2.0 * juce::MathConstants<double>::pi;
    const double tempo = 0.5;                                  // 120 bpm: one beat every 0.5 s
    const double notes[8] = { 55.0, 55.0, 65.41, 73.42, 49.0, 49.0, 61.74, 73.42 }; // one per beat
    uint32_t graine = 0x5EEDu;
    double phaseBasse = 0.0, phaseCoup = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / frequence;
        // temps is the beat index and dansLeTemps the time since that beat began. At t = 1.2 s,
        // temps = 2 and dansLeTemps = 0.2 s.
        const int temps = (int) (t / tempo);
        const double dansLeTemps = t - temps * tempo;

        // Bass: a plucked note per beat, fundamental and two partials.
        phaseBasse += deuxPi * notes[temps % 8] / frequence;
        const double enveloppe = (1.0 - std::exp (-dansLeTemps * 300.0)) * std::exp (-dansLeTemps * 3.0);
        const double basse = enveloppe * (std::sin (phaseBasse) + 0.35 * std::sin (2.0 * phaseBasse)
                                          + 0.12 * std::sin (3.0 * phaseBasse));

        // Kick on every beat: a falling-pitch thump.
        const double hauteur = 45.0 + 110.0 * std::exp (-dansLeTemps * 35.0);
        // The phase resets on the first sample of each beat, so every kick starts from zero.
        phaseCoup = dansLeTemps * frequence < 1.0 ? 0.0 : phaseCoup + deuxPi * hauteur / frequence;
        const double kick = std::exp (-dansLeTemps * 9.0) * std::sin (phaseCoup);

        // Snare on beats 2 and 4, hi-hat on every half beat: filtered noise bursts.
        graine = graine * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 give a value from -1 up to just under 1.
        const double bruit = (double) (graine >> 8) / 8388608.0 - 1.0;
        const double snare = (temps % 2 == 1) ? std::exp (-dansLeTemps * 22.0) * (0.7 * bruit + 0.3 * std::sin (deuxPi * 190.0 * dansLeTemps)) : 0.0;
        // demi restarts every quarter second, so a hi-hat hit falls on each half beat.
        const double demi = std::fmod (t, tempo * 0.5);
        const double charley = std::exp (-demi * 90.0) * bruit * 0.25;

        // The hi-hat is scaled by 0.54 on the left and 0.9 on the right. Nothing limits the sum.
        const double gauche = 0.32 * basse + 0.38 * kick + 0.22 * snare + 0.9 * charley * 0.6;
        const double droite = 0.32 * basse + 0.38 * kick + 0.22 * snare + 0.9 * charley * 1.0;
        clip.setSample (0, i, (float) gauche);
        clip.setSample (1, i, (float) droite);
    }
    return clip;
}
