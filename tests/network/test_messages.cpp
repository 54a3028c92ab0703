// Message objects, their JSON payload and the decoding of what a peer sends.

#include "json.h"
#include "membre.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace dovrane::reseau;

namespace
{
// Copies exactly getSize() bytes into a std::string, so embedded zero bytes survive and nothing
// depends on a terminator.
std::string octets (const juce::MemoryBlock& b) { return std::string ((const char*) b.getData(), b.getSize()); }

// Lists an object's property names in stored order, which is what the insertion-order checks
// compare against. Any var that is not a dynamic object gives an empty array.
juce::StringArray cles (const juce::var& v)
{
    juce::StringArray noms;

    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            noms.add (p.name.toString());

    return noms;
}

// Wraps the string's bytes in a MemoryBlock of its exact size, so the decoder sees embedded NULs
// and no trailing zero, as it would for bytes from a peer.
juce::var depuis (const std::string& s)
{
    return decoderMessage (juce::MemoryBlock (s.data(), s.size()));
}
} // namespace

// A key given twice keeps the place of its first appearance but takes its last value. Here "type"
// stays first, reads "autre", and the object holds only two keys.
TEST (Messages, ObjetJsonGardeLOrdreEtLaPremierePlaceDUneCleRepetee)
{
    const auto m = objetJson ({ { "type", "piste" }, { "piste", "Basse" }, { "type", "autre" } });
    EXPECT_EQ (cles (m), (juce::StringArray { "type", "piste" }));
    EXPECT_EQ (m["type"].toString(), "autre");

    // The value is a copy: changing the source afterwards leaves the message alone.
    juce::var liste (juce::Array<juce::var> { 1, 2 });
    const auto p = objetJson ({ { "parametres", liste } });
    liste = juce::var();
    EXPECT_EQ (p["parametres"].size(), 2);
}

// Output uses ", " and ": " separators, with no trailing newline or zero byte, and is compared
// byte for byte.
TEST (Messages, EncodageSurUneLigneSansZeroFinal)
{
    const auto bloc = encoderMessage (objetJson ({ { "type", "piste" }, { "piste", "Basse" } }));
    EXPECT_EQ (octets (bloc), "{\"type\": \"piste\", \"piste\": \"Basse\"}");

    const auto bienvenue = encoderMessage (objetJson ({ { "type", "bienvenue" } }));
    // 21 bytes is 1 brace, 6 for the quoted key, 2 for ": ", 11 for the quoted value and 1 brace,
    // which shows no terminator is counted.
    EXPECT_EQ (bienvenue.getSize(), 21u);

    // Nested objects inside an array, an empty array and a boolean check that the compact
    // separators hold at every level. Integers print without a decimal point and doubles keep
    // theirs.
    const auto liste = objetJson ({ { "type", "parametres" },
                                    { "parametres", juce::Array<juce::var> { objetJson ({ { "id", "a" }, { "pas", 6 } }),
                                                                             objetJson ({ { "id", "b" }, { "valeur", 0.25 } }) } },
                                    { "vide", juce::Array<juce::var>() },
                                    { "oui", true } });
    EXPECT_EQ (octets (encoderMessage (liste)),
               "{\"type\": \"parametres\", \"parametres\": [{\"id\": \"a\", \"pas\": 6}, {\"id\": \"b\", \"valeur\": 0.25}], "
               "\"vide\": [], \"oui\": true}");
}

TEST (Messages, LesCaracteresHorsAsciiVoyagentEnOctetsUtf8)
{
    const auto nom = juce::String::fromUTF8 ("Guitare \xc3\xa9lectrique \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb8");
    const auto texte = octets (encoderMessage (objetJson ({ { "type", "piste" }, { "piste", nom } })));

    EXPECT_NE (texte.find ("Guitare \xc3\xa9lectrique \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb8"), std::string::npos);
    EXPECT_EQ (texte.find ("\\u"), std::string::npos);
    EXPECT_EQ (depuis (texte)["piste"].toString(), nom);
}

TEST (Messages, LesCaracteresDeControleSontEchappesCommeLeVeutJson)
{
    // The literal is split after \x01 because a C++ hex escape would otherwise swallow the
    // following f.
    const auto nom = juce::String::fromUTF8 ("a\"b\\c\nd\te\x01" "f\x07g\x1fh\x7f");
    const auto texte = octets (encoderMessage (objetJson ({ { "piste", nom } })));

    EXPECT_EQ (texte, "{\"piste\": \"a\\\"b\\\\c\\nd\\te\\u0001f\\u0007g\\u001fh\x7f\"}");
    EXPECT_EQ (depuis (texte)["piste"].toString(), nom);
}

