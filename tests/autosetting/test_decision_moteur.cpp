// The decision end to end through the engine: what the listening, the type
// guess and the Drive search make of small synthetic signals.

#include "decision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace dovrane::autoreglage;

namespace {

struct Enregistrement
{
    std::vector<std::vector<float>> canaux;
    std::vector<const float*> pointeurs;

    VueAudio vue() const
    {
        return { pointeurs.data(), static_cast<int> (pointeurs.size()),
                 canaux.empty() ? 0 : static_cast<int> (canaux[0].size()) };
    }
};

Enregistrement sinus (double frequence, double hz, double amplitude, int n, int nombreCanaux)
{
    Enregistrement e;
    e.canaux.assign (static_cast<size_t> (nombreCanaux), std::vector<float> (static_cast<size_t> (n)));
    for (int i = 0; i < n; ++i)
    {
        const float v = static_cast<float> (amplitude * std::sin (2.0 * M_PI * hz * i / frequence));
        for (auto& c : e.canaux)
            c[static_cast<size_t> (i)] = v;
    }
    for (auto& c : e.canaux)
        e.pointeurs.push_back (c.data());
    return e;
}

} // namespace

TEST (DecisionMoteur, BasseNommeeBass)
{
    const double f = 48000.0;
    const auto e = sinus (f, 55.0, 0.5, static_cast<int> (f * 1.5), 2);
    const Resultat r = calculer (e.vue(), f, "Bass");
    EXPECT_TRUE (r.erreur.empty());
    ASSERT_EQ (r.reglages.size(), 8u);
    EXPECT_EQ (r.reglages[0].id, "style");
    EXPECT_EQ (r.reglages[0].valeur, 1.0f);
    EXPECT_EQ (r.reglages[2].id, "coupeBas");
    EXPECT_EQ (r.reglages[2].valeur, 50.0f);
    EXPECT_EQ (r.resume.rfind ("Basse → Tube, Drive ", 0), 0u) << r.resume;
    EXPECT_NE (r.resume.find (", Low Cut 50 Hz, volume compensé"), std::string::npos) << r.resume;

    // The Drive sits on the half-percent grid at the crossing of the target
    // (-26 dB for a bass): half a step below it the engine adds less, half a
    // step above it more.
    const double drive = r.reglages[1].valeur;
    EXPECT_EQ (std::fmod (drive, 0.5), 0.0);
    ASSERT_GT (drive, 0.0) << r.resume;
    ASSERT_LT (drive, 100.0) << r.resume;
    EXPECT_LE (niveauApres (e.vue(), f, 1, drive - 0.5, 50.0), -26.0);
    EXPECT_GE (niveauApres (e.vue(), f, 1, drive + 0.5, 50.0), -26.0);
}

TEST (DecisionMoteur, NomContreditParLeSpectre)
{
    // "Kick" on a 1 kHz tone has no lows and no highs: the spectrum overrules
    // the name into nothing, and the sound decides.
    const double f = 44100.0;
    const auto e = sinus (f, 1000.0, 0.3, static_cast<int> (f * 1.0), 1);
    const Resultat r = calculer (e.vue(), f, "Kick");
    EXPECT_TRUE (r.erreur.empty());
    EXPECT_EQ (r.resume.rfind ("Voix ou instrument (d'après le son) → Tube, Drive ", 0), 0u) << r.resume;
}

TEST (DecisionMoteur, TropCourtOuSansCanal)
{
    const double f = 48000.0;
    const char* const attendu = "je n'ai pas assez entendu : relance la lecture";
    const auto court = sinus (f, 220.0, 0.5, static_cast<int> (0.49 * f), 2);
    const Resultat r = calculer (court.vue(), f, "Lead");
    EXPECT_EQ (r.erreur, attendu);
    EXPECT_TRUE (r.reglages.empty());
    EXPECT_TRUE (r.resume.empty());

    // Samples but no channel is too little audio as well.
    const VueAudio sansCanal { nullptr, 0, 48000 };
    EXPECT_EQ (calculer (sansCanal, f, "Lead").erreur, attendu);

    // Exactly half a second is enough.
    const auto juste = sinus (f, 220.0, 0.5, static_cast<int> (0.5 * f), 2);
    const Resultat ok = calculer (juste.vue(), f, "Lead");
    EXPECT_TRUE (ok.erreur.empty());
    EXPECT_EQ (ok.reglages.size(), 8u);
}

