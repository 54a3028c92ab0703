// The saved state through the module: what the host stores and what it gives back.
#include "module.h"

#include "../commun/composant_vst3.h"

#include <etat_xml.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>

namespace
{
const char* titres[] = { "Style", "Drive", "Tone", "Character", "Low Cut", "Mix", "Output", "Auto Gain" };

// The plug-in's own block as the host stores it: the component state inside
// the JUCE host's XML wrapper.
juce::MemoryBlock etatComposant (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hote;
    instance.getStateInformation (hote);
    juce::MemoryBlock composant;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hote.getData(), (int) hote.getSize()))
        if (auto* e = xml->getChildByName ("IComponent"))
            composant.fromBase64Encoding (e->getAllSubText());
    return composant;
}

void poserEtatComposant (juce::AudioPluginInstance& instance, const juce::MemoryBlock& composant)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (composant.toBase64Encoding());
    juce::MemoryBlock hote;
    juce::AudioProcessor::copyXmlToBinary (xml, hote);
    instance.setStateInformation (hote.getData(), (int) hote.getSize());
    hote::pomper (20);
}

std::vector<float> valeurs (juce::AudioPluginInstance& instance)
{
    std::vector<float> v;
    for (auto* t : titres)
        v.push_back (parametreNomme (instance, t).getValue());
    return v;
}

void changerTout (juce::AudioPluginInstance& instance)
{
    const char* textes[] = { "Tape", "80.0", "-7", "+12", "250", "60", "-3.0", "Off" };
    for (int i = 0; i < 8; ++i)
    {
        auto& p = parametreNomme (instance, titres[i]);
        p.setValueNotifyingHost (p.getValueForText (textes[i]));
    }
    hote::pomper (20);
}

// "VC2!", little-endian length, the text, a zero byte.
constexpr int longueurReelle = std::numeric_limits<int>::min();

juce::MemoryBlock blocXml (const juce::String& texte, int longueurAnnoncee = longueurReelle)
{
    juce::MemoryOutputStream sortie;
    sortie.writeInt (0x21324356);
    const auto octets = (int) texte.getNumBytesAsUTF8();
    sortie.writeInt (longueurAnnoncee == longueurReelle ? octets : longueurAnnoncee);
    sortie.write (texte.toRawUTF8(), (size_t) octets);
    sortie.writeByte (0);
    return sortie.getMemoryBlock();
}
} // namespace

TEST (Etat, BlocVc2EtAllerRetourDansUneInstanceNeuve)
{
    auto source = chargerVelmora();
    ASSERT_NE (source, nullptr);
    changerTout (*source);
    const auto attendues = valeurs (*source);

    const auto bloc = etatComposant (*source);
    ASSERT_GT (bloc.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bloc.getData(), 4), "VC2!");
    const auto longueur = (uint32_t) juce::ByteOrder::littleEndianInt (bloc.begin() + 4);
    ASSERT_LE ((size_t) longueur + 9, bloc.getSize());
    const auto texte = juce::String::fromUTF8 ((const char*) bloc.getData() + 8, (int) longueur);
    EXPECT_TRUE (texte.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELMORA>")) << texte;
    EXPECT_EQ (bloc[(size_t) longueur + 8], 0);
    EXPECT_FALSE (texte.containsChar ('\n'));

    auto neuve = chargerVelmora();
    ASSERT_NE (neuve, nullptr);
    EXPECT_NE (valeurs (*neuve), attendues);
    poserEtatComposant (*neuve, bloc);
    EXPECT_EQ (valeurs (*neuve), attendues);
    EXPECT_EQ (parametreNomme (*neuve, "Drive").getText (parametreNomme (*neuve, "Drive").getValue(), 64), "80.0");
}

TEST (Etat, BlocsInvalidesNeChangentRien)
{
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    changerTout (*instance);
    const auto avant = valeurs (*instance);
    const auto bon = etatComposant (*instance);

    const juce::String autrePlugin =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <AUTRE><PARAM id=\"drive\" value=\"3.0\"/></AUTRE>";
    const juce::String velmoraDefauts =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELMORA><PARAM id=\"drive\" value=\"3.0\"/></VELMORA>";

    struct Cas
    {
        const char* nom;
        juce::MemoryBlock bloc;
    };
    std::vector<Cas> cas;
    cas.push_back ({ "truncated", juce::MemoryBlock (bon.getData(), bon.getSize() / 2) });
    cas.push_back ({ "eight bytes", juce::MemoryBlock (bon.getData(), 8) });
    auto mauvaisMagique = bon;
    mauvaisMagique[3] = '?';
    cas.push_back ({ "wrong magic", mauvaisMagique });
    cas.push_back ({ "zero length field", blocXml (velmoraDefauts, 0) });
    cas.push_back ({ "negative length field", blocXml (velmoraDefauts, -5) });
    cas.push_back ({ "empty block", juce::MemoryBlock() });
    cas.push_back ({ "not XML", blocXml ("drive = 3, style = Bit") });
    cas.push_back ({ "foreign root", blocXml (autrePlugin) });
    cas.push_back ({ "random bytes", juce::MemoryBlock ("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12) });

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        poserEtatComposant (*instance, c.bloc);
        EXPECT_EQ (valeurs (*instance), avant);
    }
}

TEST (Etat, RacineEnMinusculesAcceptee)
{
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    poserEtatComposant (*instance,
                        blocXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <velmora><PARAM id=\"drive\" value=\"42.0\"/>"
                                 "<PARAM id=\"style\" value=\"4.0\"/></velmora>"));
    auto& drive = parametreNomme (*instance, "Drive");
    auto& style = parametreNomme (*instance, "Style");
    EXPECT_EQ (drive.getText (drive.getValue(), 64), "42.0");
    EXPECT_EQ (style.getText (style.getValue(), 64), "Fuzz");

    // A length field larger than the data is cut to the data.
    poserEtatComposant (*instance, blocXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELMORA>"
                                            "<PARAM id=\"drive\" value=\"12.5\"/></VELMORA>",
                                            100000));
    EXPECT_EQ (drive.getText (drive.getValue(), 64), "12.5");
}