TEST (Messages, NombresAuPlusQuinzeDecimalesEtNonFinisEnNull)
{
    // -150.0 keeps its ".0", so a double stays distinguishable from the integer 3.
    EXPECT_EQ (octets (encoderMessage (objetJson ({ { "a", 0.25 }, { "b", 3 }, { "c", -150.0 } }))),
               "{\"a\": 0.25, \"b\": 3, \"c\": -150.0}");

    // For plain decimal output, at most 15 digits may follow the point; exponent forms skip that
    // count. Each value must read back within 1e-15 plus 1e-14 relative, so 1/3 written as
    // 0.333333333333333 passes, being about 3.3e-16 off.
    for (double x : { 0.000123456789012345678, 1.0 / 3.0, 0.1f * 1.0, 1.0e-7, 12345678.9 })
    {
        const auto texte = ecrireJson (juce::var (x));
        const auto point = texte.indexOfChar ('.');

        if (point >= 0 && ! texte.containsAnyOf ("eE"))
        {
            EXPECT_LE (texte.length() - point - 1, 15) << texte;
        }

        EXPECT_NEAR (texte.getDoubleValue(), x, 1.0e-15 + std::abs (x) * 1.0e-14) << texte;
    }

    // NaN and infinity have no JSON literal, so they are written as null.
    EXPECT_EQ (ecrireJson (juce::var (std::numeric_limits<double>::quiet_NaN())), "null");
    EXPECT_EQ (ecrireJson (juce::var (std::numeric_limits<double>::infinity())), "null");
}

TEST (Messages, DecodageDeCeQuiNEstPasUnMessage)
{
    // Each case gives the bytes, whether decoding gives void and what typeMessage returns. Arrays
    // and objects without a type still decode with an empty type, and a numeric type comes back as
    // text.
    struct Cas { const char* nom; std::string octets; bool vide; juce::String type; };
    const std::vector<Cas> cas = {
        { "bloc vide", "", true, "" },
        { "texte", "bonjour", true, "" },
        { "tableau", "[1, 2]", false, "" },
        { "objet sans type", "{\"piste\": \"x\"}", false, "" },
        { "objet", "{\"type\": \"regler\"}", false, "regler" },
        { "type non textuel", "{\"type\": 5}", false, "5" },
        { "utf-8 invalide", "{\"type\": \"\xff\xfe\"}", true, "" },
        { "octet nul", std::string ("{\"type\": \"regler\"}\0{", 20), true, "" },
        { "tronque", "{\"type\": \"reg", true, "" },
    };

    for (const auto& c : cas)
    {
        // Attaches the case name to any failure raised inside this iteration.
        SCOPED_TRACE (c.nom);
        const auto m = depuis (c.octets);
        EXPECT_EQ (m.isVoid(), c.vide);
        EXPECT_EQ (typeMessage (m), c.type);
    }
}

TEST (Messages, LesNombresTropLongsPourLeLecteurSontRefusesPlutotQueMalLus)
{
    // JUCE reads integer digits into an int64 and exponents into an int with no
    // overflow check: 18446744073709551617 came back as 1 and 1e4294967297 as 10,
    // and "[-a]" as -49.
    const auto infini = std::numeric_limits<double>::infinity();
    // The type of attendu picks the comparison below; vide cases need no value.
    struct Cas { const char* texte; bool vide; juce::var attendu; };
    // 9223372036854775807 is the largest int64 and is accepted, while one more is refused even
    // with a minus sign. Leading zeros do not count toward the length, fraction digits past double
    // precision are rounded, and huge exponents saturate to infinity or zero until they exceed the
    // int range.
    const std::vector<Cas> cas = {
        { "[9223372036854775807]", false, juce::var ((juce::int64) 9223372036854775807LL) },
        { "[-9223372036854775807]", false, juce::var ((juce::int64) -9223372036854775807LL) },
        { "[000000000000000000000000000042]", false, juce::var (42) },
        { "[9223372036854775808]", true, {} },
        { "[-9223372036854775808]", true, {} },
        { "[18446744073709551617]", true, {} },
        { "[123456789012345678901.5]", true, {} },
        { "[0.1234567890123456789012345678]", false, juce::var (0.1234567890123456789) },
        { "[1e999999999]", false, juce::var (infini) },
        { "[-1e-999999999]", false, juce::var (0.0) },
        { "[1E+0000000000000000000005]", false, juce::var (1.0e5) },
        { "[1e4294967297]", true, {} },
        { "{\"valeur\": 1e-2147483648}", true, {} },
        { "[\"18446744073709551617\", \"1e4294967297\"]", false, juce::var ("18446744073709551617") },
        // After a minus sign JUCE takes any character for the first digit.
        { "[-a]", true, {} },
        { "[-.322900372068547758071]", true, {} },
        { "[- 5]", true, {} },
        { "[-5, 1e-5]", false, juce::var (-5) },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.texte);
        const auto m = depuis (c.texte);
        EXPECT_EQ (m.isVoid(), c.vide) << ecrireJson (m);

        // A void result has no element to inspect; a mismatch on vide was already reported.
        if (c.vide || m.isVoid())
            continue;

        // Arrays are checked through their first element, and the single object case through its
        // "valeur" key.
        const auto v = m.isArray() ? m[0] : m["valeur"];

        // Doubles are compared within a few ULPs. Anything else must match in type too, so 42 must
        // come back as an int, not a double.
        if (c.attendu.isDouble())
        {
            ASSERT_TRUE (v.isDouble());
            EXPECT_DOUBLE_EQ ((double) v, (double) c.attendu);
        }
        else
        {
            EXPECT_TRUE (v.equalsWithSameType (c.attendu)) << v.toString();
        }
    }
}

