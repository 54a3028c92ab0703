/*
 * Builds frames and decodes a byte stream into payloads. encoderTrame writes the magic, the length
 * and the payload into one buffer. DecodeurTrames::ajouter alternates between two states. It fills
 * the 8-byte header across as many calls as needed and checks its magic and length. It then
 * gathers exactly the announced payload bytes, hands them to the callback and goes back to the
 * header state.
 */
#include "trame.h"

#include <algorithm>
#include <cstring>

namespace dovrane::reseau
{

namespace
{
// Least significant byte first, whatever the host: 0x444F5652 goes out as 52 56 4F 44.
void ecrireMot (std::uint8_t* dest, std::uint32_t mot)
{
    dest[0] = (std::uint8_t) (mot & 0xFFu);
    dest[1] = (std::uint8_t) ((mot >> 8) & 0xFFu);
    dest[2] = (std::uint8_t) ((mot >> 16) & 0xFFu);
    dest[3] = (std::uint8_t) ((mot >> 24) & 0xFFu);
}

std::uint32_t lireMot (const std::uint8_t* source)
{
    return (std::uint32_t) source[0] | ((std::uint32_t) source[1] << 8)
         | ((std::uint32_t) source[2] << 16) | ((std::uint32_t) source[3] << 24);
}
} // namespace

std::vector<std::uint8_t> encoderTrame (const void* charge, std::size_t taille)
{
    std::vector<std::uint8_t> trame (tailleEnTete + taille);
    ecrireMot (trame.data(), magieTrame);
    ecrireMot (trame.data() + 4, (std::uint32_t) taille);

    if (taille > 0)
        std::memcpy (trame.data() + tailleEnTete, charge, taille);

    return trame;
}

DecodeurTrames::DecodeurTrames (std::uint32_t plafondOctets) : plafond (plafondOctets) {}

bool DecodeurTrames::ajouter (const std::uint8_t* octets, std::size_t nombre, const SurCharge& surCharge)
{
    while (nombre > 0 && ! estRompu)
    {
        if (! dansCharge)
        {
            // Takes only what completes the header; the remaining input is left for the payload or
            // the next header.
            const auto pris = std::min (nombre, tailleEnTete - remplissageEnTete);
            std::memcpy (enTete + remplissageEnTete, octets, pris);
            remplissageEnTete += pris;
            octets += pris;
            nombre -= pris;

            // Header still partial: the copied bytes stay in enTete for the next call.
            if (remplissageEnTete < tailleEnTete)
                break;

            // Reset before the checks, so a skipped empty header leaves the decoder ready for the
            // next one.
            remplissageEnTete = 0;

            if (lireMot (enTete) != magieTrame)
            {
                estRompu = true;
                break;
            }

            // Read as signed 32-bit, as every peer of this protocol does.
            const auto longueur = (std::int32_t) lireMot (enTete + 4);

            // Example: length bytes FF FF FF FF read as -1, so the header is skipped.
            if (longueur <= 0)
                continue;

            if ((std::uint32_t) longueur > plafond)
            {
                estRompu = true;
                break;
            }

            attendu = (std::size_t) longueur;
            dansCharge = true;
            charge.clear();
            continue;
        }

        // Never more than the announced length, so the next frame's bytes stay in the input for
        // the header state.
        const auto pris = std::min (nombre, attendu - charge.size());
        charge.insert (charge.end(), octets, octets + pris);
        octets += pris;
        nombre -= pris;

        if (charge.size() == attendu)
        {
            // The state changes before the callback runs, so the callback sees a decoder already
            // waiting for a header.
            dansCharge = false;

            if (surCharge)
                surCharge (charge.data(), charge.size());

            charge.clear();

            // Keep the buffer of an ordinary message, not one of a large one.
            if (charge.capacity() > 65536)
                charge.shrink_to_fit();
        }
    }

    return ! estRompu;
}

} // namespace dovrane::reseau
