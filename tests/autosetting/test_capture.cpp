// The listening capture on one thread: what is kept, what is dropped, what a
// re-preparation does to a listening in progress, and what the room costs in
// memory and page faults.

#include "capture.h"
#include "../commun/fautes_fil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace dovrane::autoreglage;

namespace {

struct Bloc
{
    std::vector<std::vector<float>> canaux;
    std::vector<const float*> pointeurs;

    Bloc (int nombreCanaux, int n, float valeur)
        : canaux (static_cast<size_t> (nombreCanaux), std::vector<float> (static_cast<size_t> (n), valeur))
    {
        for (auto& c : canaux)
            pointeurs.push_back (c.data());
    }

    void envoyer (Capture& capture) const
    {
        capture.capturer (pointeurs.data(), static_cast<int> (pointeurs.size()),
                          canaux.empty() ? 0 : static_cast<int> (canaux[0].size()));
    }
};

std::vector<std::vector<float>> copier (const Capture& capture)
{
    std::vector<std::vector<float>> copie;
    capture.lire ([&] (const float* const* canaux, int k, int n, double)
    {
        for (int c = 0; c < k; ++c)
            copie.emplace_back (canaux[c], canaux[c] + n);
    });
    return copie;
}

} // namespace

TEST (Capture, PreparationDonneSixSecondes)
{
    Capture capture;
    EXPECT_EQ (capture.capacite(), 0);
    capture.preparer (44100.0, 2);
    EXPECT_EQ (capture.capacite(), 264600);
    EXPECT_EQ (capture.nombreCanaux(), 2);
    capture.preparer (44100.3, 0); // channels clamp to 1; ceil of 6 x rate
    EXPECT_EQ (capture.capacite(), 264602);
    EXPECT_EQ (capture.nombreCanaux(), 1);
    capture.preparer (-1.0, 5);
    EXPECT_EQ (capture.capacite(), 0);
    EXPECT_EQ (capture.nombreCanaux(), 2);
}

TEST (Capture, SeuilDeSilenceParBlocEntier)
{
    Capture capture;
    capture.preparer (1000.0, 2);
    capture.remettreAZero();
    capture.ouvrir();

    Bloc calme (2, 100, 0.0009f);
    calme.canaux[1][50] = -0.000999f; // still below 0.001 on every channel
    calme.envoyer (capture);
    EXPECT_EQ (capture.nombreCaptes(), 0);

    Bloc unSeulPic (2, 100, 0.0f);
    unSeulPic.canaux[1][73] = -0.001f; // one sample at the threshold keeps the whole block
    unSeulPic.envoyer (capture);
    EXPECT_EQ (capture.nombreCaptes(), 100);
    const auto copie = copier (capture);
    ASSERT_EQ (copie.size(), 2u);
    EXPECT_EQ (copie[1][73], -0.001f);
    EXPECT_EQ (copie[0][73], 0.0f);
}

TEST (Capture, MonoDoubleEtTroisiemeCanalIgnore)
{
    Capture capture;
    capture.preparer (1000.0, 2);
    capture.remettreAZero();
    capture.ouvrir();

    Bloc mono (1, 10, 0.0f);
    for (int i = 0; i < 10; ++i)
        mono.canaux[0][static_cast<size_t> (i)] = 0.1f * static_cast<float> (i + 1);
    mono.envoyer (capture);

    Bloc trois (3, 5, 0.25f);
    trois.canaux[1].assign (5, -0.5f);
    trois.canaux[2].assign (5, 0.75f);
    trois.envoyer (capture);

    const auto copie = copier (capture);
    ASSERT_EQ (copie.size(), 2u);
    ASSERT_EQ (copie[0].size(), 15u);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ (copie[0][i], mono.canaux[0][i]);
        EXPECT_EQ (copie[1][i], mono.canaux[0][i]);
    }
    for (size_t i = 10; i < 15; ++i)
    {
        EXPECT_EQ (copie[0][i], 0.25f);
        EXPECT_EQ (copie[1][i], -0.5f);
    }
}

