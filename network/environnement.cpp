#include "environnement.h"

#include <climits>

// lireEnvironnement is the platform's: environnement_posix.cpp, or
// windows/environnement_windows.cpp in the Windows build.

namespace dovrane::reseau
{

int entierDepuisTexte (const char* texte)
{
    if (texte == nullptr)
        return 0;

    auto blanc = [] (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };

    while (blanc (*texte))
        ++texte;

    bool negatif = false;

    if (*texte == '+' || *texte == '-')
        negatif = (*texte++ == '-');

    long long valeur = 0;

    for (; *texte >= '0' && *texte <= '9'; ++texte)
    {
        // Saturate once past the int range, so that long digit runs stay defined.
        if (valeur <= (long long) INT_MAX + 1)
            valeur = valeur * 10 + (*texte - '0');
    }

    if (negatif)
        return valeur > (long long) INT_MAX ? INT_MIN : (int) -valeur;

    return valeur > (long long) INT_MAX ? INT_MAX : (int) valeur;
}

int calculerPort()
{
    const auto texte = lireEnvironnement ("DOVRANE_PORT_ESSAI");
    const auto port = entierDepuisTexte (texte.c_str());
    return port > 1024 ? port : portParDefaut;
}

int portDeBase()
{
    static const int base = calculerPort();
    return base;
}

std::vector<int> portsReseau (int base)
{
    std::vector<int> ports;

    // In 64 bits, so that a base near INT_MAX does not overflow.
    for (long long port = base; port < (long long) base + nombrePorts; ++port)
        if (port >= 1 && port <= 65535)
            ports.push_back ((int) port);

    return ports;
}

} // namespace dovrane::reseau
