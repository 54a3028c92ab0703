#pragma once

// Writes what a test read back from the screen (0xRRGGBB, row by row) as a
// PNG file, so that a person can look at it. No JUCE: the SDK-only host's
// tests use it too.

#include <cstdint>
#include <string>
#include <vector>

// False when the file cannot be written or the size does not match.
bool enregistrerPngEcran (const std::string& chemin, const std::vector<uint32_t>& pixels, int largeur, int hauteur);
