/*
 * Creates the target's parent folders, unpacks each 0xRRGGBB pixel into three bytes, and writes
 * the row-major RGB buffer with libpng's simplified API.
 */
#include "png_essai.h"

#include <png.h>

#include <cstdio>
#include <filesystem>

bool enregistrerPngEcran (const std::string& chemin, const std::vector<uint32_t>& pixels, int largeur, int hauteur)
{
    // Both sizes are cast to size_t before multiplying, so a large image cannot overflow int.
    if (largeur < 1 || hauteur < 1 || pixels.size() != (size_t) largeur * (size_t) hauteur)
        return false;
    std::error_code erreur;
    // Errors are collected in erreur and never checked; if a folder is missing, the write below
    // fails and returns false.
    std::filesystem::create_directories (std::filesystem::path (chemin).parent_path(), erreur);
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32) largeur;
    image.height = (png_uint_32) hauteur;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> octets;
    octets.reserve (pixels.size() * 3);
    for (const auto p : pixels)
    {
        // Bits above 24 are dropped: 0x00FF8000 gives FF, 80, 00.
        octets.push_back ((png_byte) (p >> 16));
        octets.push_back ((png_byte) (p >> 8));
        octets.push_back ((png_byte) p);
    }
    // A row stride of 0 lets libpng derive it from the width and RGB format (width × 3 bytes).
    const bool ecrit = png_image_write_to_file (&image, chemin.c_str(), 0, octets.data(), 0, nullptr) != 0;
    png_image_free (&image);
    return ecrit;
}
