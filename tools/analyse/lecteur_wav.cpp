/*
 * Turns a WAV file's bytes into one float vector per channel, either from memory or from a file
 * read whole. decoderWav walks the chunk list from byte 12 to find the format chunk and the first
 * data chunk. It then checks the format fields and converts each interleaved frame to floats in
 * [-1, 1), leaving float samples as stored. Both functions return an empty string on success, else
 * a French reason, and son holds samples only when decoding succeeds.
 */
#include "lecteur_wav.h"

#include <cstring>
#include <fstream>
#include <limits>

namespace dovrane::outils
{
namespace
{
// Little-endian: bytes 10 27 00 00 give 0x2710 = 10000; the caller must make sure four bytes
// exist.
std::uint32_t lire32 (const std::uint8_t* p)
{
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
           | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}

std::uint16_t lire16 (const std::uint8_t* p)
{
    // The bytes are promoted to int before the shift, so p[1] << 8 cannot overflow before the
    // narrowing.
    return static_cast<std::uint16_t> (p[0] | (p[1] << 8));
}

// Files larger than this are not something to analyse in one go (and the
// analysis counts samples in 32 bits).
constexpr std::uint64_t tailleMaximale = std::uint64_t { 1 } << 31;
} // namespace

std::string decoderWav (const std::vector<std::uint8_t>& octets, SonWav& son)
{
    // Reset first, so nothing from an earlier call survives an error return.
    son = SonWav {};
    const std::uint8_t* debut = octets.data();
    const size_t taille = octets.size();
    // The RIFF size field at bytes 4..7 is never used; the chunk walk relies on the real byte
    // count instead.
    if (taille < 12 || std::memcmp (debut, "RIFF", 4) != 0 || std::memcmp (debut + 8, "WAVE", 4) != 0)
        return "ce n'est pas un fichier WAV (RIFF/WAVE)";

    bool formatVu = false;
    std::uint16_t format = 0, canaux = 0, alignement = 0, bits = 0;
    std::uint32_t frequence = 0;
    const std::uint8_t* donnees = nullptr;
    size_t tailleDonnees = 0;

    size_t pos = 12;
    // Each chunk header is an id plus a 32-bit body size; the walk stops once fewer than 8 bytes
    // remain.
    while (pos + 8 <= taille)
    {
        const std::uint8_t* id = debut + pos;
        const std::uint64_t annonce = lire32 (debut + pos + 4);
        const size_t corps = pos + 8;
        const size_t disponible = taille - corps;
        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            // All 16 bytes read below must lie inside the file; a second "fmt " chunk overwrites
            // the first.
            if (annonce < 16 || annonce > disponible)
                return "bloc de format tronqué";
            const std::uint8_t* f = debut + corps;
            format = lire16 (f);
            canaux = lire16 (f + 2);
            frequence = lire32 (f + 4);
            alignement = lire16 (f + 12);
            bits = lire16 (f + 14);
            if (format == 0xFFFE)
            {
                // The sub-format read at offset 24 needs the 40-byte extensible body.
                if (annonce < 40)
                    return "bloc de format étendu tronqué";
                format = lire16 (f + 24); // the sub-format GUID starts with the plain format code
            }
            formatVu = true;
        }
        else if (std::memcmp (id, "data", 4) == 0)
        {
            donnees = debut + corps;
            // A cut recording that declares 1,000,000 bytes with 600,000 present reads 600,000.
            tailleDonnees = annonce < disponible ? static_cast<size_t> (annonce) : disponible;
            break; // what follows the samples is of no use here
        }
        // A non-data chunk running past the end ends the walk, which then reports the missing
        // chunk.
        if (annonce > disponible)
            break;
        // A 3-byte chunk at pos 12 puts the next header at 12 + 8 + 3 + 1 = 24.
        pos = corps + static_cast<size_t> (annonce) + (annonce & 1u); // chunks are padded to even sizes
    }

    if (! formatVu)
        return "pas de bloc de format";
    if (donnees == nullptr)
        return "pas de bloc de données";
    if (canaux != 1 && canaux != 2)
        return "seuls les fichiers mono ou stéréo sont lus";
    if (frequence == 0)
        return "fréquence d'échantillonnage nulle";
    const bool pcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
    const bool flottant = format == 3 && bits == 32;
    if (! pcm && ! flottant)
        return "format d'échantillons non lu (PCM 16, 24 ou 32 bits, ou flottant 32 bits)";
    const size_t octetsParEchantillon = bits / 8u;
    // Stereo 24-bit needs 6. This check also keeps alignement non-zero for the division below.
    if (alignement != canaux * octetsParEchantillon)
        return "alignement des trames incohérent";

    // A trailing partial frame is dropped: 13 bytes at alignment 6 give 2 frames.
    const size_t trames = tailleDonnees / alignement;
    if (trames > static_cast<size_t> (std::numeric_limits<int>::max()))
        return "fichier trop long";

    son.frequence = frequence;
    son.bits = bits;
    son.flottant = flottant;
    son.canaux.assign (canaux, std::vector<float> (trames));
    for (size_t t = 0; t < trames; ++t)
        for (size_t c = 0; c < canaux; ++c)
        {
            const std::uint8_t* p = donnees + t * alignement + c * octetsParEchantillon;
            float v;
            if (flottant)
            {
                // Copied bit for bit, so float samples outside [-1, 1] pass unchanged.
                const std::uint32_t brut = lire32 (p);
                std::memcpy (&v, &brut, sizeof v);
            }
            else if (bits == 16)
                v = static_cast<float> (static_cast<std::int16_t> (lire16 (p)) / 32768.0);
            else if (bits == 24)
            {
                // Three bytes, then sign extension: 0xFFFFFF becomes -1, and 0x800000 becomes
                // -8388608, which is -1.0.
                std::int32_t x = static_cast<std::int32_t> (p[0] | (p[1] << 8) | (p[2] << 16));
                if (x & 0x800000)
                    x -= 0x1000000;
                v = static_cast<float> (x / 8388608.0);
            }
            else
                v = static_cast<float> (static_cast<std::int32_t> (lire32 (p)) / 2147483648.0);
            son.canaux[c][t] = v;
        }
    return {};
}

std::string lireWav (const std::string& chemin, SonWav& son)
{
    // Opened at the end so tellg gives the length.
    std::ifstream fichier (chemin, std::ios::binary | std::ios::ate);
    if (! fichier)
        return "impossible d'ouvrir le fichier";
    const std::streamoff longueur = fichier.tellg();
    if (longueur < 0)
        return "impossible de lire le fichier";
    if (static_cast<std::uint64_t> (longueur) > tailleMaximale)
        return "fichier trop gros";
    std::vector<std::uint8_t> octets (static_cast<size_t> (longueur));
    fichier.seekg (0);
    // An empty file skips the read, and the decoder then rejects it as not WAV.
    if (longueur > 0 && ! fichier.read (reinterpret_cast<char*> (octets.data()), longueur))
        return "impossible de lire le fichier";
    return decoderWav (octets, son);
}
} // namespace dovrane::outils
