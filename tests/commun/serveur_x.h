#pragma once

// A private X server (Xvfb) for the tests that open the plug-in's window as a
// host does: started on a free display number of its own, so parallel
// test runs never meet, and stopped at the end of the process.

#include <string>
#include <sys/types.h>

class ServeurX
{
public:
    ~ServeurX() { arreter(); }

    // Starts Xvfb with one screen of this size and depth and waits until it
    // accepts connections; false with a reason.
    bool demarrer (std::string& erreur, const std::string& ecran = "1280x800x24");
    void arreter();

    // ":N", for DISPLAY.
    const std::string& nomAffichage() const { return affichage; }

private:
    pid_t processus = -1;
    std::string affichage;
    std::string reservation;   // the display number's claim, see serveur_x.cpp
};

// Creates the window-manager atoms JUCE only looks up (a bare server has none,
// and a window property set with a missing atom fails with BadAtom).
bool creerAtomes (const std::string& affichage);

// Ends a child process this test started (SIGTERM, then waits for it) and
// marks it gone; nothing when there is none.
void terminerProcessus (pid_t& processus);
