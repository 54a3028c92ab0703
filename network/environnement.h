#pragma once

// The network's base port and the environment read behind it.

#include <string>
#include <vector>

namespace dovrane::reseau
{

/** The text of an environment variable; "" when it is not set. */
std::string lireEnvironnement (const char* nom);

/** The C library's atoi rule (leading white space, an optional sign, digits up
    to the first other character, 0 without digits), but saturating at the int
    limits instead of overflowing. */
int entierDepuisTexte (const char* texte);

constexpr int portParDefaut = 47860;
constexpr int nombrePorts = 6;

/** DOVRANE_PORT_ESSAI read now: its value when above 1024, 47860 otherwise. */
int calculerPort();

/** calculerPort taken once per process, at the first call; later changes of
    the environment have no effect. */
int portDeBase();

/** The ports a member tries, lowest first: base to base + 5, without those
    above 65535 (a base near the top of the range leaves fewer than six). */
std::vector<int> portsReseau (int base);

} // namespace dovrane::reseau