TEST (Capture, TronqueALaCapaciteEtFermeLEcoute)
{
    Capture capture;
    capture.preparer (100.0, 1); // 600 samples
    capture.remettreAZero();
    capture.ouvrir();
    Bloc grand (1, 512, 0.5f);
    grand.envoyer (capture);
    EXPECT_EQ (capture.nombreCaptes(), 512);
    EXPECT_TRUE (capture.estEnEcoute());
    Bloc autre (1, 512, -0.5f);
    autre.envoyer (capture);
    EXPECT_EQ (capture.nombreCaptes(), 600);
    EXPECT_FALSE (capture.estEnEcoute());
    const auto copie = copier (capture);
    EXPECT_EQ (copie[0][511], 0.5f);
    EXPECT_EQ (copie[0][512], -0.5f);
    EXPECT_EQ (copie[0][599], -0.5f);

    // Nothing more is taken once full or closed.
    capture.ouvrir();
    autre.envoyer (capture);
    EXPECT_EQ (capture.nombreCaptes(), 600);
}

TEST (Capture, RienSansEcouteNiBlocVide)
{
    Capture capture;
    capture.preparer (1000.0, 2);
    Bloc fort (2, 64, 0.5f);
    fort.envoyer (capture);
    EXPECT_EQ (capture.nombreCaptes(), 0);

    capture.ouvrir();
    capture.capturer (fort.pointeurs.data(), 0, 64);
    capture.capturer (nullptr, 2, 64);
    capture.capturer (fort.pointeurs.data(), 2, 0);
    EXPECT_EQ (capture.nombreCaptes(), 0);
    EXPECT_TRUE (capture.estEnEcoute());

    // Unprepared: no room at all.
    Capture vide;
    vide.ouvrir();
    fort.envoyer (vide);
    EXPECT_EQ (vide.nombreCaptes(), 0);
}

TEST (Capture, RepreparationPendantLEcoute)
{
    Capture capture;
    capture.preparer (48000.0, 2);
    capture.remettreAZero();
    capture.ouvrir();
    Bloc fort (2, 256, 0.5f);
    fort.envoyer (capture);

    // Same rate within 0.5 Hz, same channels and capacity: the listening goes on.
    capture.preparer (47999.9, 2);
    EXPECT_TRUE (capture.estEnEcoute());
    EXPECT_EQ (capture.nombreCaptes(), 256);
    EXPECT_EQ (capture.frequence(), 48000.0);
    fort.envoyer (capture);
    EXPECT_EQ (capture.nombreCaptes(), 512);

    // A new rate stops the capture and restarts the count.
    capture.preparer (44100.0, 2);
    EXPECT_FALSE (capture.estEnEcoute());
    EXPECT_EQ (capture.nombreCaptes(), 0);
    EXPECT_EQ (capture.frequence(), 44100.0);
    EXPECT_EQ (capture.capacite(), 264600);
    fort.envoyer (capture);
    EXPECT_EQ (capture.nombreCaptes(), 0);

    // Another channel count re-sizes too.
    capture.ouvrir();
    capture.preparer (44100.0, 1);
    EXPECT_FALSE (capture.estEnEcoute());
    EXPECT_EQ (capture.nombreCanaux(), 1);
}

#if defined(__linux__)
namespace {

// The capture's room (channels x capacity floats from the first channel's
// start), read through the lock as the Auto reads it.
std::pair<const float*, size_t> place (const Capture& capture)
{
    const float* debut = nullptr;
    capture.lire ([&] (const float* const* canaux, int, int, double) { debut = canaux[0]; });
    return { debut, static_cast<size_t> (capture.nombreCanaux()) * static_cast<size_t> (capture.capacite()) };
}

// How many pages of the room are in memory, and how many it spans.
std::pair<size_t, size_t> pagesPresentes (const Capture& capture)
{
    const auto [debut, nombre] = place (capture);
    if (debut == nullptr || nombre == 0)
        return { 0, 0 };
    const auto page = static_cast<uintptr_t> (sysconf (_SC_PAGESIZE));
    const auto a = reinterpret_cast<uintptr_t> (debut) & ~(page - 1);
    const auto b = reinterpret_cast<uintptr_t> (debut + nombre);
    std::vector<unsigned char> etats ((b - a + page - 1) / page);
    if (mincore (reinterpret_cast<void*> (a), b - a, etats.data()) != 0)
        return { SIZE_MAX, etats.size() };
    size_t n = 0;
    for (const auto e : etats)
        n += e & 1u;
    return { n, etats.size() };
}


} // namespace