TEST (Etat, EtatTropImbriqueRefuseAvantLaLecture)
{
    // JUCE's XML reader goes one call deeper per nesting level: 30,000 levels
    // (a 210 kB block) overflow an 8 MiB stack, 4,000 a 1 MiB one (Windows'
    // default). Given here on a thread with a 512 kB stack, such blocks must
    // change nothing, like any other malformed state; so must a document type
    // declaration, whose entities can expand into elements. A state nested
    // within the margin still loads.
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    changerTout (*instance);
    const auto avant = valeurs (*instance);

    const juce::String entete = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const auto imbrique = [&] (int niveaux)
    {
        juce::MemoryOutputStream texte;
        texte << entete << "<VELMORA><PARAM id=\"drive\" value=\"3.0\"/>";
        for (int i = 1; i < niveaux; ++i)
            texte << "<a b=\"/>\">";
        for (int i = 1; i < niveaux; ++i)
            texte << "</a>";
        texte << "</VELMORA>";
        return blocXml (texte.toString());
    };

    struct Cas
    {
        const char* nom;
        juce::MemoryBlock bloc;
    };
    const Cas refuses[] = {
        { "30000 levels", imbrique (30000) },
        { "4000 levels", imbrique (4000) },
        { "one level beyond the margin", imbrique (17) },
        { "document type with an entity",
          blocXml (entete + "<!DOCTYPE VELMORA [<!ENTITY p \"<PARAM id='drive' value='3.0'/>\">]><VELMORA>&p;</VELMORA>") },
    };
    for (const auto& c : refuses)
    {
        SCOPED_TRACE (c.nom);
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (c.bloc.toBase64Encoding());
        juce::MemoryBlock hoteBloc;
        juce::AudioProcessor::copyXmlToBinary (xml, hoteBloc);

        struct PetitePile : juce::Thread
        {
            PetitePile (juce::AudioPluginInstance& i, const juce::MemoryBlock& b)
                : juce::Thread ("etat", 512 * 1024), instance (i), bloc (b) {}
            void run() override { instance.setStateInformation (bloc.getData(), (int) bloc.getSize()); }
            juce::AudioPluginInstance& instance;
            const juce::MemoryBlock& bloc;
        } fil (*instance, hoteBloc);
        ASSERT_TRUE (fil.startThread());
        // The host's state call locks the message thread: keep it turning.
        while (fil.isThreadRunning())
            hote::pomper (5);
        hote::pomper (20);
        EXPECT_EQ (valeurs (*instance), avant);
    }

    // Sixteen levels, the root included: taken.
    poserEtatComposant (*instance, imbrique (16));
    auto& drive = parametreNomme (*instance, "Drive");
    EXPECT_EQ (drive.getText (drive.getValue(), 64), "3.0");
}

TEST (Etat, EtatBrutDuComposantCommeUnProjetRouvert)
{
    // A DAW saves IComponent::getState's bytes in its project and hands them
    // back to IComponent::setState of a fresh instance, then to its edit
    // controller: every value returns, and the bytes written again are the same.
    auto source = chargerVelmora();
    ASSERT_NE (source, nullptr);
    changerTout (*source);
    const auto attendues = valeurs (*source);
    auto* composantSource = essai::composantVst3 (*source);
    ASSERT_NE (composantSource, nullptr);
    const auto octets = essai::lireEtatBrut (*composantSource);
    ASSERT_GT (octets.size(), 9u);

    auto neuve = chargerVelmora();
    ASSERT_NE (neuve, nullptr);
    auto* composant = essai::composantVst3 (*neuve);
    ASSERT_NE (composant, nullptr);
    EXPECT_TRUE (essai::poserEtatProjet (*neuve, octets.data(), octets.size()));
    hote::pomper (20);
    EXPECT_EQ (valeurs (*neuve), attendues);
    EXPECT_EQ (essai::lireEtatBrut (*composant), octets);
}

