#pragma once

// Whether a stop ran out its time limit. JUCE's Thread::stopThread kills a
// thread that has not ended within the limit it was given, and says so only
// on the standard error ("!! killing thread by force !!") when no logger is
// installed, in the module's own copy of JUCE as in the test's. A destruction
// that waited for a thread's time limit therefore leaves that line, however
// slow or busy the machine: a test asks for it instead of timing the
// destruction, which a loaded machine stretches. While a capture is open the
// process's standard error goes to a temporary file; the capture gives the
// text back to the standard error when it ends, so that nothing is hidden.
// A thread JUCE really kills takes the process down with it (an abort): the
// capture then hands its text to the real standard error from the signal
// handler first, so that the test still says why it ended.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace essais
{

class ErreursCapturees
{
public:
    ErreursCapturees()
    {
        std::cerr.flush();
        std::fflush (stderr);
        fichier = std::tmpfile();
        sauvegarde = ::dup (2);

        if (fichier != nullptr && sauvegarde >= 0)
        {
            ::dup2 (::fileno (fichier), 2);
            capture() = { ::fileno (fichier), sauvegarde };
            struct sigaction action {};
            action.sa_handler = rendreAvantLaFin;
            sigemptyset (&action.sa_mask);
            ::sigaction (SIGABRT, &action, &ancienne);
        }
    }

    ~ErreursCapturees() { terminer(); }

    /** Ends the capture (once) and returns what was written meanwhile. */
    std::string terminer()
    {
        if (fichier == nullptr)
            return texte;

        std::cerr.flush();
        std::fflush (stderr);

        if (sauvegarde >= 0)
        {
            ::sigaction (SIGABRT, &ancienne, nullptr);
            capture() = { -1, -1 };
            ::dup2 (sauvegarde, 2);
            ::close (sauvegarde);
        }

        std::rewind (fichier);
        char tampon[4096];

        for (std::size_t n; (n = std::fread (tampon, 1, sizeof (tampon), fichier)) > 0;)
            texte.append (tampon, n);

        std::fclose (fichier);
        fichier = nullptr;
        std::cerr << texte;
        return texte;
    }

private:
    struct Descripteurs
    {
        int fichier;
        int sortie;
    };

    static Descripteurs& capture()
    {
        static Descripteurs d { -1, -1 };
        return d;
    }

    // Only calls that a signal handler may make.
    static void rendreAvantLaFin (int signal)
    {
        const auto d = capture();
        if (d.fichier >= 0 && d.sortie >= 0)
        {
            static const char entete[] = "\n-- the standard error captured before the abort:\n";
            (void) ::write (d.sortie, entete, sizeof (entete) - 1);
            ::lseek (d.fichier, 0, SEEK_SET);
            char tampon[4096];
            for (ssize_t n; (n = ::read (d.fichier, tampon, sizeof (tampon))) > 0;)
                (void) ::write (d.sortie, tampon, (size_t) n);
            ::dup2 (d.sortie, 2);
        }
        ::signal (signal, SIG_DFL);
        ::raise (signal);
    }

    std::FILE* fichier = nullptr;
    int sauvegarde = -1;
    struct sigaction ancienne {};
    std::string texte;
};

/** True when the text holds JUCE's notice of a thread killed at the end of its stop limit. */
inline bool filTue (const std::string& erreurs)
{
    return erreurs.find ("killing thread by force") != std::string::npos;
}

} // namespace essais
