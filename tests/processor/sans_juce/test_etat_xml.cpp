// The saved state's guard on its own, without JUCE: which byte sequences are
// strict UTF-8, and which state texts get past it. Built in the sanitizer pass
// too, where every block is a heap allocation of its exact size, so a guard
// that read one byte past a text would be caught there.
#include "etat_xml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
std::string repeter (const std::string& motif, int fois)
{
    std::string r;
    for (int i = 0; i < fois; ++i)
        r += motif;
    return r;
}

// "VC2!", the little-endian length, the text, and the zero byte that
// copyXmlToBinary writes after it unless avecZero is false.
std::vector<std::uint8_t> bloc (const std::string& texte, bool avecZero = true)
{
    std::vector<std::uint8_t> b = { 'V', 'C', '2', '!' };
    for (int k = 0; k < 4; ++k)
        b.push_back ((std::uint8_t) ((texte.size() >> (8 * k)) & 0xff));
    b.insert (b.end(), texte.begin(), texte.end());
    if (avecZero)
        b.push_back (0);
    b.shrink_to_fit();
    return b;
}

const std::string entete = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
const std::string racine = entete + "<VELMORA><PARAM id=\"drive\" value=\"3.0\"/>";
const std::string fin = "</VELMORA>";

// Nesting for the reader to recurse through that still fits in the longest
// text accepted: a few thousand levels exhaust a small stack.
const int niveaux = 3000;
} // namespace

TEST (EtatXml, Utf8Strict)
{
    struct Cas
    {
        const char* nom;
        std::string octets;
        bool valide;
    };
    const Cas cas[] = {
        { "empty", "", true },
        { "ASCII", "<a b=\"c\"/>", true },
        { "NUL inside", std::string ("a\0b", 3), true },
        { "U+0080", "\xC2\x80", true },
        { "U+00E9", "\xC3\xA9", true },
        { "U+07FF", "\xDF\xBF", true },
        { "U+0800", "\xE0\xA0\x80", true },
        { "U+D7FF", "\xED\x9F\xBF", true },
        { "U+E000", "\xEE\x80\x80", true },
        { "U+FFFF", "\xEF\xBF\xBF", true },
        { "U+10000", "\xF0\x90\x80\x80", true },
        { "U+10FFFF", "\xF4\x8F\xBF\xBF", true },

        { "overlong '<' in two bytes", "\xC0\xBC", false },
        { "overlong U+007F", "\xC1\xBF", false },
        { "overlong '<' in three bytes", "\xE0\x80\xBC", false },
        { "overlong U+07FF", "\xE0\x9F\xBF", false },
        { "overlong '<' in four bytes", "\xF0\x80\x80\xBC", false },
        { "overlong U+FFFF", "\xF0\x8F\xBF\xBF", false },
        { "first surrogate", "\xED\xA0\x80", false },
        { "last surrogate", "\xED\xBF\xBF", false },
        { "U+110000", "\xF4\x90\x80\x80", false },
        { "lead byte F5", "\xF5\x80\x80\x80", false },
        { "byte FF", "\xFF", false },
        { "stray continuation", "a\x80", false },
        { "stray continuation BF", "\xBF", false },
        { "two-byte lead at the end", "a\xC2", false },
        { "three-byte lead, one continuation, end", "\xE1\x80", false },
        { "four-byte lead at the end", "\xF1", false },
        { "four-byte lead, two continuations, end", "\xF1\x80\x80", false },
        { "lead byte before ASCII", "\xC2<", false },
        { "lead byte before NUL", std::string ("\xC2\0", 2), false },
        { "continuation missing in the middle", "\xF1\x80\x41\x80", false },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        // A heap copy of the exact size: the sanitizer build sees any read past it.
        const std::vector<std::uint8_t> octets (c.octets.begin(), c.octets.end());
        EXPECT_EQ (etat::utf8Strict (octets.data(), octets.size()), c.valide);
    }
}

