#include "gestionnaire_fenetres.h"
#include "serveur_x.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root
// window once it has taken the screen.
bool gere (Display* d)
{
    const Atom verification = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long nombre = 0, reste = 0;
    unsigned char* donnees = nullptr;
    const bool lu = XGetWindowProperty (d, DefaultRootWindow (d), verification, 0, 1, False, XA_WINDOW, &type,
                                        &format, &nombre, &reste, &donnees) == Success;
    const bool present = lu && donnees != nullptr && nombre == 1;
    if (donnees != nullptr)
        XFree (donnees);
    return present;
}

} // namespace

bool GestionnaireFenetres::demarrer (const std::string& affichage, std::string& erreur)
{
    Display* d = XOpenDisplay (affichage.c_str());
    if (d == nullptr)
    {
        erreur = "cannot reach " + affichage;
        return false;
    }

    // A manager stopped earlier may have left its announcement behind.
    XDeleteProperty (d, DefaultRootWindow (d), XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", False));
    XSync (d, False);

    // Openbox announces itself (_NET_SUPPORTING_WM_CHECK) before it listens
    // for its windows: a window mapped in between stays unmapped for good
    // (its map request waits in openbox's own queue until some later event).
    // It runs its --startup command only once it manages the screen: that
    // command's file is the sign it is ready.
    char modele[] = "/tmp/velmora-openbox-XXXXXX";
    if (mkdtemp (modele) == nullptr)
    {
        XCloseDisplay (d);
        erreur = std::string ("cannot make a folder for openbox's start: ") + std::strerror (errno);
        return false;
    }
    const std::string dossier = modele, pret = dossier + "/pret";
    const auto nettoyer = [&] {
        unlink (pret.c_str());
        rmdir (dossier.c_str());
    };

    // The stock configuration, whatever the user running the tests has in
    // their home folder; no session manager.
    std::vector<std::string> args { "openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml",
                                    "--startup", "touch " + pret };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "DISPLAY=", 8) != 0)
            variables.emplace_back (*e);
    variables.push_back ("DISPLAY=" + affichage);
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back (v.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp (&processus, "openbox", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    if (rc != 0)
    {
        processus = -1;
        XCloseDisplay (d);
        nettoyer();
        erreur = std::string ("cannot start openbox (install the openbox package): ") + std::strerror (rc);
        return false;
    }

    // A deadline for a slow, busy machine; openbox takes well under a second idle.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    bool annonce = false;
    while (std::chrono::steady_clock::now() < limite)
    {
        int statut = 0;
        if (waitpid (processus, &statut, WNOHANG) == processus)
        {
            processus = -1;
            erreur = "openbox exited at start";
            break;
        }
        annonce = gere (d);
        if (annonce && access (pret.c_str(), F_OK) == 0)
        {
            XCloseDisplay (d);
            nettoyer();
            return true;
        }
        usleep (25 * 1000);
    }
    XCloseDisplay (d);
    nettoyer();
    if (erreur.empty())
        erreur = annonce ? "openbox took the screen of " + affichage + " but did not run its startup command within 60 s"
                         : "openbox did not take the screen of " + affichage + " within 60 s";
    arreter();
    return false;
}

void GestionnaireFenetres::arreter()
{
    terminerProcessus (processus);
}