namespace
{
// "VC2!", little-endian length, the bytes as they are, a zero byte: for texts
// that are not valid UTF-8, which juce::String would not carry.
std::string blocOctets (const std::string& texte)
{
    std::string bloc = "VC2!";
    for (int k = 0; k < 4; ++k)
        bloc += (char) ((texte.size() >> (8 * k)) & 0xff);
    return bloc + texte + '\0';
}

std::string repeter (const std::string& motif, int fois)
{
    std::string r;
    r.reserve (motif.size() * (size_t) fois);
    for (int i = 0; i < fois; ++i)
        r += motif;
    return r;
}

// Restores a project's state (essai::poserEtatProjet) on a thread with a
// 512 kB stack, the host's message loop turning meanwhile: JUCE's XML reader
// recurses once per level, so a state that gets past the guard overflows this
// stack sooner than an 8 MiB one; a refused one changes nothing.
void poserEtatProjetPetitePile (juce::AudioPluginInstance& instance, const std::string& octets)
{
    struct PetitePile : juce::Thread
    {
        PetitePile (juce::AudioPluginInstance& i, const std::string& o)
            : juce::Thread ("etat", 512 * 1024), instance (i), octets (o) {}
        void run() override { essai::poserEtatProjet (instance, octets.data(), octets.size()); }
        juce::AudioPluginInstance& instance;
        const std::string& octets;
    } fil (instance, octets);
    ASSERT_TRUE (fil.startThread());
    while (fil.isThreadRunning())
        hote::pomper (5);
    hote::pomper (20);
}

const std::string enteteXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
const std::string racineDrive3 = enteteXml + "<VELMORA><PARAM id=\"drive\" value=\"3.0\"/>";

// Nesting for JUCE's reader to recurse through, more than a 512 kB stack
// holds, in a text shorter than the longest one the module takes.
const int niveaux = 3000;
} // namespace

TEST (Etat, TexteQueLeLecteurLitAutrementRefuse)
{
    // JUCE's reader decodes malformed UTF-8 leniently (an overlong C0 BC is a
    // '<', a lead byte swallows the byte after it, or the NUL that ends the
    // text) and reads a malformed reference on past what it names; the guard
    // counts levels on the bytes. Each of these reads differently to the two,
    // and crashed the host (3,000 levels), loaded past the depth limit, or
    // read past the end of the text. Inside an element, the reader goes round
    // for ever on a processing instruction followed by text (the host froze);
    // and where a tag is malformed (a stray quote, an unquoted value, a quote
    // in a closing tag) the reader gives the tag up and reads its rest as
    // content, markup the guard took for a quoted value (the host crashed).
    // All are refused. After each one, the message loop still turns and a
    // good state restores every value.
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    auto* composant = essai::composantVst3 (*instance);
    ASSERT_NE (composant, nullptr);
    const auto defauts = essai::lireEtatBrut (*composant);
    const auto valeursDefauts = valeurs (*instance);
    changerTout (*instance);
    const auto bon = essai::lireEtatBrut (*composant);
    const auto valeursBon = valeurs (*instance);
    ASSERT_NE (valeursBon, valeursDefauts);

    struct Cas
    {
        const char* nom;
        std::string octets;
    };
    const Cas cas[] = {
        { "overlong '<', 3000 levels", blocOctets (racineDrive3 + repeter ("\xC0\xBC" "a>", niveaux)) },
        { "overlong '<', 20 levels",
          blocOctets (racineDrive3 + repeter ("\xC0\xBC" "a>", 19) + repeter ("\xC0\xBC" "/a>", 19) + "</VELMORA>") },
        { "lead byte hiding a comment's start from the reader",
          blocOctets (racineDrive3 + "\xC2<!--" + repeter ("<a>", niveaux) + "-->" + "</VELMORA>") },
        { "lone lead byte before the NUL", blocOctets (racineDrive3 + "\xF1") },
        { "lead byte before an embedded NUL", blocOctets (racineDrive3 + "\xE1\x80" + std::string (1, '\0') + "</VELMORA>") },
        { "surrogate", blocOctets (racineDrive3 + "<a b=\"\xED\xA0\x80\"/></VELMORA>") },
        { "above U+10FFFF", blocOctets (racineDrive3 + "<a b=\"\xF4\x90\x80\x80\"/></VELMORA>") },
        { "entity name running over a comment's start",
          blocOctets (racineDrive3 + "&x<!--;" + repeter ("<a>", niveaux) + "-->" + "</VELMORA>") },
        { "decimal reference running over a quote",
          blocOctets (enteteXml + "<VELMORA b=\"&#1\"xxxxxxxxxxy\">" + repeter ("<a>", niveaux) + "\">"
                      + "<PARAM id=\"drive\" value=\"3.0\"/></VELMORA>") },
        { "hexadecimal reference cut by the end", blocOctets (racineDrive3 + "&#x") },
        { "processing instruction followed by text", blocOctets (racineDrive3 + "<?x?>a</VELMORA>") },
        { "processing instruction behind a stray quote", blocOctets (racineDrive3 + "<d\"<?\"?>R</VELMORA>") },
        { "stray quote in a tag, 3000 levels",
          blocOctets (racineDrive3 + "<a \"" + repeter ("<b>", niveaux) + "\">" + "</VELMORA>") },
        { "closing tag with a quote, 3000 levels",
          blocOctets (racineDrive3 + "<a></a b=\">" + repeter ("<b>", niveaux) + "\">" + "</VELMORA>") },
        { "value without quotes, 3000 levels",
          blocOctets (racineDrive3 + "<a b=x \"" + repeter ("<b>", niveaux) + "\">" + "</VELMORA>") },
        { "'/' not before '>', 3000 levels",
          blocOctets (racineDrive3 + "<a / \"" + repeter ("<b>", niveaux) + "\">" + "</VELMORA>") },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        ASSERT_TRUE (essai::poserEtatProjet (*instance, bon.data(), bon.size()));
        hote::pomper (20);
        ASSERT_EQ (valeurs (*instance), valeursBon);

        poserEtatProjetPetitePile (*instance, c.octets);
        EXPECT_EQ (valeurs (*instance), valeursBon);

        EXPECT_TRUE (essai::poserEtatProjet (*instance, defauts.data(), defauts.size()));
        hote::pomper (20);
        EXPECT_EQ (valeurs (*instance), valeursDefauts);
        EXPECT_EQ (essai::lireEtatBrut (*composant), defauts);
    }
}

