// What a host reads from the module's factory, byte for byte, through the SDK's
// own interfaces, and what JUCE's host makes of it.
#include "lecture_fabrique.h"
#include "module.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

namespace
{
// For example identifiant (0xABCDEF01, 0x9182FAEB) begins with the bytes AB CD EF 01 91 82 FA EB,
// and its last eight bytes are the same for every class.
std::array<uint8_t, 16> identifiant (uint32_t a, uint32_t b)
{
    // Each word most significant byte first, then the characters of "Dvrn" and "Vlmr".
    return { (uint8_t) (a >> 24), (uint8_t) (a >> 16), (uint8_t) (a >> 8), (uint8_t) a,
             (uint8_t) (b >> 24), (uint8_t) (b >> 16), (uint8_t) (b >> 8), (uint8_t) b,
             'D', 'v', 'r', 'n', 'V', 'l', 'm', 'r' };
}
} // namespace

// Reads the built bundle's factory through lireFabrique, then checks the factory fields and both
// classes against fixed expected values.
TEST (Identite, FabriqueEtClassesOctetPourOctet)
{
    const auto bibliotheque = bundleConstruit().getChildFile ("Contents/x86_64-linux/Velmora.so");
    // The shared library must exist inside the bundle before its factory is read; on failure the
    // message shows the path that was looked for.
    ASSERT_TRUE (bibliotheque.existsAsFile()) << bibliotheque.getFullPathName();

    const auto infos = fabrique::lireFabrique (bundleConstruit().getFullPathName().toStdString());
    // An empty error string means the read succeeded; ASSERT stops here so that no field of a
    // failed read is checked.
    ASSERT_EQ (infos.erreur, "");
    EXPECT_TRUE (infos.exporteModuleEntry);
    EXPECT_TRUE (infos.exporteModuleExit);
    EXPECT_EQ (infos.vendeur, "Dovrane");
    EXPECT_EQ (infos.email, "");
    EXPECT_EQ (infos.url.rfind ("https://", 0), 0u) << infos.url;
    EXPECT_EQ (infos.drapeauxFabrique, (int32_t) Steinberg::PFactoryInfo::kUnicode);
    // ASSERT rather than EXPECT because the loop below indexes classes[0] and classes[1].
    ASSERT_EQ (infos.classes.size(), 2u);

    struct Attendu
    {
        std::array<uint8_t, 16> identifiant;
        const char* categorie;
    };
    // Classes are compared by index, so the audio processor must come first and the controller
    // second; both ids share the first word 0xABCDEF01.
    const Attendu attendus[] = { { identifiant (0xABCDEF01, 0x9182FAEB), "Audio Module Class" },
                                 { identifiant (0xABCDEF01, 0x1234ABCD), "Component Controller Class" } };

    // The SDK version string is the one of the SDK the module was compiled with.
    const std::string versionSdk = kVstVersionString;
    EXPECT_EQ (versionSdk.rfind ("VST 3.", 0), 0u);

    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (attendus[i].categorie);
        const auto& c = infos.classes[i];
        EXPECT_EQ (fabrique::enTexte (c.identifiant), fabrique::enTexte (attendus[i].identifiant));
        EXPECT_EQ (c.categorie, attendus[i].categorie);
        EXPECT_EQ (c.nom, "Velmora");
        // 0x7FFFFFFF is the SDK's many-instances cardinality.
        EXPECT_EQ (c.cardinalite, 0x7FFFFFFF);
        ASSERT_TRUE (c.etendue);
        EXPECT_EQ (c.drapeaux, 0u);
        EXPECT_EQ (c.sousCategories, "Fx|Distortion");
        EXPECT_EQ (c.vendeur, "Dovrane");
        EXPECT_EQ (c.version, "1.0.0");
        // Both the ASCII and the Unicode SDK version must match the compiled SDK string checked
        // above.
        EXPECT_EQ (c.versionSdk, versionSdk);
        ASSERT_TRUE (c.unicode);
        EXPECT_EQ (c.nomUnicode, "Velmora");
        EXPECT_EQ (c.vendeurUnicode, "Dovrane");
        EXPECT_EQ (c.versionUnicode, "1.0.0");
        EXPECT_EQ (c.versionSdkUnicode, versionSdk);
        EXPECT_EQ (c.sousCategoriesUnicode, "Fx|Distortion");
    }
}

// Checks the description that JUCE's VST3 host builds from the bundle, then the properties of a
// loaded instance.
TEST (Identite, CeQueVoitUnHoteJuce)
{
    juce::PluginDescription d;
    juce::String erreur;
    ASSERT_TRUE (hote::decrire (bundleConstruit(), d, erreur)) << erreur;
    EXPECT_EQ (d.name, "Velmora");
    EXPECT_EQ (d.manufacturerName, "Dovrane");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.category, "Fx|Distortion");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Velmora");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Entree");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Sortie");
    // Before the first prepareToPlay no latency has been reported.
    EXPECT_EQ (instance->getLatencySamples(), 0);
}
