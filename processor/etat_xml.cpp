#include "etat_xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace etat
{
namespace
{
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
        if (texte[i] != '<')
        {
            ++i;
            continue;
        }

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

        // To the end of the tag, over quoted values.
        char guillemet = 0;
        std::size_t j = i + 1;

        for (; j < n; ++j)
        {
            const char c = texte[j];

            if (guillemet != 0)
            {
                if (c == guillemet)
                    guillemet = 0;
            }
            else if (c == '"' || c == '\'')
            {
                guillemet = c;
            }
            else if (c == '<')
            {
                return false;
            }
            else if (c == '>')
            {
                break;
            }
        }

        if (j == n)
            return false;

        if (fermante || texte[j - 1] == '/')
            profondeur = std::max (0, profondeur - 1);

        i = j + 1;
    }

    return true;
}
} // namespace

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

    const auto n = (std::size_t) std::min (taille - 8, (int) longueur);
    return profondeurAuPlus (reinterpret_cast<const char*> (octets + 8), n, profondeurMax);
}
} // namespace etat