TEST (Etat, TexteNonAsciiValideCharge)
{
    // Valid UTF-8 beyond ASCII (two, three and four bytes) in an element the
    // plug-in does not know loads; what the module writes after it (JUCE
    // writes such characters as references) loads again into a fresh instance
    // to the same values and the same bytes.
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    auto* composant = essai::composantVst3 (*instance);
    ASSERT_NE (composant, nullptr);
    const auto texte = blocOctets (enteteXml + "<VELMORA><PARAM id=\"drive\" value=\"42.0\"/>"
                                   "<inconnu nom=\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8\">caf\xC3\xA9</inconnu>"
                                   "<PARAM id=\"style\" value=\"4.0\"/></VELMORA>");
    poserEtatProjetPetitePile (*instance, texte);
    auto& drive = parametreNomme (*instance, "Drive");
    auto& style = parametreNomme (*instance, "Style");
    EXPECT_EQ (drive.getText (drive.getValue(), 64), "42.0");
    EXPECT_EQ (style.getText (style.getValue(), 64), "Fuzz");

    const auto ecrit = essai::lireEtatBrut (*composant);
    const std::string ecritTexte (ecrit.begin(), ecrit.end());
    EXPECT_NE (ecritTexte.find ("&#233;t&#233; &#8364; &#127928;"), std::string::npos) << ecritTexte;

    auto neuve = chargerVelmora();
    ASSERT_NE (neuve, nullptr);
    auto* composantNeuf = essai::composantVst3 (*neuve);
    ASSERT_NE (composantNeuf, nullptr);
    EXPECT_TRUE (essai::poserEtatProjet (*neuve, ecrit.data(), ecrit.size()));
    hote::pomper (20);
    EXPECT_EQ (valeurs (*neuve), valeurs (*instance));
    EXPECT_EQ (essai::lireEtatBrut (*composantNeuf), ecrit);
}

TEST (Etat, EtatEcritRestaureCeQueLeModuleTient)
{
    // What the module writes after any restored state is what the host saves
    // with the project: reopened in a fresh instance, it must give the values
    // the module held. JUCE's reader keeps an attribute given twice (which
    // XML forbids), the module took the first and then wrote the last: the
    // project reopened with another value, or the value on another parameter.
    // Such a state is refused now, as any malformed one.
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    auto* composant = essai::composantVst3 (*instance);
    ASSERT_NE (composant, nullptr);
    changerTout (*instance);
    const auto bon = essai::lireEtatBrut (*composant);
    const auto valeursBon = valeurs (*instance);

    struct Cas
    {
        const char* nom;
        std::string octets;
    };
    const Cas cas[] = {
        { "a value given twice", blocOctets (enteteXml + "<VELMORA><PARAM id=\"style\" value=\"3.0\" value=\"4.0\"/></VELMORA>") },
        { "an identifier given twice", blocOctets (enteteXml + "<VELMORA><PARAM id=\"drive\" id=\"mix\" value=\"5.0\"/></VELMORA>") },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        ASSERT_TRUE (essai::poserEtatProjet (*instance, bon.data(), bon.size()));
        hote::pomper (20);
        ASSERT_EQ (valeurs (*instance), valeursBon);

        essai::poserEtatProjet (*instance, c.octets.data(), c.octets.size());
        hote::pomper (20);
        const auto tenues = valeurs (*instance);
        EXPECT_EQ (tenues, valeursBon);

        const auto ecrit = essai::lireEtatBrut (*composant);
        auto neuve = chargerVelmora();
        ASSERT_NE (neuve, nullptr);
        EXPECT_TRUE (essai::poserEtatProjet (*neuve, ecrit.data(), ecrit.size()));
        hote::pomper (20);
        EXPECT_EQ (valeurs (*neuve), tenues);
    }
}

