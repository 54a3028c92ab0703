#pragma once

// The frame around every network message: an 8-byte header (magic, payload
// length, both 32-bit little-endian) followed by the payload. This file knows
// nothing of sockets or of JUCE, so the decoder can be fuzzed on its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dovrane::reseau
{

/** Bytes 52 56 4F 44 on the wire. */
constexpr std::uint32_t magieTrame = 0x444F5652u;
constexpr std::size_t tailleEnTete = 8;

/** The largest payload accepted. Real messages are a few kilobytes; a peer that
    announces more is treated as broken rather than trusted with an allocation. */
constexpr std::uint32_t plafondCharge = 1u << 20;

/** Header followed by the payload, ready for a single write. */
std::vector<std::uint8_t> encoderTrame (const void* charge, std::size_t taille);

/** Incremental frame decoder for one byte stream. Bytes may arrive in pieces of
    any size; each complete payload is handed to the callback in arrival order.
    A header whose length, read as signed 32-bit, is 0 or negative carries no
    payload and is skipped. A wrong magic or a length above the cap breaks the
    stream for good: the decoder then consumes nothing more. Memory grows with
    the bytes actually received, never with the announced length. */
class DecodeurTrames
{
public:
    using SurCharge = std::function<void (const std::uint8_t* charge, std::size_t taille)>;

    explicit DecodeurTrames (std::uint32_t plafond = plafondCharge);

    /** Consumes the bytes; returns false once the stream is broken. */
    bool ajouter (const std::uint8_t* octets, std::size_t nombre, const SurCharge& surCharge);

    bool rompu() const noexcept { return estRompu; }

    /** True while part of a frame (header or payload) is waiting for its end. */
    bool trameEntamee() const noexcept { return remplissageEnTete > 0 || dansCharge; }

private:
    std::uint32_t plafond;
    std::uint8_t enTete[tailleEnTete] {};
    std::size_t remplissageEnTete = 0;
    bool dansCharge = false;
    std::size_t attendu = 0;
    std::vector<std::uint8_t> charge;
    bool estRompu = false;
};

} // namespace dovrane::reseau
