// How long a host waits when it destroys an instance while no leader listens,
// as every host does most of the time: the member is somewhere in its search
// (an attempt on one of its six ports, or the pause between passes). Sixteen
// instances are made a sixteenth of a search cycle apart, so that their
// members stand at every point of it, then destroyed one after the other.
//
// Manual time = the mean destruction of an iteration; pire_ms = the longest
// single destruction over every iteration.

#include <velmora_processor.h>

#include "environnement.h"
#include "prise.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using horloge = std::chrono::steady_clock;

// True when anything accepts a connection on the network's ports.
bool unChefEcoute()
{
    for (const auto port : dovrane::reseau::portsReseau (dovrane::reseau::portDeBase()))
    {
        int descripteur = -1;

        if (dovrane::reseau::prise::connecter ("127.0.0.1", port, 250, {}, descripteur)
                == dovrane::reseau::prise::IssueConnexion::etablie)
        {
            dovrane::reseau::prise::fermer (descripteur);
            return true;
        }
    }

    return false;
}

void BM_DetruireSansChef (benchmark::State& etat)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (unChefEcoute())
    {
        etat.SkipWithError ("something listens on the network's ports");
        return;
    }

    constexpr int nombre = 16;
    // A pass of six attempts of at most 250 ms, then the 2000 ms pause.
    const auto cycle = std::chrono::milliseconds (2000 + 6 * 250);
    double pire = 0.0;

    for (auto _ : etat)
    {
        std::vector<std::unique_ptr<VelmoraProcessor>> instances;

        for (int i = 0; i < nombre; ++i)
        {
            instances.push_back (std::make_unique<VelmoraProcessor>());
            std::this_thread::sleep_for (cycle / nombre);
        }

        double total = 0.0;

        for (auto& p : instances)
        {
            const auto t0 = horloge::now();
            p.reset();
            const double s = std::chrono::duration<double> (horloge::now() - t0).count();
            pire = std::max (pire, s);
            total += s;
        }

        etat.SetIterationTime (total / nombre);
    }

    etat.counters["pire_ms"] = 1000.0 * pire;
}
} // namespace

BENCHMARK (BM_DetruireSansChef)->Iterations (4)->UseManualTime()->Unit (benchmark::kMillisecond);
