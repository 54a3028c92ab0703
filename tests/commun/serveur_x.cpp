#include "serveur_x.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool existe (const std::string& chemin) { return access (chemin.c_str(), F_OK) == 0; }

// Two test processes that try one display number at the same moment both
// start an Xvfb there, and the loser, before it gives up, can take the
// winner's lock and socket and remove them as it exits: the winner's server
// then has no socket. So each number is first claimed by a folder that only
// one process can make (the shell tests make the same, tests/commun/
// essai_shell.sh), holding the claimer's process id; a claim whose process
// has ended is stale and taken over.
bool reserver (const std::string& dossier)
{
    for (int essai = 0; essai < 2; ++essai)
    {
        if (mkdir (dossier.c_str(), 0700) == 0)
        {
            if (std::FILE* f = std::fopen ((dossier + "/pid").c_str(), "w"))
            {
                std::fprintf (f, "%d\n", (int) getpid());
                std::fclose (f);
            }
            return true;
        }
        if (errno != EEXIST)
            return false;
        int pid = 0;
        std::FILE* f = std::fopen ((dossier + "/pid").c_str(), "r");
        const bool lu = f != nullptr && std::fscanf (f, "%d", &pid) == 1;
        if (f != nullptr)
            std::fclose (f);
        if (! lu || pid <= 0 || kill (pid, 0) == 0 || errno != ESRCH)
            return false;      // held (or being made) by a live process
        unlink ((dossier + "/pid").c_str());
        rmdir (dossier.c_str());
    }
    return false;
}

void liberer (std::string& dossier)
{
    if (dossier.empty())
        return;
    unlink ((dossier + "/pid").c_str());
    rmdir (dossier.c_str());
    dossier.clear();
}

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
        reservation = "/tmp/velmora-affichage-" + std::to_string (numero);
        if (! reserver (reservation))
        {
            reservation.clear();
            continue;
        }

        // Xvfb writes its number to -displayfd once it listens: the sign that
        // this server, not another one that took the number an instant
        // earlier, is the one that answers there.
        int annonce[2];
        if (pipe2 (annonce, O_CLOEXEC) != 0)
        {
            liberer (reservation);
            erreur = fin (std::string ("cannot make a pipe for Xvfb: ") + std::strerror (errno));
            return false;
        }
        std::vector<std::string> args { "Xvfb", nom, "-screen", "0", ecran, "-nolisten", "tcp",
                                        "-noreset", "-nocursor", "-displayfd", "3" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, fd >= 0 ? journal : "/dev/null", O_WRONLY | O_APPEND, 0);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        posix_spawn_file_actions_adddup2 (&actions, annonce[1], 3);
        const int rc = posix_spawnp (&processus, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        close (annonce[1]);
        if (rc != 0)
        {
            close (annonce[0]);
            liberer (reservation);
            processus = -1;
            erreur = fin (std::string ("cannot start Xvfb (install the xvfb package): ") + std::strerror (rc));
            return false;
        }

        // Ready when it has written its number, within a deadline for a slow,
        // busy machine; a server that closes the pipe without a word (it
        // exits) lost the number to someone else.
        // It writes the number and then a newline, and ends if the second
        // write finds the pipe closed: read up to the newline.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        bool perdu = false;
        std::string numeroLu;
        while (! perdu)
        {
            pollfd sonde { annonce[0], POLLIN, 0 };
            const int pret = poll (&sonde, 1, 50);
            if (pret > 0)
            {
                char tampon[16];
                const auto lus = read (annonce[0], tampon, sizeof (tampon));
                if (lus > 0)
                    numeroLu.append (tampon, (size_t) lus);
                if (numeroLu.find ('\n') != std::string::npos)
                {
                    close (annonce[0]);
                    affichage = nom;
                    fin ({});
                    return true;
                }
                if (lus == 0 || (lus < 0 && errno != EINTR && errno != EAGAIN))
                    perdu = true;
            }
            if (std::chrono::steady_clock::now() > limite)
            {
                close (annonce[0]);
                arreter();
                erreur = fin ("Xvfb on " + nom + " did not announce itself within 60 s");
                return false;
            }
        }
        close (annonce[0]);
        int statut = 0;
        waitpid (processus, &statut, 0);
        processus = -1;
        liberer (reservation);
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
    liberer (reservation);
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
