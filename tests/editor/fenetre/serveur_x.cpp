/*
 * Runs a private Xvfb for the window tests and creates the window-manager atoms JUCE expects on
 * it. demarrer spawns the server, learns its display number through a pipe, and keeps the child's
 * pid in processus. arreter ends that child and reaps it, and demarrer also calls it when startup
 * fails.
 */
#include "serveur_x.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

bool ServeurX::demarrer (std::string& erreur)
{
    int tube[2];
    if (pipe (tube) != 0)
    {
        erreur = "pipe failed";
        return false;
    }
    // The write end is not close-on-exec, so Xvfb inherits it under the same number it is told to
    // write to.
    const std::string fd = std::to_string (tube[1]);
    std::vector<std::string> args { "Xvfb", "-displayfd", fd, "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                    "-noreset", "-nocursor" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child closes the read end and the parent closes the write end right after spawning, so
    // the read side sees end-of-file if Xvfb exits without writing.
    posix_spawn_file_actions_addclose (&actions, tube[0]);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp (&processus, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (tube[1]);
    if (rc != 0)
    {
        close (tube[0]);
        processus = -1;
        erreur = std::string ("cannot start Xvfb (install the xvfb package): ") + std::strerror (rc);
        return false;
    }

    // Xvfb writes its display number once it accepts connections.
    std::string lu;
    pollfd p { tube[0], POLLIN, 0 };
    // Each wait may last 20 s; a timeout, an error or end-of-file stops the reading with whatever
    // has arrived.
    while (lu.find ('\n') == std::string::npos && poll (&p, 1, 20000) > 0)
    {
        char tampon[32];
        const ssize_t n = read (tube[0], tampon, sizeof tampon);
        if (n <= 0)
            break;
        lu.append (tampon, (size_t) n);
    }
    close (tube[0]);
    // Nothing read, or text that does not start with a digit, means there is no usable display.
    if (lu.empty() || lu[0] < '0' || lu[0] > '9')
    {
        erreur = "Xvfb did not report a display";
        arreter();
        return false;
    }
    // Example: "57\n" read back gives ":57".
    affichage = ":" + lu.substr (0, lu.find ('\n'));
    return true;
}

void ServeurX::arreter()
{
    if (processus > 0)
    {
        kill (processus, SIGTERM);
        int statut = 0;
        waitpid (processus, &statut, 0);
        // Reset so that a repeated call does nothing.
        processus = -1;
    }
}

bool creerAtomes (const std::string& affichage)
{
    Display* d = XOpenDisplay (affichage.c_str());
    if (d == nullptr)
        return false;
    const char* const noms[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_PID", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
        "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_XEMBED", "_XEMBED_INFO", "CLIPBOARD", "TARGETS",
    };
    for (const char* nom : noms)
        XInternAtom (d, nom, False);
    XSync (d, False);
    XCloseDisplay (d);
    return true;
}
