#include "etat_xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace etat
{
namespace
{
// The length of the reference that starts at texte[i] (a '&'), or 0 when it
// is not one that JUCE's reader reads exactly as written. Its reader takes any
// name up to the next ';' wherever that is, up to twelve characters of any
// kind after "&#", and one character more after a malformed reference: so a
// stray '&' could hide markup from the count below, or skip a NUL and read on
// past the text.
std::size_t longueurReference (const char* texte, std::size_t n, std::size_t i)
{
    const auto commence = [texte, n] (std::size_t k, const char* motif)
    {
        const auto l = std::strlen (motif);
        return k + l <= n && std::memcmp (texte + k, motif, l) == 0;
    };

    for (const char* nom : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (commence (i, nom))
            return std::strlen (nom);

    const bool hexadecimal = commence (i, "&#x");

    if (! hexadecimal && ! commence (i, "&#"))
        return 0;

    // At most 7 decimal or 6 hexadecimal digits are needed for U+10FFFF;
    // leading zeros beyond that are refused with the rest.
    const std::size_t debut = i + (hexadecimal ? 3 : 2);
    const std::size_t chiffresMax = hexadecimal ? 6 : 7;
    std::uint32_t point = 0;
    std::size_t k = debut;

    for (; k < n && k - debut < chiffresMax; ++k)
    {
        const char c = texte[k];
        int valeur = -1;

        if (c >= '0' && c <= '9')
            valeur = c - '0';
        else if (hexadecimal && c >= 'a' && c <= 'f')
            valeur = c - 'a' + 10;
        else if (hexadecimal && c >= 'A' && c <= 'F')
            valeur = c - 'A' + 10;

        if (valeur < 0)
            break;

        point = point * (hexadecimal ? 16u : 10u) + (std::uint32_t) valeur;
    }

    if (k == debut || k >= n || texte[k] != ';')
        return 0;

    if (point == 0 || point > 0x10FFFFu || (point >= 0xD800u && point <= 0xDFFFu))
        return 0;

    return k + 1 - i;
}

bool caractereDeNom (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == ':' || c == '.';
}

bool blanc (char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The reader ends an element where its start tag stops being what it
// expects (a name, then names each with '=' and a quoted value) and reads the
// rest of the tag as the element's parent's content: a quote where no value
// is due would hide markup from a count that skips quoted values. So the tag
// that starts at texte[i] must be written in full as XML writes one, names
// in ASCII (whether the reader takes a character beyond ASCII for a letter or
// a space depends on the host's locale). Returns the index of its '>', or n
// when it is not such a tag.
std::size_t finBaliseOuvrante (const char* texte, std::size_t n, std::size_t i)
{
    std::size_t j = i + 1;
    const auto nom = [texte, n, &j]
    {
        const auto debut = j;
        while (j < n && caractereDeNom (texte[j]))
            ++j;
        return j > debut;
    };
    const auto blancs = [texte, n, &j]
    {
        while (j < n && blanc (texte[j]))
            ++j;
    };

    if (! nom())
        return n;

    for (;;)
    {
        blancs();

        if (j < n && texte[j] == '>')
            return j;

        if (j + 1 < n && texte[j] == '/' && texte[j + 1] == '>')
            return j + 1;

        if (! nom())
            return n;

        blancs();

        if (j >= n || texte[j] != '=')
            return n;

        ++j;
        blancs();

        if (j >= n || (texte[j] != '"' && texte[j] != '\''))
            return n;

        const char guillemet = texte[j++];

        while (j < n && texte[j] != guillemet)
        {
            if (texte[j] != '&')
            {
                ++j;
                continue;
            }

            const auto l = longueurReference (texte, n, j);

            if (l == 0)
                return n;

            j += l;
        }

        if (j >= n)
            return n;

        ++j;
    }
}

// The reader ends a closing tag at its first '>', quotes or not: it must be
// "</", a name and spaces. Returns the index of its '>', or n.
std::size_t finBaliseFermante (const char* texte, std::size_t n, std::size_t i)
{
    std::size_t j = i + 2;

    while (j < n && caractereDeNom (texte[j]))
        ++j;

    if (j == i + 2)
        return n;

    while (j < n && blanc (texte[j]))
        ++j;

    return j < n && texte[j] == '>' ? j : n;
}

// Counts levels the way the reader descends: every '<' that opens a tag goes
// one down, a closing tag or "/>" one up. Every '<' outside a comment, a CDATA
// section and a quoted attribute value is seen, so the count is never below
// the reader's own depth.
bool profondeurAuPlus (const char* texte, std::size_t n, int limite)
{
    const auto commence = [texte, n] (std::size_t i, const char* motif)
    {
        const auto l = std::strlen (motif);
        return i + l <= n && std::memcmp (texte + i, motif, l) == 0;
    };
    const auto chercher = [texte, n] (std::size_t depuis, const char* motif) -> std::size_t
    {
        const auto fin = texte + n;
        const auto trouve = std::search (texte + std::min (depuis, n), fin, motif, motif + std::strlen (motif));
        return trouve == fin ? n : (std::size_t) (trouve - texte);
    };

    int profondeur = 0;
    std::size_t i = 0;

    while (i < n)
    {
        if (texte[i] == '&')
        {
            const auto l = longueurReference (texte, n, i);

            if (l == 0)
                return false;

            i += l;
            continue;
        }

        if (texte[i] != '<')
        {
            ++i;
            continue;
        }

        // Inside an element, the reader skips a processing instruction, finds
        // text after it, steps back in front of it to read that text, stops
        // at its '<' and skips it again, for ever. Our states hold none there.
        if (profondeur > 0 && commence (i, "<?"))
            return false;

        struct Passage { const char* ouverture; const char* fermeture; };
        const Passage passages[] = { { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" } };
        const char* fermeture = nullptr;
        std::size_t debut = i;

        for (const auto& p : passages)
            if (fermeture == nullptr && commence (i, p.ouverture))
            {
                fermeture = p.fermeture;
                debut = i + std::strlen (p.ouverture);
            }

        if (fermeture != nullptr)
        {
            const auto fin = chercher (debut, fermeture);

            if (fin == n)
                return false;

            i = fin + std::strlen (fermeture);
            continue;
        }

        if (commence (i, "<!"))
            return false;   // a document type declaration, or worse

        const bool fermante = commence (i, "</");

        if (! fermante && ++profondeur > limite)
            return false;

        const auto j = fermante ? finBaliseFermante (texte, n, i) : finBaliseOuvrante (texte, n, i);

        if (j == n)
            return false;

        if (fermante || texte[j - 1] == '/')
            profondeur = std::max (0, profondeur - 1);

        i = j + 1;
    }

    return true;
}
} // namespace

bool utf8Strict (const void* octets, std::size_t nombre)
{
    const auto* t = static_cast<const std::uint8_t*> (octets);
    std::size_t i = 0;

    while (i < nombre)
    {
        const auto c = t[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        // The continuation bytes that follow this lead byte, and the range of
        // the first of them: narrower after E0, ED, F0 and F4, which is what
        // shuts out overlong forms, surrogates and code points above U+10FFFF.
        std::size_t suite = 0;
        std::uint8_t bas = 0x80, haut = 0xBF;

        if (c >= 0xC2 && c <= 0xDF)
            suite = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            suite = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            suite = 3;
        else
            return false;   // a continuation byte, C0, C1 or F5 to FF

        if (c == 0xE0) bas = 0xA0;
        if (c == 0xED) haut = 0x9F;
        if (c == 0xF0) bas = 0x90;
        if (c == 0xF4) haut = 0x8F;

        if (nombre - i <= suite || t[i + 1] < bas || t[i + 1] > haut)
            return false;

        for (std::size_t k = 2; k <= suite; ++k)
            if ((t[i + k] & 0xC0) != 0x80)
                return false;

        i += suite + 1;
    }

    return true;
}

bool lisibleSansRisque (const void* donnees, int taille)
{
    // The framing of juce::AudioProcessor::copyXmlToBinary: magic, length, text.
    if (donnees == nullptr || taille <= 8)
        return true;

    const auto* octets = static_cast<const std::uint8_t*> (donnees);
    const auto mot = [octets] (int k)
    {
        return (std::uint32_t) octets[k] | ((std::uint32_t) octets[k + 1] << 8)
             | ((std::uint32_t) octets[k + 2] << 16) | ((std::uint32_t) octets[k + 3] << 24);
    };

    if (mot (0) != 0x21324356u)
        return true;

    const auto longueur = (std::int32_t) mot (4);

    if (longueur <= 0)
        return true;

    // Every one of these bytes, not only those before a first zero byte:
    // JUCE's string keeps them all, and its reader is not sure to stop there.
    const auto n = (std::size_t) std::min (taille - 8, (int) longueur);
    if (n > tailleTexteMax)
        return false;

    return utf8Strict (octets + 8, n)
        && profondeurAuPlus (reinterpret_cast<const char*> (octets + 8), n, profondeurMax);
}
} // namespace etat