TEST (Etat, SectionPriveeDuWrapperTropLongueIgnoree)
{
    // JUCE's VST3 wrapper ends every state with a section of its own (the
    // bypass), its size on 8 bytes and "JUCEPrivateData". A size larger than
    // the bytes in front of it crashed the host, and so did a section of
    // nested children (the reader recurses once per level); such sections are
    // ignored now (the bypass stays as it was) and the plug-in's state in
    // front of them loads. The module's own state, bypass included, restores
    // exactly after each.
    auto source = chargerVelmora();
    ASSERT_NE (source, nullptr);
    auto* composantSource = essai::composantVst3 (*source);
    ASSERT_NE (composantSource, nullptr);
    auto* contournementSource = source->getBypassParameter();
    ASSERT_NE (contournementSource, nullptr);
    changerTout (*source);
    const auto sansContournement = essai::lireEtatBrut (*composantSource);
    contournementSource->setValueNotifyingHost (1.0f);
    hote::pomper (20);
    const auto bon = essai::lireEtatBrut (*composantSource);
    ASSERT_NE (bon, sansContournement);
    const auto valeursBon = valeurs (*source);

    // bon = the plug-in's state, 8 zero bytes, the section, its size, the mark.
    const std::string marque = "JUCEPrivateData";
    ASSERT_GT (bon.size(), marque.size() + 16);
    ASSERT_EQ (std::string (bon.end() - (long) marque.size(), bon.end()), marque);
    const auto champ = bon.size() - marque.size() - 8;
    std::uint64_t section = 0;
    for (int k = 0; k < 8; ++k)
        section |= (std::uint64_t) (std::uint8_t) bon[champ + (size_t) k] << (8 * k);
    ASSERT_LE (section + 8, (std::uint64_t) champ);
    const auto avecSection = [&] (const std::string& contenu, std::uint64_t tailleAnnoncee)
    {
        std::string octets (bon.begin(), bon.begin() + (long) (champ - section));
        octets += contenu;
        for (int k = 0; k < 8; ++k)
            octets += (char) ((tailleAnnoncee >> (8 * k)) & 0xff);
        return octets + marque;
    };
    const std::string propre (bon.begin() + (long) (champ - section), bon.begin() + (long) champ);
    const auto avant = (std::uint64_t) champ;   // every byte in front of the size field

    // A ValueTree 150,000 levels deep in ValueTree's binary form (a type, no
    // property, one child, down to a leaf with none): 750 kB, within what the
    // wrapper reads of a state.
    const auto profonde = repeter (std::string ("a\0\0\x01\x01", 5), 150000) + std::string ("a\0\0\0", 4);

    struct Cas
    {
        const char* nom;
        std::string octets;
    };
    const Cas cas[] = {
        { "no room left for the zero word in front", avecSection (propre, avant - 7) },
        { "every byte in front", avecSection (propre, avant) },
        { "the whole block", avecSection (propre, (std::uint64_t) bon.size()) },
        { "a megabyte beyond", avecSection (propre, (std::uint64_t) bon.size() + (1u << 20)) },
        { "2^31 - 1", avecSection (propre, 0x7fffffffu) },
        { "2^62", avecSection (propre, std::uint64_t (1) << 62) },
        { "all ones", avecSection (propre, ~std::uint64_t (0)) },
        { "150,000 nested children", avecSection (profonde, profonde.size()) },
    };

    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    auto* composant = essai::composantVst3 (*instance);
    ASSERT_NE (composant, nullptr);
    auto* contournement = instance->getBypassParameter();
    ASSERT_NE (contournement, nullptr);
    const auto defauts = essai::lireEtatBrut (*composant);
    const auto valeursDefauts = valeurs (*instance);

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        ASSERT_TRUE (essai::poserEtatProjet (*instance, defauts.data(), defauts.size()));
        hote::pomper (20);
        ASSERT_EQ (valeurs (*instance), valeursDefauts);
        ASSERT_EQ (contournement->getValue(), 0.0f);

        poserEtatProjetPetitePile (*instance, c.octets);
        EXPECT_EQ (valeurs (*instance), valeursBon);
        EXPECT_EQ (contournement->getValue(), 0.0f);

        EXPECT_TRUE (essai::poserEtatProjet (*instance, bon.data(), bon.size()));
        hote::pomper (20);
        EXPECT_EQ (valeurs (*instance), valeursBon);
        EXPECT_EQ (contournement->getValue(), 1.0f);
        EXPECT_EQ (essai::lireEtatBrut (*composant), bon);
    }
}

