#pragma once

// What a musician's hands do, as the X server sees them: real pointer motion,
// button presses and key strokes injected with XTest on the private server, so
// that they reach the plug-in's window through the server's own rules (focus,
// implicit grab, window under the pointer), not through JUCE's event calls.
// Also what the server says about focus and windows. A connection of its own,
// apart from the ones the host's and the module's JUCE hold.
//
// No Xlib header here: its macros (None, KeyPress, Bool…) clash with JUCE's
// and GoogleTest's names in the files that include this one.

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

class GestesX
{
public:
    using Fenetre = unsigned long; // an X window ID; 0 for none

    explicit GestesX (const std::string& affichage);
    ~GestesX();

    // False when the server cannot be reached or has no XTest extension.
    bool pret() const { return d != nullptr && xtest; }

    // Screen coordinates. Each call waits until the server has handled it, so
    // that the next gesture comes after it.
    void deplacer (int x, int y);
    void appuyer (unsigned bouton = 1);
    void relacher (unsigned bouton = 1);
    void cliquer (int x, int y, unsigned bouton = 1);
    void doubleCliquer (int x, int y);
    void cliquerAvecAlt (int x, int y);
    // A press at (x, y), a motion in steps to (x + dx, y + dy), a release there.
    void glisser (int x, int y, int dx, int dy);
    void toucheEspace();

    // The X input focus now, and giving it to a window as its client would.
    Fenetre focus();
    void donnerFocus (Fenetre fenetre);
    // Whether a window is mapped with all its ancestors.
    bool visible (Fenetre fenetre);
    // Where a window's origin lies on the screen.
    bool origine (Fenetre fenetre, int& x, int& y);
    // A window's input-only child (a toolkit's keyboard window), or 0.
    Fenetre enfantSansImage (Fenetre fenetre);
    // Whether a window lies inside another one (strictly).
    bool contient (Fenetre ancetre, Fenetre fenetre);

    // A window manager's side: asks it to activate a top-level window, and
    // which window it says is active.
    void demanderActivation (Fenetre fenetre);
    Fenetre fenetreActive();

    // What the screen shows in a rectangle, row by row, as 0xRRGGBB; empty
    // when it cannot be read.
    std::vector<uint32_t> lireEcran (int x, int y, int largeur, int hauteur);

    // Activation requests (_NET_ACTIVE_WINDOW sent to the root window) seen so
    // far for windows other than this one, counted from the constructor on.
    int activationsVues (Fenetre sauf);

private:
    _XDisplay* d = nullptr;
    bool xtest = false;
    unsigned long atomeActive = 0;
    int activations = 0;
};
