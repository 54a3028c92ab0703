// The decision's parts that listen and render: the listening analysis, the
// type guess and the Drive search through the engine, serial or on a team of
// render threads.

#include "decision.h"

#include "arret.h"
#include "equipe_rendus.h"
#include "mesureur.h"
#include "recherche_drive.h"
#include "rendu.h"
#include "types_piste.h"

#include <algorithm>
#include <thread>

namespace dovrane::autoreglage {

double niveauApres (const VueAudio& audio, double frequence, int style, double drive, double coupeBas,
                    const std::atomic<bool>* arret)
{
    // A fresh engine per render: every render starts from the same state,
    // so the level is a function of the Drive alone.
    Rendu rendu (audio, frequence, style, coupeBas, arret);
    return rendu.niveau (drive);
}

FonctionNiveau niveauPourDrive (const VueAudio& audio, const double& frequence, const Decision& d)
{
    return [&audio, &frequence, &d] (double drive)
    {
        return niveauApres (audio, frequence, d.style, drive, d.coupeBas);
    };
}

int filsParDefaut() noexcept
{
    const int coeurs = static_cast<int> (std::thread::hardware_concurrency()); // 0 when unknown
    return std::clamp (coeurs - 1, 1, EquipeRendus::filsMaximum);
}

namespace {

void chercher (Decision& d, const VueAudio& audio, double frequence, const OptionsCalcul& options)
{
    if (std::clamp (options.fils, 1, EquipeRendus::filsMaximum) == 1)
    {
        chercherDrive (d, [&] (double drive)
        {
            verifierArret (options.arret);
            if (options.avantRendu)
                options.avantRendu (drive);
            return niveauApres (audio, frequence, d.style, drive, d.coupeBas, options.arret);
        });
        return;
    }
    EquipeRendus equipe (audio, frequence, d.style, d.coupeBas, options.fils, options.arret, options.avantRendu);
    chercherDriveEnParallele (d, equipe);
}

} // namespace

Decision decider (const VueAudio& audio, double frequence, const std::string& nomPiste,
                  const OptionsCalcul& options)
{
    Decision d;
    // Also refuses a buffer with samples but no channel to read.
    if (! assezEntendu (audio, frequence))
    {
        d.message = "je n'ai pas assez entendu : relance la lecture";
        return d;
    }

    try
    {
        verifierArret (options.arret);
        const Bilan bilan = analyserEcoute (audio, frequence, options.arret);
        verifierArret (options.arret);
        if (! bilanFini (bilan))
            throw MesureNonFinie();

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

        // Before the render team and its engines are made.
        verifierArret (options.arret);
        chercher (d, audio, frequence, options);
    }
    catch (const CalculArrete&)
    {
        // Whoever asked for the stop throws the result away; it must not
        // look like a decision.
        d = Decision();
        d.message = texteArrete;
    }
    catch (const MesureNonFinie&)
    {
        // A NaN or an infinity in the audio makes every measurement of it
        // meaningless (a render's energies, a band share): the computation
        // failed, and no Drive is to be chosen on it.
        d = Decision();
        d.message = texteEchoue;
    }
    return d;
}

Decision decider (const VueAudio& audio, double frequence, const std::string& nomPiste)
{
    return decider (audio, frequence, nomPiste, OptionsCalcul());
}

Resultat calculer (const VueAudio& audio, double frequence, const std::string& nomPiste,
                   const OptionsCalcul& options)
{
    return resultatDe (decider (audio, frequence, nomPiste, options));
}

Resultat calculer (const VueAudio& audio, double frequence, const std::string& nomPiste)
{
    return calculer (audio, frequence, nomPiste, OptionsCalcul());
}

} // namespace dovrane::autoreglage
