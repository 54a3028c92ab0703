#pragma once

// Small signal generators shared by the analysis tests (deterministic: own
// generator, no library distributions whose output differs between platforms).

#include "vue_audio.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace dovrane::autoreglage::essais
{
constexpr double pi = 3.14159265358979323846;

// A recording owned by the test, with a view on it.
struct Enregistrement
{
    std::vector<std::vector<float>> canaux;
    std::vector<const float*> pointeurs;

    explicit Enregistrement (int nombreCanaux = 2, size_t longueur = 0)
        : canaux (static_cast<size_t> (nombreCanaux), std::vector<float> (longueur, 0.0f)) {}

    size_t longueur() const { return canaux.empty() ? 0 : canaux[0].size(); }

    VueAudio vue()
    {
        pointeurs.clear();
        for (auto& c : canaux)
            pointeurs.push_back (c.data());
        return VueAudio { pointeurs.data(), static_cast<int> (canaux.size()), static_cast<int> (longueur()) };
    }

    void ajouter (const Enregistrement& autre)
    {
        for (size_t c = 0; c < canaux.size(); ++c)
            canaux[c].insert (canaux[c].end(), autre.canaux[c].begin(), autre.canaux[c].end());
    }
};

class Hasard
{
public:
    explicit Hasard (std::uint64_t graine) : etat (graine * 6364136223846793005ull + 1442695040888963407ull) {}

    // Uniform in [-1, 1).
    double uniforme()
    {
        etat = etat * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double> (etat >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t etat;
};

inline double dbEnAmplitude (double db) { return std::pow (10.0, db / 20.0); }

// A sine of the given peak level (dBFS) in every channel, same phase.
inline Enregistrement sinus (int canaux, double frequence, double taux, double dbfs, double secondes, double phase = 0.0)
{
    const size_t n = static_cast<size_t> (std::llround (secondes * taux));
    Enregistrement e (canaux, n);
    const double a = dbEnAmplitude (dbfs);
    for (size_t i = 0; i < n; ++i)
    {
        const float v = static_cast<float> (a * std::sin (2.0 * pi * frequence * static_cast<double> (i) / taux + phase));
        for (auto& c : e.canaux)
            c[i] = v;
    }
    return e;
}

// Sine segments {level dBFS, seconds} one after the other, the phase running on.
struct Segment
{
    double dbfs;
    double secondes;
};

inline Enregistrement sinusParSegments (int canaux, double frequence, double taux, const std::vector<Segment>& segments)
{
    Enregistrement e (canaux, 0);
    size_t i = 0;
    for (const auto& s : segments)
    {
        const size_t n = static_cast<size_t> (std::llround (s.secondes * taux));
        const double a = dbEnAmplitude (s.dbfs);
        for (size_t k = 0; k < n; ++k, ++i)
        {
            const float v = static_cast<float> (a * std::sin (2.0 * pi * frequence * static_cast<double> (i) / taux));
            for (auto& c : e.canaux)
                c.push_back (v);
        }
    }
    return e;
}

// White noise, independent per channel, uniform with the given peak.
inline Enregistrement bruitBlanc (int canaux, double taux, double secondes, double crete, std::uint64_t graine)
{
    const size_t n = static_cast<size_t> (std::llround (secondes * taux));
    Enregistrement e (canaux, n);
    Hasard h (graine);
    for (auto& c : e.canaux)
        for (auto& v : c)
            v = static_cast<float> (crete * h.uniforme());
    return e;
}

// Pink noise (a sum of first-order sections), independent per channel, scaled to the given RMS.
inline Enregistrement bruitRose (int canaux, double taux, double secondes, double rms, std::uint64_t graine)
{
    const size_t n = static_cast<size_t> (std::llround (secondes * taux));
    Enregistrement e (canaux, n);
    Hasard h (graine);
    for (auto& c : e.canaux)
    {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        double somme = 0;
        for (auto& v : c)
        {
            const double w = h.uniforme();
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            const double p = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
            b6 = w * 0.115926;
            v = static_cast<float> (p);
            somme += p * p;
        }
        const double g = rms / std::sqrt (somme / static_cast<double> (n));
        for (auto& v : c)
            v = static_cast<float> (v * g);
    }
    return e;
}
} // namespace dovrane::autoreglage::essais
