#pragma once
// The six shaper kernels, at the oversampled rate. Each reads the engine's
// per-sample arrays of its slot (0 the outgoing style of a crossfade, 1 the
// current one) and channel, which reglagesParEchantillon and calculerBiais fill
// before it runs.

#include "moteur.h"

// nombre host samples of `canal`, facteur top-rate samples each, from entree to
// sortie; accumuler false writes the output, true adds to it. traiterStyle
// picks the kernel of `style` (0 Warm .. 5 Bit).
void traiterStyle(Moteur& m, int slot, int style, int canal, const float* entree, float* sortie,
                  int nombre, bool accumuler);
void traiterWarm(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre,
                 bool accumuler);
void traiterTube(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre,
                 bool accumuler);
void traiterTape(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre,
                 bool accumuler);
void traiterCrunch(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre,
                   bool accumuler);
void traiterFuzz(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre,
                 bool accumuler);
void traiterBit(Moteur& m, int slot, int canal, const float* entree, float* sortie, int nombre,
                bool accumuler);
