#pragma once

// The window's background picture: the embedded JPEG, its decoded image and a
// cache of it with the cards' shadows at the window's size in physical pixels,
// so that an ordinary paint of the background is one image drawn at 1:1.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// A card that casts a shadow on the picture, in window coordinates.
struct Carte
{
    float x = 0.0f;
    float y = 0.0f;
    float largeur = 0.0f;
    float hauteur = 0.0f;
    float rayon = 0.0f;
};

struct Fond
{
    const void* jpeg = nullptr; // not owned; the embedded picture
    int taille = 0;             // its byte count
    juce::Image image;          // decoded on the first paint that needs it
    juce::Image cache;          // picture + shadows; invalid after every resized
    std::vector<Carte> cartes;
};

// The embedded picture and its byte count, both from the embedded data.
const void* donneesFond();
int tailleDonneesFond();

// Draws the background of a window of the given size in window coordinates,
// rebuilding the cache when it is missing or of another physical size. Under the
// dark palette it is the palette's flat window colour, with no shadows. A picture
// that does not decode leaves `image` invalid: the cache is then the flat dark
// fill with the shadows, and each rebuild tries to decode again. What `dessus`
// draws (in window coordinates, over the shadows) goes into the cache too: the
// parts of the window that never move are then one copy per paint. True when
// the cache was drawn (and `dessus` with it). A window of no size, or of more
// physical pixels than any screen gives, draws no background.
bool dessinerFond (juce::Graphics& g, Fond& fond, int largeur, int hauteur,
                   const std::function<void (juce::Graphics&)>& dessus = {});
