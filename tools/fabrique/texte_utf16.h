#pragma once

// UTF-16 as a VST3 module writes it (the SDK's char16 strings: names, units,
// value texts), turned into UTF-8 without any library, so that the factory
// reader and the SDK-only test host compare texts byte for byte. Stops at the
// first NUL or after `taille` units; a surrogate pair becomes one code point.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fabrique
{
inline std::string versUtf8 (const char16_t* t, size_t taille)
{
    std::string sortie;
    for (size_t i = 0; i < taille && t[i] != 0; ++i)
    {
        uint32_t c = (uint16_t) t[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < taille && (uint16_t) t[i + 1] >= 0xDC00 && (uint16_t) t[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + ((uint16_t) t[++i] - 0xDC00);
        if (c < 0x80)
            sortie += (char) c;
        else if (c < 0x800)
        {
            sortie += (char) (0xC0 | (c >> 6));
            sortie += (char) (0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            sortie += (char) (0xE0 | (c >> 12));
            sortie += (char) (0x80 | ((c >> 6) & 0x3F));
            sortie += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            sortie += (char) (0xF0 | (c >> 18));
            sortie += (char) (0x80 | ((c >> 12) & 0x3F));
            sortie += (char) (0x80 | ((c >> 6) & 0x3F));
            sortie += (char) (0x80 | (c & 0x3F));
        }
    }
    return sortie;
}
} // namespace fabrique