TEST (NiveauApres, SilenceMonoStereoEtDrive)
{
    const double f = 48000.0;
    const int n = 4096 * 3 + 17; // a last partial chunk
    Enregistrement silence = sinus (f, 100.0, 0.0, n, 2);
    EXPECT_EQ (niveauApres (silence.vue(), f, 1, 50.0, 10.0), -200.0);

    // The same signal on both channels adds and measures the same ratio as mono.
    const auto mono = sinus (f, 110.0, 0.5, n, 1);
    const auto stereo = sinus (f, 110.0, 0.5, n, 2);
    const double m = niveauApres (mono.vue(), f, 2, 60.0, 10.0);
    EXPECT_NEAR (niveauApres (stereo.vue(), f, 2, 60.0, 10.0), m, 1e-9);
    EXPECT_GT (m, -200.0);

    // The last, partial chunk is rendered too: audio only after the first
    // 4096 samples still measures.
    auto queue = sinus (f, 110.0, 0.5, 4096 + 1000, 1);
    std::fill (queue.canaux[0].begin(), queue.canaux[0].begin() + 4096, 0.0f);
    EXPECT_GT (niveauApres (queue.vue(), f, 2, 60.0, 10.0), -200.0);

    // More Drive, more harmonics.
    EXPECT_LT (niveauApres (mono.vue(), f, 2, 10.0, 10.0), niveauApres (mono.vue(), f, 2, 90.0, 10.0));
}

// Audio that reaches the analysis with a NaN or an infinity in it (the
// capture drops such blocks, but the analysis is called by other owners
// too): every measurement of it is meaningless, and the decision fails
// instead of choosing a Drive on a level that is no number (the renders
// used to measure -200 dB and chose Drive 100 "au maximum"). Serial and on
// a render team, mono and stereo.
TEST (DecisionMoteur, UnEchantillonNonFiniFaitEchouerLeCalcul)
{
    const double f = 12000.0;
    const float nonNombre = std::numeric_limits<float>::quiet_NaN();
    const float infini = std::numeric_limits<float>::infinity();
    struct Cas
    {
        const char* nom;
        float valeur;
        int canaux;
        int fils;
    };
    const Cas cas[] = {
        { "NaN, mono, serial", nonNombre, 1, 1 },
        { "NaN, stereo, team", nonNombre, 2, 4 },
        { "+inf, stereo, serial", infini, 2, 1 },
        { "-inf, mono, team", -infini, 1, 4 },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        auto e = sinus (f, 55.0, 0.5, static_cast<int> (f * 1.0), c.canaux);
        e.canaux.back()[5000] = c.valeur;
        OptionsCalcul options;
        options.fils = c.fils;
        const Resultat r = calculer (e.vue(), f, "", options);
        EXPECT_EQ (r.erreur, texteEchoue);
        EXPECT_TRUE (r.reglages.empty());
        EXPECT_TRUE (r.resume.empty());
        // A render of it measures no number, not a level.
        EXPECT_TRUE (std::isnan (niveauApres (e.vue(), f, 1, 50.0, 10.0)));
    }

    // The search itself: a level that is no number at any step ends it.
    for (const double mauvais : { 100.0, 0.0, 50.0, 25.0 })
    {
        SCOPED_TRACE (mauvais);
        Decision d;
        d.cible = -30.0;
        EXPECT_THROW (chercherDrive (d, [&] (double x)
        {
            return x == mauvais ? std::numeric_limits<double>::quiet_NaN() : -60.0 + 0.6 * x;
        }), MesureNonFinie);
    }
}
