#include "rendu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace dovrane::autoreglage {

Rendu::Rendu (const VueAudio& a, double frequence, int s, double c, const std::atomic<bool>* stop)
    : audio (a), canaux (std::clamp (a.nombreCanaux, 1, 2)), style (s), coupeBas (c), arret (stop)
{
    if (! audio.aDesCanaux())
        return;
    moteur.preparer (frequence, tailleTroncon, canaux, modeQuatreFois);
    travail.resize (static_cast<size_t> (canaux) * tailleTroncon);
}

double Rendu::niveau (double drive)
{
    if (! audio.aDesCanaux())
        return -200.0;

    // A preparation ends on this same clearing, so a render after another one
    // starts from exactly the state of a freshly prepared engine.
    if (! neuf)
        moteur.reinitialiser();
    neuf = false;

    ReglagesMoteur reglages;
    reglages.style = style;
    reglages.drive = static_cast<float> (drive);
    reglages.ton = 0.0f;
    reglages.caractere = 0.0f;
    reglages.coupeBas = static_cast<float> (coupeBas);
    reglages.mix = 100.0f;
    reglages.sortie = 0.0f;
    reglages.autoGain = false;

    const int total = audio.nombreEchantillons;
    float* pointeurs[2] = { travail.data(), canaux == 2 ? travail.data() + tailleTroncon : nullptr };
    for (int debut = 0; debut < total; debut += tailleTroncon)
    {
        verifierArret (arret);
        const int n = std::min (tailleTroncon, total - debut);
        for (int c = 0; c < canaux; ++c)
            std::memcpy (pointeurs[c], audio.canaux[c] + debut, static_cast<size_t> (n) * sizeof (float));
        moteur.traiter (pointeurs, canaux, n, reglages, nullptr);
    }

    const double ajout = moteur.energieAjout;
    const double sec = moteur.energieSec;
    // A sum that is no number is a measurement that failed, not silence: it
    // must not read as -200 dB, which the search would take for a level.
    if (! std::isfinite (ajout) || ! std::isfinite (sec))
        return std::numeric_limits<double>::quiet_NaN();
    if (sec > 0.0 && ajout > 0.0)
        return 10.0 * std::log10 (ajout / sec);
    return -200.0;
}

} // namespace dovrane::autoreglage
