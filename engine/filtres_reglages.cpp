// The coefficients of the filters that follow the smoothed settings, which the
// block driver recomputes at the start of a 32-sample slice when their setting
// moved: the drive-weighted sections of the style chains, the low cut (a
// state-variable high-pass blended in by its amount) and the tone tilt (a
// one-pole split at 1 kHz times the tilt gain G; the high side is multiplied by
// G and the low side divided by it, in chaines_hote.inc).

#include <algorithm>
#include <cmath>

#include "courbes.h"
#include "filtres_styles.h"
#include "moteur.h"

namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

void Moteur::majFiltresDrive(double drive)
{
    const double w = poidsDrive(drive);
    for (int s = 0; s < 6; ++s)
    {
        ChaineStyle& ch = chaines[s];
        const FiltreStyle& e0 = filtresStyles[s][0];
        ch.actif[0] = e0.type != aucun;
        ch.sections[0] = concevoirBiquad(e0, w * e0.gainDb, frequence);
        for (int j = 0; j < 3; ++j)
        {
            const FiltreStyle& e = filtresStyles[s][3 + j];
            ch.actif[3 + j] = e.type != aucun;
            ch.sections[5 + j] = concevoirBiquad(e, w * e.gainDb, frequence);
        }
    }
    driveFiltres = drive;
}

void Moteur::majCoupeBas()
{
    const double L = lisse.coupeBas;
    const double fc = std::min(0.45 * frequence, 10.0 * std::pow(2.0, L));
    const double g = std::tan(pi * fc / frequence);
    coupeBasFiltre = L;
    svfA1 = 1.0 / ((g + svfK) * g + 1.0);
    svfA2 = svfA1 * g;
    svfA3 = svfA2 * g;
}

void Moteur::majTon()
{
    tonFiltre = lisse.ton;
    const double G = std::pow(10.0, lisse.ton * 6.0 / 100.0 / 20.0);
    gainTon = G;
    const double fc = std::min(0.45 * frequence, 1000.0 * G);
    const double g = std::tan(pi * fc / frequence);
    coefTon = g / (g + 1.0);
}
