/*
 * Builds a complete little-endian WAV file in memory from a recording, in one of six sample
 * encodings. The samples are interleaved and encoded first. The fmt chunk is then built from the
 * chosen encoding. Both are wrapped in a RIFF header, with an odd-sized LIST chunk placed before
 * the data chunk. The data chunk's size field can be set to any value without changing the bytes
 * that follow it.
 */
#pragma once

// Writes WAV files for the tests of the WAV reader and of the analysis tool.

#include "signaux.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace dovrane::autoreglage::essais
{
inline void ecrire16 (std::string& o, unsigned v) { o += static_cast<char> (v & 0xFF); o += static_cast<char> ((v >> 8) & 0xFF); }
inline void ecrire32 (std::string& o, std::uint32_t v) { ecrire16 (o, v & 0xFFFF); ecrire16 (o, v >> 16); }

enum class Codage { pcm16, pcm24, pcm32, flottant32, flottant32Etendu, pcm8 };

// A WAV file of the recording; tailleAnnoncee overrides the data chunk's size field.
inline std::string fichierWav (const Enregistrement& e, unsigned taux, Codage codage, std::int64_t tailleAnnoncee = -1)
{
    const unsigned bits = codage == Codage::pcm16 ? 16 : codage == Codage::pcm24 ? 24 : codage == Codage::pcm8 ? 8 : 32;
    const unsigned canaux = static_cast<unsigned> (e.canaux.size());
    // Bytes per frame: for stereo 24-bit, 2 * 24 / 8 = 6.
    const unsigned alignement = canaux * bits / 8;
    std::string donnees;
    // Frames are interleaved: sample i of every channel in order, then sample i + 1.
    for (size_t i = 0; i < e.longueur(); ++i)
        for (unsigned c = 0; c < canaux; ++c)
        {
            const double x = e.canaux[c][i];
            switch (codage)
            {
                // Unsigned with an offset of 128, and truncated rather than rounded: 1.0 gives
                // 255, -1.0 gives 1.
                case Codage::pcm8: donnees += static_cast<char> (128 + static_cast<int> (x * 127.0)); break;
                // The negative value sign-extends through the unsigned cast; ecrire16 keeps only
                // its low 16 bits, which are the two's-complement sample.
                case Codage::pcm16: ecrire16 (donnees, static_cast<unsigned> (static_cast<std::int16_t> (std::lround (x * 32767.0)))); break;
                case Codage::pcm24:
                {
                    // Only the low three bytes of the two's-complement value are written below.
                    const auto v = static_cast<std::uint32_t> (static_cast<std::int32_t> (std::lround (x * 8388607.0)));
                    donnees += static_cast<char> (v & 0xFF);
                    donnees += static_cast<char> ((v >> 8) & 0xFF);
                    donnees += static_cast<char> ((v >> 16) & 0xFF);
                    break;
                }
                case Codage::pcm32: ecrire32 (donnees, static_cast<std::uint32_t> (static_cast<std::int32_t> (std::llround (x * 2147483647.0)))); break;
                case Codage::flottant32:
                case Codage::flottant32Etendu:
                {
                    const float f = static_cast<float> (x);
                    std::uint32_t u;
                    // Copies the float's bit pattern; ecrire32 then writes it little-endian.
                    std::memcpy (&u, &f, 4);
                    ecrire32 (donnees, u);
                    break;
                }
            }
        }
    const bool etendu = codage == Codage::flottant32Etendu;
    std::string fmt;
    // The WAV format tag: extensible, IEEE float (3) or integer PCM (1).
    ecrire16 (fmt, etendu ? 0xFFFE : (codage == Codage::flottant32 ? 3 : 1));
    ecrire16 (fmt, canaux);
    ecrire32 (fmt, taux);
    // Byte rate is the sample rate times the frame size, e.g. 48000 * 6 = 288000.
    ecrire32 (fmt, taux * alignement);
    ecrire16 (fmt, alignement);
    ecrire16 (fmt, bits);
    if (etendu)
    {
        // Extension size: 2 valid-bits bytes, 4 channel-mask bytes and the 16-byte sub-format,
        // which is written as 2 + 14 bytes.
        ecrire16 (fmt, 22);
        ecrire16 (fmt, bits);
        ecrire32 (fmt, canaux == 2 ? 3 : 4);
        ecrire16 (fmt, 3); // IEEE float sub-format
        fmt += std::string ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string o = "RIFF";
    // Counts "WAVE", the fmt header and body, the LIST header, its 6 written bytes (5 plus one
    // pad), and the data header and body; for PCM 16 this is 50 + data bytes.
    ecrire32 (o, static_cast<std::uint32_t> (4 + 8 + fmt.size() + 8 + 6 + 8 + donnees.size()));
    o += "WAVE";
    o += "fmt ";
    ecrire32 (o, static_cast<std::uint32_t> (fmt.size()));
    o += fmt;
    o += "LIST"; // an odd-sized chunk to skip, padded to even
    ecrire32 (o, 5);
    o += std::string ("INFO\x01\x00", 6);
    o += "data";
    // Only this field changes; the RIFF size and the appended samples still use the real length.
    ecrire32 (o, static_cast<std::uint32_t> (tailleAnnoncee >= 0 ? tailleAnnoncee : static_cast<std::int64_t> (donnees.size())));
    return o + donnees;
}

} // namespace dovrane::autoreglage::essais
