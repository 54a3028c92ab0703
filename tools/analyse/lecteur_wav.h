#pragma once

// A small reader for the WAV files a developer analyses with velmora_analyse_wav:
// RIFF/WAVE with PCM 16, 24 or 32 bits or IEEE float 32 (plain or extensible
// format chunk), any sample rate, one or two channels. Everything is bound-checked
// against the bytes actually present; a data chunk that claims more than the file
// holds (a recording that was cut short) is read as far as it goes.

#include <cstdint>
#include <string>
#include <vector>

namespace dovrane::outils
{
struct SonWav
{
    double frequence = 0.0;
    int bits = 0;
    bool flottant = false;
    std::vector<std::vector<float>> canaux; // one vector per channel, samples in [-1, 1)
};

// Decodes a whole file's bytes. Returns an empty text on success, else why not (French).
std::string decoderWav (const std::vector<std::uint8_t>& octets, SonWav& son);

// Reads and decodes a file. Returns an empty text on success, else why not (French).
std::string lireWav (const std::string& chemin, SonWav& son);
} // namespace dovrane::outils