TEST (Messages, UneImbricationProfondeNEpuisePasLaPile)
{
    // A megabyte of brackets would recurse a million times in JUCE's parser.
    EXPECT_TRUE (depuis (std::string (1 << 20, '[')).isVoid());
    EXPECT_TRUE (depuis ("{\"a\": " + std::string (100000, '[')).isVoid());

    // Exactly profondeurJsonMax nested brackets still decode to an array, so the limit is
    // inclusive.
    const auto admis = std::string (profondeurJsonMax, '[') + std::string (profondeurJsonMax, ']');
    EXPECT_TRUE (depuis (admis).isArray());

    // JUCE's parser also reads single-quoted strings: a double quote inside
    // one must not open a string that hides the brackets after it.
    EXPECT_TRUE (depuis ("['\"', " + std::string (1 << 19, '[')).isVoid());
    EXPECT_TRUE (depuis ("{\"a\": \"'\", \"b\": " + std::string (100000, '[')).isVoid());
    // The single-quoted value is read as a string, so its brackets do not count toward depth and
    // typeMessage returns them verbatim.
    EXPECT_EQ (typeMessage (depuis ("{\"type\": 'x[[', \"a\": [[]]}")), "x[[");

    // Overlong UTF-8 forms are decoded by JUCE to the ASCII they hide: C1 9B is
    // '[', C0 A2 is '"'. They must count as what they decode to.
    std::string longs = "[";

    // Builds a payload of about 400000 bytes.
    while (longs.size() < 400000)
        longs += "\xc1\x9b";

    EXPECT_TRUE (depuis (longs).isVoid());
    EXPECT_TRUE (depuis ("[\"\xc0\xa2, " + std::string (100000, '[')).isVoid());
    // Decoding must give an array of one element, so a short run of these forms is parsed as
    // structure rather than refused.
    EXPECT_EQ (depuis ("[\xc1\x9b\xc1\x9d]").size(), 1);

    // Brackets inside strings do not count.
    EXPECT_EQ (typeMessage (depuis ("{\"type\": \"" + std::string (1000, '[') + "\"}")), juce::String (std::string (1000, '[')));
}

TEST (Messages, LeNombreDeClesEstBorne)
{
    // JUCE's parser finds each new key by a linear search: a megabyte of keys
    // would hold the message thread for seconds. Keys of all objects count.
    auto cles = [] (int n, int parObjet)
    {
        std::string s = "[";

        for (int i = 0; i < n; ++i)
        {
            if (i % parObjet == 0)
                s += i == 0 ? "{" : "}, {";
            else
                s += ", ";

            s += "\"k" + std::to_string (i) + "\": 0";
        }

        return s + "}]";
    };

    // clesJsonMax keys in one object pass, and one key more is refused whether it sits in a single
    // object or is spread over objects of 8.
    const auto admis = depuis (cles (clesJsonMax, clesJsonMax));
    ASSERT_TRUE (admis.isArray());
    EXPECT_EQ (admis[0].getDynamicObject()->getProperties().size(), clesJsonMax);
    EXPECT_TRUE (depuis (cles (clesJsonMax + 1, clesJsonMax + 1)).isVoid());
    EXPECT_TRUE (depuis (cles (clesJsonMax + 1, 8)).isVoid());

    // Colons inside strings are text.
    EXPECT_EQ (depuis ("{\"piste\": \"" + std::string (10000, ':') + "\"}")["piste"].toString().length(), 10000);
}

