// The capture shared by two threads, as the host's audio thread and the Auto's
// timer share it: one thread appends blocks without pause, the other starts,
// stops and restarts listening (sometimes twice inside one block) and copies
// what was captured. Also built alone under ThreadSanitizer.

#include "capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace dovrane::autoreglage;

namespace {

constexpr int tailleBloc = 1024; // long enough for a restart to land inside a block

// Every block carries its number in all its samples, so a copy shows which
// blocks it holds and whether each one is whole. The number is the n-th float
// from 1.0 up, exact and in order for a thousand million blocks: the number
// itself as a float is exact only up to 2^24, which the audio thread passes
// within seconds when the copying thread waits for its share of a busy machine.
float valeurBloc (int numero)
{
    const std::uint32_t bits = 0x3f800000u + static_cast<std::uint32_t> (numero);
    float v;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}

long long numeroBloc (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return static_cast<long long> (bits) - 0x3f800000ll;
}

struct Audio
{
    Capture& capture;
    std::atomic<bool> fin { false };
    std::atomic<int> termines { 0 }; // blocks whose capturer call has returned

    void run()
    {
        std::vector<float> gauche (tailleBloc), droite (tailleBloc);
        const float* canaux[2] = { gauche.data(), droite.data() };
        for (int numero = 1; ! fin.load (std::memory_order_relaxed); ++numero)
        {
            // Every fifth block is silent and must never appear in a copy.
            const float v = numero % 5 == 0 ? 0.0005f : valeurBloc (numero);
            std::fill (gauche.begin(), gauche.end(), v);
            std::fill (droite.begin(), droite.end(), -v);
            capture.capturer (canaux, 2, tailleBloc);
            termines.store (numero);
        }
    }
};

// What is wrong with a copy taken after a restart at which `termines` was
// `avant`; empty when it is right.
std::string verifier (const std::vector<float>& g, const std::vector<float>& d, int avant, int capacite)
{
    const int n = static_cast<int> (g.size());
    float precedent = valeurBloc (avant);
    for (int debut = 0; debut < n; debut += tailleBloc)
    {
        const float v = g[static_cast<size_t> (debut)];
        if (! (v > precedent))
            return (v < 1.0f ? std::string ("a silent block") : "block " + std::to_string (numeroBloc (v)))
                   + " after " + std::to_string (numeroBloc (precedent)) + " at " + std::to_string (debut);
        const int fin = std::min (n, debut + tailleBloc);
        if (fin - debut < tailleBloc && n != capacite)
            return "partial block at " + std::to_string (debut);
        for (int i = debut; i < fin; ++i)
            if (g[static_cast<size_t> (i)] != v || d[static_cast<size_t> (i)] != -v)
                return "torn block at " + std::to_string (i);
        precedent = v;
    }
    return {};
}

} // namespace

TEST (CaptureFils, CopiesCompletesEtRedemarragesSurs)
{
    Capture capture;
    capture.preparer (8000.0, 2); // 48000 samples: about 47 blocks
    const int capacite = capture.capacite();
    Audio audio { capture };
    std::thread fil ([&] { audio.run(); });

    std::mt19937 hasard (1234);
    std::uniform_int_distribution<int> jusqua (0, capacite + 2000);
    std::vector<float> g, d;
    std::string erreur;
    int copiesPleines = 0, copies = 0;
    const auto attendre = [&] (int nombre)
    {
        while (capture.estEnEcoute() && capture.nombreCaptes() < nombre)
            std::this_thread::yield();
    };
    for (int tour = 0; tour < 200 && erreur.empty(); ++tour)
    {
        int avant = audio.termines.load();
        capture.remettreAZero();
        capture.ouvrir();
        attendre (jusqua (hasard));

        if (tour % 2 == 0)
        {
            // A stop and a start while the audio thread is busy appending:
            // the block in progress must not bring the old count back.
            avant = audio.termines.load();
            capture.fermer();
            capture.remettreAZero();
            capture.ouvrir();
            attendre (jusqua (hasard));
        }

        // The timer's end of listening: close, then copy under the lock.
        capture.fermer();
        capture.lire ([&] (const float* const* canaux, int k, int n, double)
        {
            if (k != 2)
            {
                erreur = "channels";
                return;
            }
            g.assign (canaux[0], canaux[0] + n);
            d.assign (canaux[1], canaux[1] + n);
        });
        if (! erreur.empty())
            break;
        erreur = verifier (g, d, avant, capacite);
        ++copies;
        copiesPleines += static_cast<int> (g.size()) == capacite ? 1 : 0;
    }

    audio.fin.store (true);
    fil.join();
    EXPECT_EQ (erreur, "");
    EXPECT_EQ (copies, 200);
    EXPECT_GT (copiesPleines, 0);
}