TEST (Etat, ValeurNonFinieCommeEntreeAbsente)
{
    // JUCE reads "nan", "inf" and a number beyond float's range as NaN or an
    // infinity: such a value became the parameter's own, the host read it
    // back, the module wrote value="nan" out again and an open editor spun the
    // message thread for ever. An entry whose value is not a finite number now
    // counts as missing: the parameter takes its default exactly as when the
    // entry is left out, and the others load.
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    auto* composant = essai::composantVst3 (*instance);
    ASSERT_NE (composant, nullptr);
    const auto defauts = essai::lireEtatBrut (*composant);
    const auto valeursDefauts = valeurs (*instance);

    // Every parameter away from its default; `remplacee` takes `valeur`
    // instead, or is left out when `valeur` is null.
    const char* ids[] = { "style", "drive", "ton", "caractere", "coupeBas", "mix", "sortie", "autoGain" };
    const char* bonnes[] = { "2", "80", "-7", "12", "250", "60", "-3", "0" };
    const auto etat = [&] (int remplacee, const char* valeur)
    {
        std::string texte = enteteXml + "<VELMORA>";
        for (int i = 0; i < 8; ++i)
            if (i != remplacee || valeur != nullptr)
                texte += std::string ("<PARAM id=\"") + ids[i] + "\" value=\"" + (i == remplacee ? valeur : bonnes[i]) + "\"/>";
        return blocOctets (texte + "</VELMORA>");
    };
    const auto poser = [&] (const auto& octets)
    {
        EXPECT_TRUE (essai::poserEtatProjet (*instance, octets.data(), octets.size()));
        hote::pomper (20);
    };

    poser (etat (-1, nullptr));
    const auto bon = essai::lireEtatBrut (*composant);
    const auto valeursBon = valeurs (*instance);
    for (int i = 0; i < 8; ++i)
        ASSERT_NE (valeursBon[(size_t) i], valeursDefauts[(size_t) i]) << ids[i];

    // What each parameter's missing entry gives, from the defaults.
    std::vector<std::vector<float>> manquantes;
    for (int i = 0; i < 8; ++i)
    {
        poser (defauts);
        poser (etat (i, nullptr));
        manquantes.push_back (valeurs (*instance));
        EXPECT_EQ (manquantes.back()[(size_t) i], valeursDefauts[(size_t) i]) << ids[i];
    }

    struct Cas
    {
        int parametre;
        const char* valeur;
    };
    std::vector<Cas> cas;
    for (int i = 0; i < 8; ++i)
        for (const char* v : { "nan", "inf", "-inf" })
            cas.push_back ({ i, v });
    for (const char* v : { "NaN", "-nan", "+Infinity", "1e39", "-1e300" })
        cas.push_back ({ 1, v });

    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (ids[c.parametre]) + "=\"" + c.valeur + "\"");
        poser (defauts);
        ASSERT_EQ (valeurs (*instance), valeursDefauts);

        poser (etat (c.parametre, c.valeur));
        EXPECT_EQ (valeurs (*instance), manquantes[(size_t) c.parametre]);
        for (auto* t : titres)
        {
            auto& p = parametreNomme (*instance, t);
            EXPECT_TRUE (p.getValue() >= 0.0f && p.getValue() <= 1.0f) << t << " reads " << p.getValue();
            const auto texte = p.getCurrentValueAsText().toLowerCase();
            EXPECT_FALSE (texte.contains ("nan") || texte.contains ("inf")) << t << " reads " << texte;
        }
        EXPECT_TRUE (essai::etatFini (essai::lireEtatBrut (*composant)));

        // A good state still restores every value, and the same bytes come back.
        poser (bon);
        EXPECT_EQ (valeurs (*instance), valeursBon);
        EXPECT_EQ (essai::lireEtatBrut (*composant), bon);
    }

    // From values other than the defaults too, as a missing entry does.
    poser (etat (-1, nullptr));
    poser (blocOctets (enteteXml + "<VELMORA><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"mix\" value=\"30\"/></VELMORA>"));
    EXPECT_EQ (parametreNomme (*instance, "Drive").getCurrentValueAsText(), "25.0");
    EXPECT_EQ (parametreNomme (*instance, "Mix").getCurrentValueAsText(), "30");
}


namespace
{
// This process's resident memory (VmRSS) and its peak since the last reset
// (VmHWM), and its address space (VmSize), in bytes, from /proc/self/status.
struct Memoire
{
    std::int64_t residente = -1, crete = -1, adresses = -1;
};

Memoire lireMemoire()
{
    Memoire m;
    std::ifstream statut ("/proc/self/status");
    std::string ligne;
    while (std::getline (statut, ligne))
    {
        const auto kio = [&ligne] { return (std::int64_t) std::atoll (ligne.c_str() + ligne.find (':') + 1) * 1024; };
        if (ligne.rfind ("VmRSS:", 0) == 0)
            m.residente = kio();
        else if (ligne.rfind ("VmHWM:", 0) == 0)
            m.crete = kio();
        else if (ligne.rfind ("VmSize:", 0) == 0)
            m.adresses = kio();
    }
    return m;
}

// What one IComponent::setState took: the processor time of the calling
// thread (the work done, which other programs on a busy machine do not
// stretch as they do the wall clock's time), and how far the process's
// resident memory rose at its peak above what it held just before the call.
struct Cout
{
    double millisecondes = 0.0;
    std::int64_t memoire = 0;
};

Cout mesurerSetState (Steinberg::Vst::IComponent& composant, const std::string& octets)
{
    // The stream holds its copy of the bytes before the measure, as a host's does.
    essai::FluxOctets flux (octets.data(), octets.size());
    std::ofstream ("/proc/self/clear_refs") << "5";   // resets VmHWM to VmRSS
    const auto avant = lireMemoire();
    const auto tempsFil = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    };
    const double debut = tempsFil();
    composant.setState (&flux);
    const double duree = tempsFil() - debut;
    const auto apres = lireMemoire();
    EXPECT_GE (avant.crete, 0) << "no VmHWM in /proc/self/status";
    return { duree, apres.crete - avant.residente };
}

// A bound on a state call's work: far above what the module takes (a few
// milliseconds at most) and far below what JUCE's readers took on these
// states (seconds of processor time).
constexpr double dureeMaxSetState = 50.0;
// The copy of the stream that JUCE's wrapper makes (1 MiB at most) included.
constexpr std::int64_t memoireMaxSetState = 4 << 20;

void verifierCout (const Cout& cout, size_t taille)
{
    EXPECT_LE (cout.millisecondes, dureeMaxSetState) << "ms of processor time, setState of " << taille << " bytes";
    EXPECT_LE (cout.memoire, memoireMaxSetState) << "setState of " << taille << " bytes";
}

