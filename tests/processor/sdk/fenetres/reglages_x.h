#pragma once

// A desktop's settings daemon in miniature: an XSETTINGS manager on the test's
// own X server, as GNOME's or Xfce's publishes the theme's name to every
// toolkit. It owns the screen's _XSETTINGS_S0 selection, announces itself
// with the MANAGER message, and keeps its string settings in the
// _XSETTINGS_SETTINGS property of its window, in the format's own bytes;
// every change publishes the whole list again with a new serial, as real
// managers do. Stopped with the object: its window goes, and with it the
// selection.
//
// No Xlib header here: its macros clash with the names of the files that
// include this one.

#include <map>
#include <string>

struct _XDisplay;

class ReglagesX
{
public:
    ~ReglagesX() { arreter(); }

    // Takes the selection with these settings; false with a reason (another
    // manager holds it, the server cannot be reached).
    bool demarrer (const std::string& affichage, const std::map<std::string, std::string>& reglages,
                   std::string& erreur);
    void arreter();

    // Sets or changes one setting and publishes the list.
    void changer (const std::string& nom, const std::string& valeur);

private:
    struct Reglage
    {
        std::string valeur;
        unsigned serie = 0;  // the list's serial when it last changed
    };

    void publier();

    _XDisplay* d = nullptr;
    unsigned long fenetre = 0;
    unsigned serie = 0;
    std::map<std::string, Reglage> liste;
};

// Paints a rectangle of one colour (0xRRGGBB) over a window and everything
// inside it, from a connection of the test's own, as if part of the window had
// been spoiled: only the window's owner painting that part again brings its
// own picture back. False when the server cannot be reached.
bool tacherFenetre (const std::string& affichage, unsigned long fenetre, int x, int y, int largeur, int hauteur,
                    unsigned long couleur);
