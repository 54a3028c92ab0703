#include "json.h"

#include <cmath>
#include <string>

namespace dovrane::reseau
{

namespace
{
void ecrireTexte (std::string& sortie, const juce::String& texte)
{
    static const char chiffres[] = "0123456789abcdef";
    sortie += '"';

    // JUCE's strings hold valid UTF-8: bytes at or above 0x80 are copied as they are.
    for (auto* p = texte.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;

        switch (c)
        {
            case '"':  sortie += "\\\""; break;
            case '\\': sortie += "\\\\"; break;
            case '\b': sortie += "\\b"; break;
            case '\f': sortie += "\\f"; break;
            case '\n': sortie += "\\n"; break;
            case '\r': sortie += "\\r"; break;
            case '\t': sortie += "\\t"; break;
            default:
                if (c < 0x20)
                {
                    sortie += "\\u00";
                    sortie += chiffres[c >> 4];
                    sortie += chiffres[c & 15];
                }
                else
                {
                    sortie += (char) c;
                }
                break;
        }
    }

    sortie += '"';
}

juce::String texteNombre (double x)
{
    auto texte = juce::var (x).toString();

    // JUCE prints up to 20 decimals for small magnitudes; keep at most 15.
    const auto point = texte.indexOfChar ('.');

    if (point >= 0 && ! texte.containsAnyOf ("eE") && texte.length() - point - 1 > 15)
    {
        texte = juce::String (x, 15);

        while (texte.endsWithChar ('0'))
            texte = texte.dropLastCharacters (1);

        if (texte.endsWithChar ('.'))
            texte += "0";
    }

    return texte;
}

void ecrire (std::string& sortie, const juce::var& v)
{
    if (v.isString())
    {
        ecrireTexte (sortie, v.toString());
    }
    else if (v.isBool())
    {
        sortie += (bool) v ? "true" : "false";
    }
    else if (v.isInt() || v.isInt64())
    {
        sortie += v.toString().toStdString();
    }
    else if (v.isDouble())
    {
        const auto x = (double) v;
        sortie += std::isfinite (x) ? texteNombre (x).toStdString() : std::string ("null");
    }
    else if (const auto* tableau = v.getArray())
    {
        sortie += '[';

        for (int i = 0; i < tableau->size(); ++i)
        {
            if (i > 0)
                sortie += ", ";

            ecrire (sortie, tableau->getReference (i));
        }

        sortie += ']';
    }
    else if (auto* objet = v.getDynamicObject())
    {
        const auto& proprietes = objet->getProperties();
        sortie += '{';

        for (int i = 0; i < proprietes.size(); ++i)
        {
            if (i > 0)
                sortie += ", ";

            ecrireTexte (sortie, proprietes.getName (i).toString());
            sortie += ": ";
            ecrire (sortie, proprietes.getValueAt (i));
        }

        sortie += '}';
    }
    else
    {
        // void, undefined, methods and binary data have no JSON form.
        sortie += "null";
    }
}

bool estChiffre (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }
bool estE (juce::juce_wchar c) noexcept { return c == 'e' || c == 'E'; }

// JUCE accumulates a number's integer digits in an int64 and its exponent in
// an int, with no overflow check: 18446744073709551617 reads as 1 and
// 1e4294967297 as 10. Numbers that large are refused rather than misread.
// Leading zeros do not count: they add nothing to the accumulator.
bool chiffresAdmis (const std::string& significatifs, bool exposant)
{
    if (exposant)
        return significatifs.size() <= 9;

    return significatifs.size() < 19 || (significatifs.size() == 19 && significatifs <= "9223372036854775807");
}

// Walks the characters as juce::JSON's parser decodes them: JUCE accepts
// overlong UTF-8 forms and reads them as the ASCII they hide (C1 9B is '['),
// so the raw bytes are not what the parser sees.
bool structureAdmise (const juce::String& texte)
{
    int profondeur = 0;
    int cles = 0;

    // JUCE's parser also takes single-quoted strings: a quote of the other
    // kind inside one is text, or it would hide the brackets after it.
    juce::juce_wchar guillemet = 0;

    // The two characters before the current one, to tell an exponent's digits
    // (after e, e+ or e-) and a fraction's (after the point) from an integer's.
    juce::juce_wchar precedent = 0, avantPrecedent = 0;

    for (auto p = texte.getCharPointer();; avantPrecedent = precedent, precedent = *(p - 1))
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
            break;

        if (guillemet != 0)
        {
            if (c == '\\')
            {
                if (p.getAndAdvance() == 0)
                    break;
            }
            else if (c == guillemet)
            {
                guillemet = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            guillemet = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++profondeur > profondeurJsonMax)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --profondeur;
        }
        else if (c == ':')
        {
            // Outside strings a colon follows an object's key and nothing else.
            if (++cles > clesJsonMax)
                return false;
        }
        else if (c == '-' && ! estE (precedent))
        {
            // JUCE takes whatever follows a minus sign as the first digit
            // ("[-a]" reads as -49, "[-.3]" starts from -2): JSON wants a digit there.
            if (! estChiffre (*p))
                return false;
        }
        else if (estChiffre (c))
        {
            const auto exposant = estE (precedent) || ((precedent == '+' || precedent == '-') && estE (avantPrecedent));

            // Twenty significant digits are enough to know the run is too long.
            std::string significatifs;

            for (auto d = c;; d = p.getAndAdvance())
            {
                if ((d != '0' || ! significatifs.empty()) && significatifs.size() < 20)
                    significatifs += (char) d;

                if (! estChiffre (*p))
                    break;
            }

            // A fraction's digits beyond the seventeenth are dropped, not accumulated.
            if (precedent != '.' && ! chiffresAdmis (significatifs, exposant))
                return false;
        }
    }

    return true;
}
} // namespace

juce::String ecrireJson (const juce::var& valeur)
{
    std::string sortie;
    ecrire (sortie, valeur);
    return juce::String::fromUTF8 (sortie.data(), (int) sortie.size());
}

juce::var lireJson (const void* octets, std::size_t taille)
{
    if (taille == 0 || octets == nullptr || taille > (std::size_t) std::numeric_limits<int>::max())
        return {};

    const auto* texte = static_cast<const char*> (octets);

    // A zero byte would cut the text short and let a prefix parse as a message.
    for (std::size_t i = 0; i < taille; ++i)
        if (texte[i] == 0)
            return {};

    if (! juce::CharPointer_UTF8::isValidString (texte, (int) taille))
        return {};

    const auto texteJuce = juce::String::fromUTF8 (texte, (int) taille);

    // juce::JSON recurses once per level (a megabyte of '[' would exhaust the
    // stack) and finds each new key by a linear search of the object's keys
    // (a megabyte of keys takes seconds of the message thread).
    if (! structureAdmise (texteJuce))
        return {};

    return juce::JSON::parse (texteJuce);
}

} // namespace dovrane::reseau