TEST (Messages, DesOctetsAleatoiresNeFontJamaisTomberLeDecodeurNiLeMembre)
{
    // The libFuzzer target fuzz_messages exists only where clang has libFuzzer:
    // random and mutated payloads go through the decoder and a member here too.
    Membre membre ("Velmora", "plugin", "1.0.0");
    int reglages = 0, autres = 0;
    // The NaN checks cover text such as "nan" in the second template, which must never reach a
    // setter as NaN.
    membre.reglerBrut = [&] (const juce::String&, float v) { EXPECT_FALSE (std::isnan (v)); ++reglages; };
    membre.reglerNormalise = [&] (const juce::String&, float v) { EXPECT_FALSE (std::isnan (v)); ++reglages; };
    membre.surAutreMessage = [&] (const juce::var&) { ++autres; };

    const std::string modeles[] = {
        "{\"type\": \"regler\", \"parametre\": \"drive\", \"brut\": 42.5}",
        "{\"type\": \"regler\", \"parametre\": \"style\", \"valeur\": \"nan\"}",
        "{\"type\": \"bonjour\", \"parametres\": [{\"id\": \"a\", \"valeur\": 1e308}]}",
    };
    // sizeof (alphabet) - 1 below leaves out the terminating NUL.
    const char alphabet[] = "{}[]\":,. 0123456789eE+-truefalsnul\\u00\xc3\xa9\xff regler brut valeur";

    // The fixed seed makes every run feed the same 20000 payloads, so a failure can be reproduced.
    std::mt19937 alea (1234);
    int decodes = 0;

    for (int i = 0; i < 20000; ++i)
    {
        std::string s;

        // Even rounds apply 1 to 4 edits to a template: overwrite a byte, erase up to 8 bytes, or
        // insert an alphabet character. Odd rounds build up to 199 bytes, about a quarter of them
        // arbitrary and the rest from the alphabet.
        if (i % 2 == 0)
        {
            s = modeles[(std::size_t) i % 3];

            // The loop stops once erasures empty the string, so alea() % s.size() never divides by
            // zero.
            for (int k = 0, n = (int) (alea() % 4) + 1; k < n && ! s.empty(); ++k)
            {
                const auto pos = alea() % s.size();

                switch (alea() % 3)
                {
                    case 0: s[pos] = (char) alea(); break;
                    case 1: s.erase (pos, 1 + alea() % 8); break;
                    default: s.insert (pos, 1, alphabet[alea() % (sizeof (alphabet) - 1)]); break;
                }
            }
        }
        else
        {
            s.resize (alea() % 200);

            for (auto& c : s)
                c = (alea() % 4 == 0) ? (char) alea() : alphabet[alea() % (sizeof (alphabet) - 1)];
        }

        const auto m = depuis (s);
        decodes += m.isObject() ? 1 : 0;
        // Void and non-object results go to recevoir too, so the member must tolerate anything the
        // decoder returns.
        membre.recevoir (m);
    }

    // The mutations keep many payloads valid, so the handler paths really ran.
    EXPECT_GT (decodes, 1000);
    EXPECT_GT (reglages, 100);
    EXPECT_GT (autres, 100);
}

// With both setters installed, brut wins over valeur. A missing setter is never replaced by the
// other one, so those cases record no call.
TEST (Messages, ReglerChoisitSonReglageSansRetomberSurLAutre)
{
    // Which setter a "regler" reaches, with what, for each set of installed setters.
    struct Cas { const char* nom; const char* texte; bool brut, normalise; std::string attendu; };
    const std::vector<Cas> cas = {
        { "brut sans reglage brut", R"({"type": "regler", "parametre": "drive", "valeur": 0.5, "brut": 20})", false, true, "" },
        { "brut null sans reglage brut", R"({"type": "regler", "parametre": "drive", "brut": null})", false, true, "" },
        { "valeur sans reglage normalise", R"({"type": "regler", "parametre": "drive", "valeur": 0.5})", true, false, "" },
        { "les deux: brut", R"({"type": "regler", "parametre": "drive", "valeur": 0.5, "brut": 20})", true, true, "brut drive 20" },
        { "texte numerique et booleen", R"({"type": "regler", "parametre": "mix", "valeur": "0.25"})", true, true, "normalise mix 0.25" },
        { "vrai vaut 1", R"({"type": "regler", "parametre": "autoGain", "brut": true})", true, true, "brut autoGain 1" },
        { "sans parametre", R"({"type": "regler", "valeur": 0.75})", true, true, "normalise  0.75" },
        { "au-dela des float", R"({"type": "regler", "parametre": "drive", "brut": -1e300})", true, true, "brut drive -inf" },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        // A fresh Membre per case keeps setters installed by one case from answering in the next.
        Membre membre ("Velmora", "plugin", "1.0.0");
        std::string appels;
        // noter makes a setter that appends its kind, the parameter and the float as juce::String
        // prints it, e.g. "brut drive 20".
        auto noter = [&appels] (const char* quoi)
        {
            return [&appels, quoi] (const juce::String& p, float v)
            { appels += std::string (quoi) + " " + p.toStdString() + " " + juce::String (v).toStdString(); };
        };

        if (c.brut)
            membre.reglerBrut = noter ("brut");

        if (c.normalise)
            membre.reglerNormalise = noter ("normalise");

        membre.recevoir (depuis (c.texte));
        EXPECT_EQ (appels, c.attendu);
    }
}
