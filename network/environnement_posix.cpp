// The environment as POSIX systems give it to a process.
#include "environnement.h"

#include <cstdlib>

namespace dovrane::reseau
{

std::string lireEnvironnement (const char* nom)
{
    // Read once at start-up by portDeBase (thread-safe static), never written
    // by this program, so getenv's lack of thread safety does not matter here.
    const char* valeur = std::getenv (nom);
    return valeur != nullptr ? std::string (valeur) : std::string();
}

} // namespace dovrane::reseau
