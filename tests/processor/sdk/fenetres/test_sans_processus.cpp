// Opening the module's window starts no process in the host: on a desktop
// with no XSETTINGS manager (a bare window manager, GLib's gsettings
// installed), JUCE asked gsettings for the theme and the screen's scale, so
// the host forked while its audio played, and after a fork every page the
// audio thread writes next faults. The window is opened while the host plays,
// and no child of the host may appear, alive or already reaped. Where a
// manager announces the theme, the editor still follows it: a change of the
// theme's darkness makes it paint itself again (its palette stays the light
// one), a change that leaves the darkness as it was does not.

#include "editeurs_sdk.h"
#include "gestionnaire_fenetres.h"
#include "png_essai.h"
#include "reglages_x.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

using namespace editeursdk;
using hotesdk::BoucleHote;
using hotesdk::Hote;
using hotesdk::VueHote;

extern char** environ;

namespace
{
// The host's children now: every thread's live or unreaped ones, and the page
// faults of those already reaped (a child that ran at all faulted).
struct Enfants
{
    std::set<pid_t> presents;
    long fautesRecoltees = 0;
};

Enfants relever()
{
    Enfants e;
    if (DIR* taches = opendir ("/proc/self/task"))
    {
        while (const dirent* t = readdir (taches))
        {
            if (t->d_name[0] == '.')
                continue;
            std::ifstream f (std::string ("/proc/self/task/") + t->d_name + "/children");
            pid_t pid = 0;
            while (f >> pid)
                e.presents.insert (pid);
        }
        closedir (taches);
    }
    rusage r {};
    getrusage (RUSAGE_CHILDREN, &r);
    e.fautesRecoltees = r.ru_minflt + r.ru_majflt;
    return e;
}

std::string ligneDeCommande (pid_t pid)
{
    std::ifstream f ("/proc/" + std::to_string (pid) + "/cmdline");
    std::string texte ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());
    for (auto& c : texte)
        if (c == '\0')
            c = ' ';
    return texte;
}

// Watches for new children every millisecond on a thread of its own, to name
// them: one that JUCE waits for lives a few milliseconds.
class Guetteur
{
public:
    explicit Guetteur (const Enfants& depart) : avant (depart.presents)
    {
        fil = std::thread ([this]
        {
            while (! fin.load())
            {
                for (const pid_t pid : relever().presents)
                    if (avant.count (pid) == 0)
                    {
                        // Read again while it lives: a child runs its parent's
                        // program until it execs its own.
                        const auto commande = ligneDeCommande (pid);
                        const std::lock_guard<std::mutex> garde (verrou);
                        if (! commande.empty() || vus.count (pid) == 0)
                            vus[pid] = commande.empty() ? "(gone before it could be read)" : commande;
                    }
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });
    }
    ~Guetteur() { arreter(); }

    void arreter()
    {
        fin = true;
        if (fil.joinable())
            fil.join();
    }

    std::string noms()
    {
        const std::lock_guard<std::mutex> garde (verrou);
        std::ostringstream texte;
        for (const auto& [pid, commande] : vus)
            texte << "\n  " << pid << ": " << commande;
        return vus.empty() ? std::string ("\n  (none seen alive)") : texte.str();
    }

private:
    const std::set<pid_t> avant;
    std::map<pid_t, std::string> vus;
    std::mutex verrou;
    std::atomic<bool> fin { false };
    std::thread fil;
};

// No child appeared between the two readings.
void verifierAucunEnfant (const Enfants& avant, Guetteur& guetteur, const char* quand)
{
    const auto apres = relever();
    guetteur.arreter();
    std::set<pid_t> nouveaux;
    for (const pid_t pid : apres.presents)
        if (avant.presents.count (pid) == 0)
            nouveaux.insert (pid);
    EXPECT_TRUE (nouveaux.empty() && apres.fautesRecoltees == avant.fautesRecoltees)
        << quand << ", the host started processes: " << nouveaux.size() << " child(ren) alive or unreaped, "
        << "page faults of reaped children " << avant.fautesRecoltees << " -> " << apres.fautesRecoltees
        << " (expected no change); children seen:" << guetteur.noms();
}

// The measure sees a child when there is one: the test starts /bin/true
// itself and reaps it.
void verifierLaMesure()
{
    const auto avant = relever();
    pid_t pid = -1;
    char nom[] = "true";
    char* argv[] = { nom, nullptr };
    ASSERT_EQ (posix_spawn (&pid, "/bin/true", nullptr, nullptr, argv, environ), 0);
    int statut = 0;
    waitpid (pid, &statut, 0);
    EXPECT_GT (relever().fautesRecoltees, avant.fautesRecoltees)
        << "a child the test started and reaped left no trace in getrusage (RUSAGE_CHILDREN): the measure sees nothing";
}

void noterGsettings()
{
    if (access ("/usr/bin/gsettings", X_OK) != 0)
        std::cout << "note: /usr/bin/gsettings is not installed, so JUCE's own code would start nothing here either"
                  << std::endl;
}

// The window's origin on the screen (a window manager moves it), where it was
// made until the server says.
Point origine (GestesX& gestes, const VueHote& vue)
{
    int x = 0, y = 0;
    if (! gestes.origine (vue.fenetre(), x, y))
        return { vue.x(), vue.y() };
    return { x, y };
}

constexpr unsigned long magenta = 0xFF00FF;
// A spot of the knob card's background, which nothing paints again while
// audio plays and the controls stay as they are.
constexpr Zone tache { pointCarte.x - 8, pointCarte.y - 8, 16, 16 };
} // namespace

