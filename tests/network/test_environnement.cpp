// The base port: the atoi rule without its overflow, the 1024 floor, and one
// read per process.

#include "environnement.h"
#include "essais_reseau.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using namespace dovrane::reseau;

TEST (Environnement, EntierSelonLaRegleAtoiSansDebordement)
{
    // Leading whitespace is skipped and a sign is accepted, then digits are read up to the first
    // non-digit. No digits, including a space after the sign, gives 0. Values past the int range
    // clamp to INT_MAX or INT_MIN, and any number of leading zeros does not count towards
    // overflow.
    const std::vector<std::pair<const char*, int>> cas = {
        { "50000", 50000 }, { " 2000x", 2000 }, { "\t\n+47", 47 }, { "-12", -12 }, { "abc", 0 }, { "", 0 },
        { "+", 0 }, { "- 5", 0 }, { "2147483647", INT_MAX }, { "2147483648", INT_MAX },
        { "99999999999999999999999", INT_MAX }, { "-2147483648", INT_MIN }, { "-99999999999999999999", INT_MIN },
        { "000000000000000000000000000000000042", 42 },
    };

    for (const auto& [texte, attendu] : cas)
        EXPECT_EQ (entierDepuisTexte (texte), attendu) << '"' << texte << '"';

    // A null pointer reads as 0 rather than being dereferenced.
    EXPECT_EQ (entierDepuisTexte (nullptr), 0);
}

TEST (Environnement, PortDeLaVariableOuParDefaut)
{
    const char* nom = "DOVRANE_PORT_ESSAI";
    // Keeps the caller's value so it can be restored at the end.
    std::optional<std::string> avant;

    if (const char* v = std::getenv (nom))
        avant = v;

    // Values of 1024 or below, unparsable text (read as 0) and negatives all fall back to 47860.
    // An overflowing value clamps to INT_MAX and passes the floor.
    const std::vector<std::pair<const char*, int>> cas = {
        { "50000", 50000 }, { "1024", 47860 }, { "1025", 1025 }, { "lettres", 47860 },
        { " 2000x", 2000 }, { "-50000", 47860 }, { "99999999999", INT_MAX },
    };

    for (const auto& [texte, attendu] : cas)
    {
        ::setenv (nom, texte, 1);
        EXPECT_EQ (calculerPort(), attendu) << texte;
    }

    ::unsetenv (nom);
    EXPECT_EQ (calculerPort(), 47860);

    if (avant)
        ::setenv (nom, avant->c_str(), 1);
}

TEST (Environnement, PortsEssayesSansDepasser65535)
{
    // Six consecutive ports from the base, stopping at 65535: 65533 gives only three.
    EXPECT_EQ (portsReseau (47860), (std::vector<int> { 47860, 47861, 47862, 47863, 47864, 47865 }));
    EXPECT_EQ (portsReseau (65533), (std::vector<int> { 65533, 65534, 65535 }));
    EXPECT_TRUE (portsReseau (65536).empty());
    EXPECT_TRUE (portsReseau (INT_MAX).empty());
}

// After the first read, changing the variable no longer changes `portDeBase`; the last line puts
// the variable back to the base.
TEST (Environnement, LaBaseEstLueUneFoisParProcessus)
{
    const auto base = essais::baseEssais();
    ASSERT_GT (base, 1024);
    EXPECT_EQ (portDeBase(), base);

    ::setenv ("DOVRANE_PORT_ESSAI", "50000", 1);
    EXPECT_EQ (portDeBase(), base);
    ::setenv ("DOVRANE_PORT_ESSAI", juce::String (base).toRawUTF8(), 1);
}
