#pragma once
// Style curves and drive laws of the saturation engine.
//
// Styles 0..4 (Warm, Tube, Tape, Crunch, Fuzz) shape g*x + b with an odd curve,
// centred and normalised so that silence stays silence and small signals pass
// at unit gain:  y(x) = (courbe(g*x + b) - courbe(b)) / (penteCourbe(b) * g).
// Style 5 (Bit) quantises and holds samples instead. These double-precision
// forms are the reference that the display draws and that the engine's float
// kernels must match up to float rounding. Every function here is pure, so the
// audio thread, the automatic setting's worker and the display may call them
// at the same time.

#include <cstdint>

// Per-style constants: drive range in dB (Drive 0 % and 100 %), bias at
// Character 0 and +100, and the strength of the level-dependent bias (Tube only).
struct CourbeStyle
{
    double driveMinDb;
    double driveMaxDb;
    double biaisBase;
    double biaisMax;
    double biaisDynamique;
};

extern const CourbeStyle courbesStyles[6];

double courbe(int32_t style, double x);
double penteCourbe(int32_t style, double x);

// Inner arguments of the Tape and Fuzz curves, and the Tape argument's slope.
double argumentTape(double x);
double penteArgumentTape(double x);
double argumentFuzz(double x);

// Drive gain in dB of a style at a Drive in percent (NaN counts as 25 %).
double gainDriveDb(int32_t style, double drive);

// Static bias from the Character control (-100..100).
double biaisStyle(int32_t style, double caractere);

// Strength of the level-dependent bias at a Character (non-zero only for Tube).
double biaisDynamiqueStyle(int32_t style, double caractere);

// Bit style: bit depth and held-sample rate / processing rate, for a Drive,
// a Character and the processing rate in Hz.
void reglagesBit(double drive, double caractere, double frequence, double& bits,
                 double& rapportFrequence);

// Weight 0..1 of the drive-dependent filter gains: a smoothstep that reaches 1
// at Drive 40 %.
double poidsDrive(double drive);

// Static description of a style's transfer curve at given settings.
struct ReglagesCourbe
{
    int32_t style = 0;
    double gain = 1.0;
    double biais = 0.0;
    double bits = 24.0;
    double rapportFrequence = 1.0;

    // Transfer value for input x (the held-sample rate plays no part here).
    double valeur(double x) const;
};

// `frequence` is the processing rate for the Bit settings; not positive -> 768 kHz.
ReglagesCourbe reglagesStyle(int32_t style, double drive, double caractere, double frequence);