// Six seconds at 192 kHz in stereo are 9 MiB: reserved at every new shape, in
// memory only from the opening of a listening until they are given back.
TEST (Capture, LaPlaceNOccupeLaMemoireQuEnEcoute)
{
    Capture capture;
    capture.preparer (192000.0, 2);
    const size_t pages = pagesPresentes (capture).second;
    ASSERT_GT (pages, 2000u);
    EXPECT_EQ (pagesPresentes (capture).first, 0u) << "a preparation filled the room";

    capture.preparer (48000.0, 1);
    capture.preparer (192000.0, 2);
    EXPECT_EQ (pagesPresentes (capture).first, 0u) << "a re-preparation filled the room";

    capture.remettreAZero();
    capture.ouvrir();
    EXPECT_EQ (pagesPresentes (capture).first, pages) << "the opening left pages out of memory";

    Bloc fort (2, 4096, 0.5f);
    fort.envoyer (capture);
    capture.fermer();
    const auto copie = copier (capture);
    ASSERT_EQ (copie.size(), 2u);
    EXPECT_EQ (copie[1][4095], 0.5f);

    capture.rendre();
    EXPECT_EQ (pagesPresentes (capture).first, 0u) << "the pages were not given back";
    EXPECT_EQ (capture.nombreCaptes(), 0);
    EXPECT_EQ (capture.capacite(), 1152000);

    // Given back, the room is still there for the next listening.
    capture.ouvrir();
    EXPECT_EQ (pagesPresentes (capture).first, pages);
    fort.envoyer (capture);
    EXPECT_EQ (capture.nombreCaptes(), 4096);
    EXPECT_EQ (copier (capture)[0][0], 0.5f);
}

// After a fork every page of the process is copy-on-write until it is written
// again: the first write to each would fault, on the audio thread if it were
// the one writing. The opening writes every page itself, so that a whole
// listening takes no fault in the room, even when the room was in memory
// before the fork (an earlier listening) and a child still shares it.
TEST (Capture, AucuneFauteDePageEnEcouteApresUnFork)
{
    Capture capture;
    capture.preparer (48000.0, 2);
    Bloc fort (2, 512, 0.5f);
    capture.ouvrir();
    while (capture.estEnEcoute())
        fort.envoyer (capture);

    int tube[2];
    ASSERT_EQ (pipe (tube), 0);
    const pid_t enfant = fork();
    ASSERT_GE (enfant, 0);
    if (enfant == 0)
    {
        char c;
        (void) ! read (tube[0], &c, 1);
        _exit (0);
    }
    close (tube[0]);

    // What a block writes besides the room (the counters, this stack, the
    // thread's own area the kernel writes) is written once outside the measure.
    for (int i = 0; i < 4; ++i)
        fort.envoyer (capture);
    (void) essais::fautesMineuresDuFil();
    essais::ecrireZoneRseq();

    capture.remettreAZero();
    capture.ouvrir();
    long fautes = 0;
    int blocs = 0;
    while (capture.estEnEcoute() && blocs < 1000)
    {
        const long avant = essais::fautesMineuresDuFil();
        fort.envoyer (capture);
        fautes += essais::fautesMineuresDuFil() - avant;
        ++blocs;
    }
    (void) ! write (tube[1], "x", 1);
    close (tube[1]);
    int statut = 0;
    waitpid (enfant, &statut, 0);

    EXPECT_EQ (capture.nombreCaptes(), 288000);
    EXPECT_EQ (blocs, 563);
    EXPECT_EQ (fautes, 0) << "minor page faults in " << blocs << " blocks of listening after a fork";
}
#endif
