#include "equipe_rendus.h"

#include <algorithm>
#include <system_error>

namespace dovrane::autoreglage {

EquipeRendus::EquipeRendus (const VueAudio& audio, double frequence, int style, double coupeBas, int fils,
                            const std::atomic<bool>* a, AvantRendu avant)
    : arret (a), avantRendu (std::move (avant))
{
    fils = std::clamp (fils, 1, filsMaximum);
    // Everything a render needs is allocated here, before any thread starts:
    // a failure then leaves nothing running.
    rendus.reserve (static_cast<size_t> (fils));
    for (int i = 0; i < fils; ++i)
        rendus.push_back (std::make_unique<Rendu> (audio, frequence, style, coupeBas, arret));
    lot.reserve (filsMaximum);
    niveaux.reserve (filsMaximum);
    faits.reserve (filsMaximum);

    aides.reserve (static_cast<size_t> (fils - 1));
    for (int i = 0; i < fils - 1; ++i)
    {
        try
        {
            aides.emplace_back (&EquipeRendus::aider, this, i);
        }
        catch (const std::system_error&)
        {
            break; // fewer helpers: the same levels, only later
        }
    }
    aidesPresents = static_cast<int> (aides.size());
}

EquipeRendus::~EquipeRendus()
{
    {
        const std::lock_guard<std::mutex> garde (verrou);
        finir = true;
    }
    reveil.notify_all();
    for (auto& aide : aides)
        aide.join();
}

std::vector<double> EquipeRendus::rendre (const std::vector<double>& drives)
{
    const size_t n = std::min (drives.size(), static_cast<size_t> (filsMaximum));
    {
        const std::lock_guard<std::mutex> garde (verrou);
        lot.assign (drives.begin(), drives.begin() + static_cast<std::ptrdiff_t> (n));
        niveaux.assign (n, 0.0);
        faits.assign (n, 0);
        suivant.store (0);
        erreur = nullptr;
        aidesDansLeTour = aidesPresents;
        ++tour;
    }
    reveil.notify_all();

    travailler (*rendus[0]);
    // Stopped: the levels are thrown away, so the caller does not wait for
    // the helpers to leave the round (one more wake-up on a crowded machine);
    // the destructor that must follow joins them as they end.
    if (arretDemande())
        throw CalculArrete();
    {
        std::unique_lock<std::mutex> garde (verrou);
        fini.wait (garde, [this] { return aidesDansLeTour == 0; });
        if (erreur)
            std::rethrow_exception (erreur);
    }
    // A Drive left undone can only be one that a stop request kept from
    // starting or cut short.
    if (std::find (faits.begin(), faits.end(), 0) != faits.end() || arretDemande())
        throw CalculArrete();
    return std::vector<double> (niveaux.begin(), niveaux.end());
}

void EquipeRendus::aider (int indice)
{
    std::uint64_t vu = 0;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> garde (verrou);
            reveil.wait (garde, [this, vu] { return finir || tour != vu; });
            if (finir)
                return;
            vu = tour;
        }
        travailler (*rendus[static_cast<size_t> (indice) + 1]);
        // After a stop nothing more is rendered: the helper ends now, while it
        // has the processor, rather than sleep and wait to be woken for the
        // end. On a machine crowded with render threads every wake-up waits
        // for a time slice, and the owner's destruction waits on this join.
        const bool partir = arretDemande();
        {
            const std::lock_guard<std::mutex> garde (verrou);
            if (partir)
                --aidesPresents;
            if (--aidesDansLeTour == 0)
                fini.notify_one();
        }
        if (partir)
            return;
    }
}

void EquipeRendus::travailler (Rendu& rendu)
{
    for (;;)
    {
        const size_t k = suivant.fetch_add (1);
        if (k >= lot.size() || arretDemande())
            return;
        try
        {
            if (avantRendu)
                avantRendu (lot[k]);
            niveaux[k] = rendu.niveau (lot[k]);
            faits[k] = 1;
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> garde (verrou);
            if (! erreur)
                erreur = std::current_exception();
            return;
        }
    }
}

} // namespace dovrane::autoreglage