// An address-space limit on this process while it lives: a reader that
// trusts an announced count then fails at once (its allocation fails, or
// the host crashes) instead of taking gigabytes of the machine's memory.
class LimiteAdresses
{
public:
    explicit LimiteAdresses (std::int64_t enPlus)
    {
        getrlimit (RLIMIT_AS, &avant);
        auto limite = avant;
        limite.rlim_cur = (rlim_t) (lireMemoire().adresses + enPlus);
        if (avant.rlim_max != RLIM_INFINITY)
            limite.rlim_cur = std::min (limite.rlim_cur, avant.rlim_max);
        EXPECT_EQ (setrlimit (RLIMIT_AS, &limite), 0);
    }
    ~LimiteAdresses() { setrlimit (RLIMIT_AS, &avant); }

private:
    rlimit avant {};
};

std::string texteDe (const std::vector<char>& octets)
{
    return { octets.begin(), octets.end() };
}

// debut + motif repeated + fin, as long as fits in taille bytes, then spaces
// in front of fin up to exactly taille (spaces between elements hold nothing).
std::string jusqua (const std::string& debut, const std::string& motif, const std::string& fin, size_t taille)
{
    const auto fois = (taille - debut.size() - fin.size()) / motif.size();
    auto texte = debut + repeter (motif, (int) fois);
    texte.append (taille - texte.size() - fin.size(), ' ');
    return texte + fin;
}
} // namespace

TEST (Etat, GrandEtatChargeOuRefuseSansAttente)
{
    // JUCE's XML reader takes super-linear time on references: a state holding
    // 1 MB of "&amp;&#x1F600;" kept the host 0.66 s in setState, 10 MB 103 s,
    // and 50 MB of plain text 1.4–3.7 s. The module also wrote back more than
    // it read (JUCE writes each character beyond ASCII of an attribute as a
    // reference): 1 MB of "é" came back as 2.5 MB of "&#233;", which took 6.3 s
    // to load. Now a state longer than 1 MiB is not read at all, one whose text
    // is longer than etat::tailleTexteMax is refused, and so is one the module
    // would write back longer than that. Each case returns within the bound,
    // what the module writes after it loads again within it to the same
    // bytes, and a good state then restores every value.
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    auto* composant = essai::composantVst3 (*instance);
    ASSERT_NE (composant, nullptr);
    const auto defauts = essai::lireEtatBrut (*composant);
    changerTout (*instance);
    const auto bon = essai::lireEtatBrut (*composant);
    const auto valeursBon = valeurs (*instance);

    constexpr size_t mo = 1 << 20;
    const auto n = etat::tailleTexteMax;
    const std::string debut = racineDrive3 + "<a b=\"", finAttribut = "\"/></VELMORA>";
    const auto attribut = [&] (const std::string& motif, size_t taille) { return blocOctets (jusqua (debut, motif, finAttribut, taille)); };
    const auto texte = [&] (const std::string& ouvre, char c, const std::string& ferme, size_t taille)
    { return blocOctets (racineDrive3 + ouvre + std::string (taille, c) + ferme + "</VELMORA>"); };

    struct Cas
    {
        const char* nom;
        std::string octets;
        bool charge;
    };
    const Cas cas[] = {
        { "1 MB of references", attribut ("&amp;&#x1F600;", mo), false },
        { "2 MB of references", attribut ("&amp;&#x1F600;", 2 * mo), false },
        { "4 MB of references", attribut ("&amp;&#x1F600;", 4 * mo), false },
        { "10 MB of references", attribut ("&amp;&#x1F600;", 10 * mo), false },
        { "512 KiB of references", attribut ("&amp;&#x1F600;", mo / 2), false },
        { "1 MB of e-acute in an attribute", attribut ("\xC3\xA9", mo), false },
        { "256 KiB of e-acute in an attribute", attribut ("\xC3\xA9", mo / 4), false },
        { "50 MB of e-acute in an attribute", attribut ("\xC3\xA9", 50 * mo), false },
        { "50 MB of text", texte ("<a>", 'x', "</a>", 50 * mo), false },
        { "50 MB of comment", texte ("<!--", 'x', "-->", 50 * mo), false },
        { "50 MB of CDATA", texte ("<a><![CDATA[", '"', "]]></a>", 50 * mo), false },
        { "one byte over the bound", blocOctets (jusqua (racineDrive3, "<b/>", "</VELMORA>", n + 1)), false },
        // The costliest texts per byte that are taken: references written
        // back shorter, elements and attributes written back as they are.
        { "the bound's worth of references", attribut ("&#65;", n), true },
        { "elements up to the bound", blocOctets (jusqua (racineDrive3 + "<a>", "<b/>", "</a></VELMORA>", n - 1024)), true },
        { "attributes up to the bound",
          blocOctets ([&] {
              std::string t = racineDrive3 + "<a";
              for (int i = 0; t.size() + 1024 + 32 < n; ++i)
                  t += " a" + std::to_string (i) + "=\"\"";
              return jusqua (t, " ", "/></VELMORA>", n - 1024);
          }()),
          true },
        // Each e-acute of two bytes is written as six: a quarter of the bound
        // is written back within it, half of it would not be.
        { "e-acute, a quarter of the bound", attribut ("\xC3\xA9", n / 4), true },
        { "e-acute, half the bound", attribut ("\xC3\xA9", n / 2), false },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        ASSERT_EQ (essai::poserEtatBrut (*composant, bon.data(), bon.size()), Steinberg::kResultTrue);
        ASSERT_EQ (essai::lireEtatBrut (*composant), bon);

        verifierCout (mesurerSetState (*composant, c.octets), c.octets.size());
        const auto ecrit = essai::lireEtatBrut (*composant);
        if (c.charge)
            EXPECT_EQ (essai::valeursEtat (ecrit)["drive"], "3.0");
        else
            EXPECT_EQ (ecrit, bon);

        // What the module wrote loads again, as fast, to the same bytes.
        ASSERT_EQ (essai::poserEtatBrut (*composant, defauts.data(), defauts.size()), Steinberg::kResultTrue);
        verifierCout (mesurerSetState (*composant, texteDe (ecrit)), ecrit.size());
        EXPECT_EQ (essai::lireEtatBrut (*composant), ecrit);

        EXPECT_TRUE (essai::poserEtatProjet (*instance, bon.data(), bon.size()));
        hote::pomper (20);
        EXPECT_EQ (valeurs (*instance), valeursBon);
        EXPECT_EQ (essai::lireEtatBrut (*composant), bon);
    }
}