TEST (EtatXml, TexteQueLeGardeLaissePasser)
{
    // What JUCE's reader would read differently from the byte count, or past
    // the text, is refused; the plug-in's own texts, and what JUCE's writer
    // puts in them, are taken.
    struct Cas
    {
        const char* nom;
        std::vector<std::uint8_t> bloc;
        bool lisible;
    };
    const Cas cas[] = {
        { "the plug-in's own text",
          bloc (entete + "<VELMORA><PARAM id=\"autoGain\" value=\"1.0\"/><PARAM id=\"caractere\" value=\"-7.0\"/>"
                "<PARAM id=\"coupeBas\" value=\"10.0\"/><PARAM id=\"drive\" value=\"25.0\"/><PARAM id=\"mix\" value=\"100.0\"/>"
                "<PARAM id=\"sortie\" value=\"0.0\"/><PARAM id=\"style\" value=\"0.0\"/><PARAM id=\"ton\" value=\"0.0\"/></VELMORA>"),
          true },
        { "valid UTF-8 beyond ASCII",
          bloc (racine + "<inconnu nom=\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8\">caf\xC3\xA9</inconnu>" + fin), true },
        { "the references JUCE's writer uses",
          bloc (racine + "<a b=\"&amp;&lt;&gt;&quot;&#233;&#9;&#127928;\">&apos;&#1114111;&#x10FFFF;&#xe9;</a>" + fin), true },
        { "'&' inside a comment and a CDATA section", bloc (racine + "<!-- & --><a><![CDATA[ &x ]]></a>" + fin), true },
        { "valid text after a NUL", bloc (racine + fin + std::string (1, '\0') + "<a>\xC3\xA9"), true },
        { "processing instructions before the root", bloc (entete + "<?autre x?> <?y?>" + racine.substr (entete.size()) + fin), true },
        { "tags as XML allows them", bloc (racine + "<a-b.c:d_1 e = 'f'\t\ng=\"&amp;\" ></a-b.c:d_1 ><h i=\"<>\"/>" + fin), true },
        { "a text as long as accepted", bloc (racine + std::string (etat::tailleTexteMax - racine.size() - fin.size(), ' ') + fin), true },
        { "a short text, then a megabyte its length leaves out",
          [] {
              auto b = bloc (racine + fin);
              b.insert (b.end(), 1 << 20, 'x');
              return b;
          }(),
          true },
        { "one byte longer than accepted",
          bloc (racine + std::string (etat::tailleTexteMax + 1 - racine.size() - fin.size(), ' ') + fin), false },

        { "overlong '<', 3000 levels", bloc (racine + repeter ("\xC0\xBC" "a>", niveaux)), false },
        { "overlong '<', 20 levels",
          bloc (racine + repeter ("\xC0\xBC" "a>", 19) + repeter ("\xC0\xBC" "/a>", 19) + fin), false },
        { "lead byte hiding a comment's start from the reader",
          bloc (racine + "\xC2<!--" + repeter ("<a>", niveaux) + "-->" + fin), false },
        { "lone lead byte before the NUL", bloc (racine + "\xF1"), false },
        { "lone lead byte, last byte of the block", bloc (racine + "\xF1", false), false },
        { "lead byte before an embedded NUL", bloc (racine + "\xE1\x80" + std::string (1, '\0') + fin), false },
        { "overlong '<' after a NUL", bloc (racine + fin + std::string (1, '\0') + "\xC0\xBC" "a>"), false },
        { "surrogate", bloc (racine + "<a b=\"\xED\xA0\x80\"/>" + fin), false },
        { "above U+10FFFF", bloc (racine + "<a b=\"\xF4\x90\x80\x80\"/>" + fin), false },

        { "entity name running over a comment's start",
          bloc (racine + "&x<!--;" + repeter ("<a>", niveaux) + "-->" + fin), false },
        { "decimal reference running over a quote",
          bloc (entete + "<VELMORA b=\"&#1\"xxxxxxxxxxy\">" + repeter ("<a>", niveaux) + "\">" + fin), false },
        { "hexadecimal reference cut by the end", bloc (racine + "&#x"), false },
        { "hexadecimal reference cut by the end, last byte of the block", bloc (racine + "&#x", false), false },
        { "lone '&'", bloc (racine + "<a b=\"&\"/>" + fin), false },
        { "named reference not XML's", bloc (racine + "&nbsp;" + fin), false },
        { "named reference in capitals", bloc (racine + "&AMP;" + fin), false },
        { "reference without ';'", bloc (racine + "&#233 " + fin), false },
        { "reference to NUL", bloc (racine + "&#0;" + fin), false },
        { "reference to a surrogate", bloc (racine + "&#xD800;" + fin), false },
        { "reference above U+10FFFF", bloc (racine + "&#x110000;" + fin), false },
        { "reference with eight decimal digits", bloc (racine + "&#00000065;" + fin), false },
        { "reference with capital X", bloc (racine + "&#X41;" + fin), false },

        // The reader stops reading a tag where it is malformed and reads the
        // rest as content: these levels are the reader's, not the guard's.
        { "stray quote in a tag", bloc (racine + "<a \"" + repeter ("<b>", niveaux) + "\">" + fin), false },
        { "closing tag with a quote", bloc (racine + "<a></a b=\">" + repeter ("<b>", niveaux) + "\">" + fin), false },
        { "value without quotes", bloc (racine + "<a b=x \"" + repeter ("<b>", niveaux) + "\">" + fin), false },
        { "'/' not before '>'", bloc (racine + "<a / \"" + repeter ("<b>", niveaux) + "\">" + fin), false },
        { "name without a value", bloc (racine + "<a b c=\"d\"/>" + fin), false },
        { "space before the tag's name", bloc (racine + "< a/>" + fin), false },
        { "closing tag without a name", bloc (racine + "<a></>" + fin), false },
        { "name beyond ASCII", bloc (racine + "<caf\xC3\xA9/>" + fin), false },
        { "space beyond ASCII in a tag", bloc (racine + "<a\xE3\x80\x80" "b=\"c\"/>" + fin), false },

        // The reader goes round for ever on one followed by text.
        { "processing instruction inside the root, then text", bloc (racine + "<?x?>a" + fin), false },
        { "processing instruction inside a child", bloc (racine + "<a><?x?></a>" + fin), false },
        { "processing instruction behind a stray quote", bloc (racine + "<d\"<?\"?>R" + fin), false },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        EXPECT_EQ (etat::lisibleSansRisque (c.bloc.data(), (int) c.bloc.size()), c.lisible);
    }
}
