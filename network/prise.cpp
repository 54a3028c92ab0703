#include "prise.h"

#include "prise_systeme.h"

#include <juce_core/juce_core.h>

namespace dovrane::reseau::prise
{

int attendreLecture (int prise, int delaiMs)
{
    // A hang-up with data still queued reads the data first, then the end.
    return systeme::sonder (prise, false, delaiMs);
}

long lire (int prise, void* dest, std::size_t taille)
{
    return systeme::recevoir (prise, dest, taille);
}

bool ecrireTout (int prise, const void* source, std::size_t taille, int delaiMs)
{
    const auto fin = juce::Time::getMillisecondCounterHiRes() + delaiMs;
    auto* octets = static_cast<const char*> (source);

    while (taille > 0)
    {
        const auto reste = (int) (fin - juce::Time::getMillisecondCounterHiRes());

        if (reste <= 0)
            return false;

        const auto pret = systeme::sonder (prise, true, reste);

        if (pret < 0)
            return false;

        if (pret == 0)
            continue;

        const auto ecrits = systeme::envoyer (prise, octets, taille);

        if (ecrits == -2)
            continue;

        if (ecrits < 0)
            return false;

        octets += ecrits;
        taille -= (std::size_t) ecrits;
    }

    return true;
}

void rendreNonBloquante (int prise)
{
    systeme::rendreNonBloquante (prise);
}

void couper (int prise)
{
    systeme::couper (prise);
}

} // namespace dovrane::reseau::prise
