#include "serveur_x.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool existe (const std::string& chemin) { return access (chemin.c_str(), F_OK) == 0; }

} // namespace

// Display numbers from 100 up, spread by the process id: a bare server on :0
// would be found by every other JUCE process of the test run, which falls back
// to :0 when DISPLAY is unset, and they would die with it. Xvfb's output goes
// to a file, whose end the reason of a failure quotes.
bool ServeurX::demarrer (std::string& erreur, const std::string& ecran)
{
    char journal[] = "/tmp/velmora-xvfb-XXXXXX";
    const int fd = mkstemp (journal);
    if (fd >= 0)
        close (fd);
    const auto fin = [&journal, fd] (std::string raison)
    {
        if (fd >= 0)
        {
            if (std::FILE* f = std::fopen (journal, "r"))
            {
                char tampon[4096];
                const size_t lus = std::fread (tampon, 1, sizeof (tampon) - 1, f);
                std::fclose (f);
                if (lus > 0)
                    raison += "; Xvfb's output:\n" + std::string (tampon, lus);
            }
            unlink (journal);
        }
        return raison;
    };

    const int base = 100 + (int) (getpid() % 800);
    for (int essai = 0; essai < 60; ++essai)
    {
        const int numero = base + essai;
        const std::string nom = ":" + std::to_string (numero);
        if (existe ("/tmp/.X11-unix/X" + std::to_string (numero)) || existe ("/tmp/.X" + std::to_string (numero) + "-lock"))
            continue;

        std::vector<std::string> args { "Xvfb", nom, "-screen", "0", ecran, "-nolisten", "tcp",
                                        "-noreset", "-nocursor" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, fd >= 0 ? journal : "/dev/null", O_WRONLY | O_APPEND, 0);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        const int rc = posix_spawnp (&processus, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (rc != 0)
        {
            processus = -1;
            erreur = fin (std::string ("cannot start Xvfb (install the xvfb package): ") + std::strerror (rc));
            return false;
        }

        // Ready when a client can connect (a refused connection is "not yet"),
        // within a deadline for a slow, busy machine; a server that exits lost
        // the number to someone else.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (processus > 0)
        {
            int statut = 0;
            if (waitpid (processus, &statut, WNOHANG) == processus)
            {
                processus = -1;
                break;
            }
            if (Display* d = XOpenDisplay (nom.c_str()))
            {
                XCloseDisplay (d);
                affichage = nom;
                fin ({});
                return true;
            }
            if (std::chrono::steady_clock::now() > limite)
            {
                arreter();
                erreur = fin ("Xvfb on " + nom + " accepted no connection within 60 s");
                return false;
            }
            usleep (50 * 1000);
        }
    }
    erreur = fin ("no free display for Xvfb from :" + std::to_string (base) + " to :" + std::to_string (base + 59)
                  + " (each server started exited)");
    return false;
}

void terminerProcessus (pid_t& processus)
{
    if (processus > 0)
    {
        kill (processus, SIGTERM);
        int statut = 0;
        waitpid (processus, &statut, 0);
        processus = -1;
    }
}

void ServeurX::arreter()
{
    terminerProcessus (processus);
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
