// libFuzzer target for the frame decoder. The first input byte chooses how the
// rest is cut into reads; whatever the cut, the decoder must give the same
// payloads and the same verdict as one read of everything, never deliver more
// than the cap, and read back exactly what encoderTrame wrote.

#include "trame.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace dovrane::reseau;

namespace
{
// A small cap, so that short inputs reach the oversize path too.
constexpr std::uint32_t plafondEssai = 512;

struct Resultat
{
    std::vector<std::string> charges;
    bool sain = true;
};

Resultat decoder (const std::uint8_t* d, std::size_t n, std::size_t morceau)
{
    DecodeurTrames decodeur (plafondEssai);
    Resultat r;

    for (std::size_t i = 0; i < n; i += morceau)
    {
        r.sain = decodeur.ajouter (d + i, std::min (morceau, n - i), [&r] (const std::uint8_t* c, std::size_t t)
        {
            if (t == 0 || t > plafondEssai)
                std::abort();

            r.charges.emplace_back ((const char*) c, t);
        });
    }

    return r;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* donnees, std::size_t taille)
{
    if (taille == 0)
        return 0;

    const std::size_t morceau = 1 + donnees[0] % 16;
    const auto* flux = donnees + 1;
    const auto n = taille - 1;

    const auto entier = decoder (flux, n, n == 0 ? 1 : n);
    const auto coupe = decoder (flux, n, morceau);

    if (entier.sain != coupe.sain || entier.charges != coupe.charges)
        std::abort();

    std::size_t total = 0;

    for (const auto& c : entier.charges)
        total += c.size() + tailleEnTete;

    if (total > n)
        std::abort();

    // Round trip: every payload, framed again, comes back unchanged.
    std::vector<std::uint8_t> reecrit;

    for (const auto& c : entier.charges)
    {
        const auto t = encoderTrame (c.data(), c.size());
        reecrit.insert (reecrit.end(), t.begin(), t.end());
    }

    const auto relu = decoder (reecrit.data(), reecrit.size(), morceau);

    if (! relu.sain || relu.charges != entier.charges)
        std::abort();

    return 0;
}
