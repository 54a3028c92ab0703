#pragma once
// Helpers shared by the engine's tests: test signals and a render loop that
// cuts a stream into calls of given sizes, as a host would.

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "moteur.h"

namespace essai
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sinus(int n, double frequence, double amplitude, double taux = 48000.0)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * pi * frequence * i / taux));
    return x;
}

// Deterministic white noise in [-amplitude, amplitude].
inline std::vector<float> bruit(int n, double amplitude, uint32_t graine)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (auto& v : x)
    {
        graine = graine * 1664525u + 1013904223u;
        v = static_cast<float>(amplitude * (static_cast<double>(graine >> 8) / 8388608.0 - 1.0));
    }
    return x;
}

// A music-like mix: a bass tone, a mid tone and some noise.
inline std::vector<float> musique(int n, double amplitude, uint32_t graine = 7u)
{
    std::vector<float> x = bruit(n, 0.2 * amplitude, graine);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / 48000.0;
        x[static_cast<size_t>(i)] += static_cast<float>(
            amplitude * (0.6 * std::sin(2.0 * pi * 82.0 * t) + 0.3 * std::sin(2.0 * pi * 659.0 * t)));
    }
    return x;
}

struct Rendu
{
    std::vector<float> gauche, droite, ajout;
};

// Renders one stream through the engine; tailles gives the successive call
// sizes (cycled), reglagesA gives the settings of the call that starts at a
// stream position.
inline Rendu rendre(Moteur& moteur, std::vector<float> gauche, std::vector<float> droite,
                    const std::vector<int>& tailles,
                    const std::function<ReglagesMoteur(int)>& reglagesA)
{
    Rendu r;
    const int n = static_cast<int>(gauche.size());
    const bool stereo = !droite.empty();
    r.ajout.assign(static_cast<size_t>(n), 0.0f);
    int debut = 0;
    size_t k = 0;
    while (debut < n)
    {
        const int taille = std::min(tailles[k++ % tailles.size()], n - debut);
        float* canaux[2] = {gauche.data() + debut, stereo ? droite.data() + debut : nullptr};
        const ReglagesMoteur reglages = reglagesA(debut);
        moteur.traiter(canaux, stereo ? 2 : 1, taille, reglages, r.ajout.data() + debut);
        debut += taille;
    }
    r.gauche = std::move(gauche);
    r.droite = std::move(droite);
    return r;
}

inline Rendu rendre(Moteur& moteur, std::vector<float> gauche, std::vector<float> droite,
                    const ReglagesMoteur& reglages, int bloc = 512)
{
    return rendre(moteur, std::move(gauche), std::move(droite), {bloc},
                  [&reglages](int) { return reglages; });
}

inline double puissance(const std::vector<float>& x, size_t debut, size_t fin)
{
    double s = 0.0;
    for (size_t i = debut; i < fin; ++i)
        s += static_cast<double>(x[i]) * static_cast<double>(x[i]);
    return s / static_cast<double>(fin - debut);
}
} // namespace essai
