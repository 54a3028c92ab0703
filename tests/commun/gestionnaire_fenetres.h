#pragma once

// A small window manager (Debian's openbox, with its stock configuration) on
// the test's own X server: focus, activation and click handling then follow a
// window manager's rules instead of a bare server's. Stopped with the object;
// the windows it managed go back to the root window.

#include <string>
#include <sys/types.h>

class GestionnaireFenetres
{
public:
    ~GestionnaireFenetres() { arreter(); }

    // Starts openbox on the display and waits until it manages the screen;
    // false with a reason.
    bool demarrer (const std::string& affichage, std::string& erreur);
    void arreter();

private:
    pid_t processus = -1;
};
