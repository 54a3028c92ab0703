// The decision's parts that listen and render: the listening analysis, the
// type guess and the Drive search through a fresh engine.

#include "decision.h"

#include "mesureur.h"
#include "moteur.h"
#include "types_piste.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace dovrane::autoreglage {

namespace {

constexpr int tailleTroncon = 4096;
constexpr int modeQuatreFois = 4; // 4x oversampling whatever the rate

} // namespace

double niveauApres (const VueAudio& audio, double frequence, int style, double drive, double coupeBas)
{
    if (! audio.aDesCanaux())
        return -200.0;
    const int canaux = std::clamp (audio.nombreCanaux, 1, 2);
    const int total = audio.nombreEchantillons;

    // A fresh engine per render: every render starts from the same state,
    // so the level is a function of the Drive alone.
    Moteur moteur;
    moteur.preparer (frequence, tailleTroncon, canaux, modeQuatreFois);

    ReglagesMoteur reglages;
    reglages.style = style;
    reglages.drive = static_cast<float> (drive);
    reglages.ton = 0.0f;
    reglages.caractere = 0.0f;
    reglages.coupeBas = static_cast<float> (coupeBas);
    reglages.mix = 100.0f;
    reglages.sortie = 0.0f;
    reglages.autoGain = false;

    std::vector<float> travail (static_cast<size_t> (canaux) * tailleTroncon);
    float* pointeurs[2] = { travail.data(), canaux == 2 ? travail.data() + tailleTroncon : nullptr };
    for (int debut = 0; debut < total; debut += tailleTroncon)
    {
        const int n = std::min (tailleTroncon, total - debut);
        for (int c = 0; c < canaux; ++c)
            std::memcpy (pointeurs[c], audio.canaux[c] + debut, static_cast<size_t> (n) * sizeof (float));
        moteur.traiter (pointeurs, canaux, n, reglages, nullptr);
    }

    const double ajout = moteur.energieAjout;
    const double sec = moteur.energieSec;
    if (sec > 0.0 && ajout > 0.0)
        return 10.0 * std::log10 (ajout / sec);
    return -200.0;
}

FonctionNiveau niveauPourDrive (const VueAudio& audio, const double& frequence, const Decision& d)
{
    return [&audio, &frequence, &d] (double drive)
    {
        return niveauApres (audio, frequence, d.style, drive, d.coupeBas);
    };
}

Decision decider (const VueAudio& audio, double frequence, const std::string& nomPiste)
{
    Decision d;
    // Also refuses a buffer with samples but no channel to read.
    if (! assezEntendu (audio, frequence))
    {
        d.message = "je n'ai pas assez entendu : relance la lecture";
        return d;
    }

    const Bilan bilan = analyserEcoute (audio, frequence);

    const int parLeNom = devinerParNom (nomPiste);
    if (parLeNom == famille::inconnue)
    {
        d.type = typeParLeSon (audio, frequence, bilan);
    }
    else
    {
        // The name's family, unless the measured bands flatly contradict it.
        const int corrigee = corrigerParSpectre (parLeNom, bilan);
        if (corrigee == famille::inconnue)
        {
            d.type = typeParLeSon (audio, frequence, bilan);
            d.parNom = false;
        }
        else
        {
            d.type = typeDeFamille (corrigee);
            d.parNom = true;
        }
    }

    const ChoixDuType choix = reglagesDuType (d.type);
    d.style = choix.style;
    d.coupeBas = choix.coupeBas;
    d.cible = choix.cible;

    chercherDrive (d, niveauPourDrive (audio, frequence, d));
    return d;
}

Resultat calculer (const VueAudio& audio, double frequence, const std::string& nomPiste)
{
    return resultatDe (decider (audio, frequence, nomPiste));
}

} // namespace dovrane::autoreglage
