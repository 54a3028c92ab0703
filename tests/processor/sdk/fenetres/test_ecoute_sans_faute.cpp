// The Auto's listening takes no page fault on the host's audio thread, even
// after the host forked (any child a host starts, a file dialog's helper or a
// crash reporter, makes every page of the host copy-on-write until it is
// written again): the audio plays, a child is forked and stays alive, the
// audio goes on until every page the blocks write is the host's own again,
// the Auto is clicked in the module's editor, and the six seconds of its
// listening are played with the faults of the audio thread counted around
// each process call. None is allowed, and the listening still ends in a
// result applied.

#include "editeurs_sdk.h"
#include "../../../commun/fautes_fil.h"

#include <iostream>

#include <sys/wait.h>
#include <unistd.h>

using namespace editeursdk;
using hotesdk::BoucleHote;
using hotesdk::Hote;
using hotesdk::VueHote;

namespace
{
constexpr double frequence = 48000.0;
constexpr int tailleBloc = 512;

// One block of a bass line, audible all along, from the sample it starts at.
hotesdk::Bloc blocDeBasse (int64_t debut)
{
    hotesdk::Bloc bloc;
    bloc.echantillons = tailleBloc;
    bloc.contexte.state = Steinberg::Vst::ProcessContext::kPlaying;
    bloc.entree.assign (2, std::vector<float> ((size_t) tailleBloc));
    for (int i = 0; i < tailleBloc; ++i)
    {
        const double t = (double) (debut + i) / frequence;
        const float x = (float) (0.45 * std::sin (2.0 * M_PI * 55.0 * t) + 0.1 * std::sin (2.0 * M_PI * 110.0 * t));
        bloc.entree[0][(size_t) i] = x;
        bloc.entree[1][(size_t) i] = 0.95f * x;
    }
    return bloc;
}

// A child that only waits for a byte on a pipe: while it lives, it shares
// every page of this process.
struct Enfant
{
    pid_t pid = -1;
    int tube[2] = { -1, -1 };

    Enfant()
    {
        if (pipe (tube) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            char c;
            (void) ! read (tube[0], &c, 1);
            _exit (0);
        }
        close (tube[0]);
    }

    ~Enfant()
    {
        if (tube[1] >= 0)
        {
            (void) ! write (tube[1], "x", 1);
            close (tube[1]);
        }
        if (pid > 0)
        {
            int statut = 0;
            waitpid (pid, &statut, 0);
        }
    }
};


// The body of the Auto button is filled green only once a result was applied.
bool boutonApplique (GestesX& gestes, const VueHote& vue)
{
    return vert (pixel (gestes, vue, { zoneBoutonAuto.x + 28, zoneBoutonAuto.y + 7 }));
}
} // namespace

TEST (EcouteSansFauteSdk, LeFilAudioNePrendAucuneFauteDePagePendantLEcouteApresUnFork)
{
    GestesX gestes (affichageEssai);
    ASSERT_TRUE (gestes.pret()) << "no XTest on " << affichageEssai;
    auto module = std::make_shared<hotesdk::Module> (bundleVelmora());
    ASSERT_TRUE (module->charge()) << module->erreur();
    BoucleHote boucle;

    Hote hote (module);
    ASSERT_TRUE (hote.pret()) << hote.erreur();
    ASSERT_EQ (hote.preparer (frequence, tailleBloc, 2), Steinberg::kResultOk);
    auto fenetre = std::make_unique<VueHote> (hote.controleur(), boucle, affichageEssai, 40, 40);
    auto& vue = *fenetre;
    ASSERT_TRUE (vue.ouverte()) << vue.erreur();
    ASSERT_TRUE (attendrePeinture (boucle, gestes, vue)) << "the editor never painted";

    int64_t position = 0;
    const auto jouer = [&] (int blocs, long* fautes)
    {
        for (int b = 0; b < blocs; ++b)
        {
            auto bloc = blocDeBasse (position);
            ASSERT_EQ (hote.traiter (bloc), Steinberg::kResultOk);
            ASSERT_GE (bloc.fautesMineures, 0);
            if (fautes != nullptr)
                *fautes += bloc.fautesMineures;
            position += tailleBloc;
        }
    };
    jouer (100, nullptr);

    Enfant enfant;
    ASSERT_GT (enfant.pid, 0) << "fork failed";
    // After the fork each page the blocks write faults once more: the
    // engine's state, the display's rings (16 blocks go round them), the
    // host's own buffers, the audio thread's own area the kernel writes.
    // Played before the click, they are written again and the process's own
    // once more.
    long fautesAvant = 0;
    jouer (100, &fautesAvant);
    hote.filAudio().executer (essais::ecrireZoneRseq);

    ASSERT_TRUE (cliquerAuto (boucle, gestes, vue)) << "the click on Auto did not start listening";
    gestes.deplacer (vue.x() + pointCarte.x, vue.y() + pointCarte.y);

    // Six seconds and a block: the whole capture.
    const int blocs = (int) std::ceil (6.0 * frequence / tailleBloc) + 1;
    long fautes = 0;
    jouer (blocs, &fautes);
    std::cout << "  minor page faults of the audio thread: " << fautesAvant << " in the 100 blocks after the fork, "
              << fautes << " in the " << blocs << " blocks of the listening\n";
    EXPECT_EQ (fautes, 0) << "the audio thread faulted while the Auto listened";

    ASSERT_TRUE (boucle.tournerJusqua ([&] { return ! autoAllume (gestes, vue); }, 120000))
        << "the Auto never came back to rest";
    EXPECT_TRUE (boucle.tournerJusqua ([&] { return boutonApplique (gestes, vue); }, 5000))
        << "the listening ended with no result applied";
    fenetre.reset();
    hote.fermer();
}