TEST (Etat, SectionPriveeAuxComptesTrompeursIgnoree)
{
    // ValueTree's reader trusts every count in the wrapper's section: 20 bytes
    // announcing a Bypass array of 67,108,864 items kept setState 12–26 s and
    // took 2 GB, 2^31 − 1 items or a tree of 1.4 × 10^9 children (one
    // allocation of 16.8 GB) crashed the host where memory ran out. Only the
    // section the wrapper writes is read now; any other is ignored (the
    // bypass stays as it was) and the plug-in's state in front of it loads,
    // within the bound in time and memory. The module's own state then
    // restores exactly, bypass included.
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    auto* composant = essai::composantVst3 (*instance);
    ASSERT_NE (composant, nullptr);
    auto* contournement = instance->getBypassParameter();
    ASSERT_NE (contournement, nullptr);
    const auto defauts = essai::lireEtatBrut (*composant);
    changerTout (*instance);
    const auto sansContournement = essai::lireEtatBrut (*composant);
    const auto valeursBon = valeurs (*instance);
    contournement->setValueNotifyingHost (1.0f);
    hote::pomper (20);
    const auto bon = essai::lireEtatBrut (*composant);
    ASSERT_NE (bon, sansContournement);
    const LimiteAdresses limite (std::int64_t (1) << 30);

    // bon = the plug-in's state, 8 zero bytes, the section, its size on 8
    // bytes, "JUCEPrivateData".
    const std::string marque = "JUCEPrivateData";
    const auto champ = bon.size() - marque.size() - 8;
    std::uint64_t taille = 0;
    for (int k = 0; k < 8; ++k)
        taille |= (std::uint64_t) (std::uint8_t) bon[champ + (size_t) k] << (8 * k);
    ASSERT_LE (taille + 8, (std::uint64_t) champ);
    const std::string devant (bon.begin(), bon.begin() + (long) (champ - taille));
    const auto avecSection = [&] (const std::string& section)
    {
        auto octets = devant + section;
        for (int k = 0; k < 8; ++k)
            octets += (char) ((section.size() >> (8 * k)) & 0xff);
        return octets + marque;
    };

    // ValueTree's binary form: a type, a count of properties, each a name and
    // a value (a size, a kind, the data), a count of children; the counts as
    // OutputStream::writeCompressedInt writes them.
    const auto compte = [] (std::uint32_t n)
    {
        std::string octets (1, '\x04');
        for (int k = 0; k < 4; ++k)
            octets += (char) ((n >> (8 * k)) & 0xff);
        return octets;
    };
    const std::string type ("JUCEPrivateData\0", 16), bypass ("Bypass\0", 7), une ("\x01\x01", 2);
    struct Cas
    {
        const char* nom;
        std::string section;
    };
    const Cas cas[] = {
        { "a Bypass array of 67,108,864 items", type + une + bypass + une + '\x07' + compte (67108864) },
        { "a Bypass array of 2^31 - 1 items", type + une + bypass + une + '\x07' + compte (0x7fffffff) },
        { "1.4e9 children, one given", type + '\0' + compte (1400000000) + std::string ("a\0\0\0", 4) },
        { "2^31 - 1 properties", type + compte (0x7fffffff) },
        { "a Bypass of 2 GB of binary data", type + une + bypass + compte (0x7fffffff) + '\x08' },
        // Well formed, but not what the wrapper writes: ignored too.
        { "Bypass as an integer", type + une + bypass + std::string ("\x01\x05\x01\x01\0\0\0\0", 8) },
        { "the wrapper's section with a child", std::string (bon.begin() + (long) (champ - taille), bon.begin() + (long) champ - 1)
                                                    + std::string ("\x01\x01" "a\0\0\0", 6) },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        ASSERT_TRUE (essai::poserEtatProjet (*instance, defauts.data(), defauts.size()));
        hote::pomper (20);
        ASSERT_EQ (contournement->getValue(), 0.0f);

        const auto octets = avecSection (c.section);
        verifierCout (mesurerSetState (*composant, octets), octets.size());
        EXPECT_EQ (essai::lireEtatBrut (*composant), sansContournement);

        EXPECT_TRUE (essai::poserEtatProjet (*instance, bon.data(), bon.size()));
        hote::pomper (20);
        EXPECT_EQ (valeurs (*instance), valeursBon);
        EXPECT_EQ (contournement->getValue(), 1.0f);
        EXPECT_EQ (essai::lireEtatBrut (*composant), bon);
    }
}
