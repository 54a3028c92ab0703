// What a host under Windows reads of the module (JUCE's VST3 hosting): the
// same as on Linux, field for field, and the latencies of each rate.
#include "module_windows.h"

#include "references.h"

namespace
{
// JUCE's hash of a class identifier's 16 bytes as they lie in memory.
int hacher (const std::array<juce::uint8, 16>& octets)
{
    juce::uint32 valeur = 0;
    for (const auto o : octets)
        valeur = valeur * 31 + (juce::uint32) (char) o;
    return (int) valeur;
}
} // namespace

TEST (IdentiteWindows, CommeSurLinux)
{
    auto instance = chargerWindows();
    ASSERT_NE (instance, nullptr);
    const auto deWindows = hote::decrireIdentite (*instance);

    const auto deLinux = juce::JSON::parse (referencesLinux().getChildFile ("identite.json"));
    ASSERT_TRUE (deLinux.isObject()) << "no Linux references in " << referencesLinux().getFullPathName();
    // The identifier's bytes lie in memory in the platform's order: on Windows
    // in COM's (the first three fields little-endian), so JUCE's hash of the
    // raw bytes differs by design; its hash of the normalised form is the same.
    for (const auto& propriete : deLinux.getDynamicObject()->getProperties())
    {
        if (propriete.name.toString() == "ancienIdentifiant")
            continue;
        EXPECT_EQ (juce::JSON::toString (deWindows[propriete.name], true), juce::JSON::toString (propriete.value, true))
            << propriete.name.toString();
    }
    EXPECT_EQ (deWindows.getDynamicObject()->getProperties().size(), deLinux.getDynamicObject()->getProperties().size());

    // Not merely the same on both: what the module is.
    EXPECT_EQ (deWindows["nom"].toString(), "Velmora");
    EXPECT_EQ (deWindows["vendeur"].toString(), "Dovrane");
    EXPECT_EQ (deWindows["version"].toString(), "1.0.0");
    EXPECT_EQ (deWindows["categorie"].toString(), "Fx|Distortion");
    EXPECT_EQ (deWindows["bus"].toString(), "Entree -> Sortie");
    EXPECT_EQ (juce::JSON::toString (deWindows["latences"], true), "[0, 104, 104, 102, 99]");
    EXPECT_EQ (deWindows["parametres"].size(), 9);

    // The component's class identifier {ABCDEF01-9182-FAEB-4476-726E566C6D72}
    // ("Dvrn", "Vlmr") in the layout a Windows host reads it in.
    const std::array<juce::uint8, 16> com { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                             'D', 'v', 'r', 'n', 'V', 'l', 'm', 'r' };
    EXPECT_EQ ((int) deWindows["ancienIdentifiant"], hacher (com));
}