TEST (FenetreSansProcessus, LaFenetreSOuvrePendantLaLectureSansLancerDeProcessus)
{
    noterGsettings();
    GestionnaireFenetres gestionnaire;
    std::string erreur;
    ASSERT_TRUE (gestionnaire.demarrer (affichageEssai, erreur)) << erreur;
    GestesX gestes { affichageEssai };
    ASSERT_TRUE (gestes.pret()) << "no XTest on " << affichageEssai;
    BoucleHote boucle;
    Hote hote (bundleVelmora());
    ASSERT_TRUE (hote.pret()) << hote.erreur();
    ASSERT_EQ (hote.preparer (48000.0, 512, 2), Steinberg::kResultOk);
    jouer (hote);

    const auto avant = relever();
    Guetteur guetteur (avant);
    {
        VueHote vue (hote.controleur(), boucle, affichageEssai, 40, 40);
        ASSERT_TRUE (vue.ouverte()) << vue.erreur();
        uint32_t vu = 0;
        EXPECT_TRUE (boucle.tournerJusqua ([&]
        {
            const auto o = origine (gestes, vue);
            const auto p = gestes.lireEcran (o.x + pointCarte.x, o.y + pointCarte.y, 1, 1);
            vu = p.empty() ? 0 : p[0];
            return clair (vu);
        }, 60000)) << "the editor never painted its knob card (pixel 0x" << std::hex << vu << ")";
        // Long enough for the editor's own check of the theme (every 30 ticks).
        boucle.tourner (2500);
    }
    boucle.tourner (200);
    verifierAucunEnfant (avant, guetteur, "while the window opened, stayed open and closed during playback");
    hote.arreter();
    verifierLaMesure();
}

TEST (FenetreSansProcessus, LeThemeAnnonceParLeGestionnaireEstSuivi)
{
    noterGsettings();
    ReglagesX reglages;
    std::string erreur;
    ASSERT_TRUE (reglages.demarrer (affichageEssai, { { "Net/ThemeName", "Adwaita" } }, erreur)) << erreur;
    GestesX gestes { affichageEssai };
    ASSERT_TRUE (gestes.pret()) << "no XTest on " << affichageEssai;
    BoucleHote boucle;
    Hote hote (bundleVelmora());
    ASSERT_TRUE (hote.pret()) << hote.erreur();
    ASSERT_EQ (hote.preparer (48000.0, 512, 2), Steinberg::kResultOk);
    jouer (hote);
    const auto avant = relever();
    Guetteur guetteur (avant);

    VueHote vue (hote.controleur(), boucle, affichageEssai, 0, 0);
    ASSERT_TRUE (vue.ouverte()) << vue.erreur();
    ASSERT_TRUE (attendrePeinture (boucle, gestes, vue)) << "the editor never painted its knob card";

    const auto tachee = [&] { return pixel (gestes, vue, pointCarte) == magenta; };
    const auto tacher = [&]
    {
        return tacherFenetre (affichageEssai, vue.fenetre(), tache.x, tache.y, tache.largeur, tache.hauteur, magenta)
            && tachee();
    };
    // The spot is the editor's again, in its light palette.
    const auto repeinte = [&]
    {
        const auto p = pixel (gestes, vue, pointCarte);
        return p != magenta && clair (p);   // magenta itself counts as light
    };

    // The editor's first paintings over (it may paint again just after the
    // first time), a spot stays as long as nothing paints that part again:
    // over more than one of the editor's checks of the theme, and after a new
    // theme as light as before.
    EXPECT_TRUE (boucle.tournerJusqua ([&]
    {
        if (! tacher())
            return false;
        boucle.tourner (1500);
        return tachee();
    }, 30000)) << "for 30 s the editor kept painting the knob card again by itself: the spot cannot show a repaint "
                  "(pixel 0x" << std::hex << pixel (gestes, vue, pointCarte) << ")";
    reglages.changer ("Net/ThemeName", "Breeze");
    boucle.tourner (1500);
    EXPECT_TRUE (tachee()) << "a theme as light as before (Adwaita, then Breeze) made the editor paint again (pixel 0x"
                           << std::hex << pixel (gestes, vue, pointCarte) << ", the spot 0x" << magenta << ")";

    // A dark theme, then a light one again: each time the editor paints the
    // whole window again.
    for (const char* theme : { "Adwaita-dark", "Adwaita" })
    {
        SCOPED_TRACE (theme);
        ASSERT_TRUE (tacher()) << "the spot painted over the editor does not show (pixel 0x" << std::hex
                               << pixel (gestes, vue, pointCarte) << ")";
        reglages.changer ("Net/ThemeName", theme);
        EXPECT_TRUE (boucle.tournerJusqua (repeinte, 10000))
            << "within 10 s of the manager announcing " << theme << ", the editor did not paint again (pixel 0x"
            << std::hex << pixel (gestes, vue, pointCarte) << ", the spot 0x" << magenta << ")";
        enregistrerPngEcran (std::string (VELMORA_DOSSIER_IMAGES "/theme_") + theme + ".png",
                             gestes.lireEcran (vue.x(), vue.y(), vue.largeur(), vue.hauteur()), vue.largeur(),
                             vue.hauteur());
    }

    vue.fermer();
    boucle.tourner (200);
    verifierAucunEnfant (avant, guetteur, "with a manager, while the window was open during playback");
}
