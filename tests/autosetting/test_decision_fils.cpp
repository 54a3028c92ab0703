// The decision with its Drive search on several threads gives the serial
// search's decision and Resultat byte for byte, over captures, rates and track
// types; a render that reuses its engine gives a fresh engine's bits.

#include "decision.h"
#include "rendu.h"
#include "signaux.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <string>

using namespace dovrane::autoreglage;
using namespace dovrane::autoreglage::essais;

namespace {

bool memesBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

bool memesBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// A bass line: 55 Hz with its octave.
Enregistrement basse (double taux, double secondes)
{
    Enregistrement e = sinus (2, 55.0, taux, -7.0, secondes);
    const Enregistrement octave = sinus (2, 110.0, taux, -20.0, secondes);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < e.longueur(); ++i)
            e.canaux[c][i] += octave.canaux[c][i];
    return e;
}

// A voice-like tone: 220 Hz and five harmonics, a slow vibrato, a little noise.
Enregistrement voix (double taux, double secondes)
{
    Enregistrement e = bruitBlanc (2, taux, secondes, 0.003, 7);
    double phase = 0.0;
    for (size_t i = 0; i < e.longueur(); ++i)
    {
        const double t = static_cast<double> (i) / taux;
        phase += 2.0 * pi * 220.0 * (1.0 + 0.01 * std::sin (2.0 * pi * 5.0 * t)) / taux;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += 0.25 / h * std::sin (h * phase);
        for (auto& c : e.canaux)
            c[i] += static_cast<float> (v);
    }
    return e;
}

// Noise hits eight times a second, each decaying in 30 ms: a drum loop; with
// a bright, short noise it is a hi-hat.
Enregistrement frappes (double taux, double secondes, double crete, double decroissance, std::uint64_t graine)
{
    Enregistrement e = bruitBlanc (2, taux, secondes, crete, graine);
    const size_t periode = static_cast<size_t> (taux / 8.0);
    for (auto& c : e.canaux)
        for (size_t i = 0; i < c.size(); ++i)
            c[i] *= static_cast<float> (std::exp (-static_cast<double> (i % periode) / (decroissance * taux)));
    return e;
}

// A kick: a 60 Hz thump falling to 45 Hz, four times a second.
Enregistrement kick (double taux, double secondes)
{
    Enregistrement e (2, static_cast<size_t> (secondes * taux));
    const size_t periode = static_cast<size_t> (taux / 4.0);
    double phase = 0.0;
    for (size_t i = 0; i < e.longueur(); ++i)
    {
        const double t = static_cast<double> (i % periode) / taux;
        phase += 2.0 * pi * (45.0 + 15.0 * std::exp (-t / 0.03)) / taux;
        const float v = static_cast<float> (0.9 * std::exp (-t / 0.08) * std::sin (phase));
        for (auto& c : e.canaux)
            c[i] = v;
    }
    return e;
}

// A loud square wave, clipped already: the target is met at Drive 0 or near it.
Enregistrement carre (double taux, double secondes)
{
    Enregistrement e = sinus (2, 150.0, taux, 0.0, secondes);
    for (auto& c : e.canaux)
        for (auto& v : c)
            v = v >= 0.0f ? 0.9f : -0.9f;
    return e;
}

Enregistrement mono (Enregistrement e)
{
    e.canaux.resize (1);
    return e;
}

} // namespace

TEST (DecisionFils, MemeResultatQueLaRechercheSerie)
{
    struct Cas
    {
        const char* capture;
        double taux;
        const char* piste;
        Enregistrement (*fabriquer) (double);
    };
    // Half-second captures (the least a decision takes) keep the table quick.
    const Cas cas[] = {
        { "basse", 48000.0, "Bass", [] (double t) { return basse (t, 0.5); } },
        { "basse", 192000.0, "Bass", [] (double t) { return basse (t, 0.5); } },
        { "basse sans nom", 48000.0, "", [] (double t) { return basse (t, 0.5); } },
        { "voix", 48000.0, "Lead Vocal", [] (double t) { return voix (t, 0.5); } },
        { "voix sans nom", 96000.0, "Audio 3", [] (double t) { return voix (t, 0.5); } },
        { "batterie", 48000.0, "", [] (double t) { return frappes (t, 0.5, 0.8, 0.03, 11); } },
        { "charley", 44100.0, "HiHat", [] (double t) { return frappes (t, 0.5, 0.3, 0.008, 12); } },
        { "kick", 96000.0, "Kick", [] (double t) { return kick (t, 0.5); } },
        { "bus rose mono", 48000.0, "Mix Bus", [] (double t) { return mono (bruitRose (1, t, 0.5, 0.1, 14)); } },
        { "bus bruit fort", 44100.0, "Mix Bus", [] (double t) { return bruitBlanc (2, t, 0.5, 1.0, 3); } },
        { "tres calme", 48000.0, "Guitar", [] (double t) { return sinus (2, 330.0, t, -70.0, 0.5); } },
        { "carre fort", 96000.0, "Synth", [] (double t) { return carre (t, 0.5); } },
        { "trop court", 48000.0, "Bass", [] (double t) { return basse (t, 0.45); } },
    };

    for (const auto& c : cas)
    {
        Enregistrement e = c.fabriquer (c.taux);
        const VueAudio vue = e.vue();
        OptionsCalcul serie;
        serie.fils = 1;
        const Decision reference = decider (vue, c.taux, c.piste, serie);
        const Resultat attendu = calculer (vue, c.taux, c.piste, serie);
        std::cout << "  " << c.capture << " @ " << c.taux << " Hz, \"" << c.piste << "\": "
                  << (attendu.erreur.empty() ? attendu.resume : attendu.erreur) << "\n";

        for (int fils : { 2, 3, 8 })
        {
            const std::string nom = std::string (c.capture) + " @ " + std::to_string (c.taux) + " Hz, "
                                    + std::to_string (fils) + " threads";
            OptionsCalcul options;
            options.fils = fils;
            // The decision itself, the level's bits included (the summary
            // shows it rounded), then the Resultat that calculer makes of it.
            const Decision d = decider (vue, c.taux, c.piste, options);
            EXPECT_EQ (d.type, reference.type) << nom;
            EXPECT_EQ (d.parNom, reference.parNom) << nom;
            EXPECT_EQ (d.style, reference.style) << nom;
            EXPECT_TRUE (memesBits (d.coupeBas, reference.coupeBas)) << nom;
            EXPECT_TRUE (memesBits (d.cible, reference.cible)) << nom;
            EXPECT_TRUE (memesBits (d.drive, reference.drive)) << nom << ": " << d.drive << " vs " << reference.drive;
            EXPECT_TRUE (memesBits (d.niveau, reference.niveau)) << nom;
            EXPECT_EQ (d.driveAuMaximum, reference.driveAuMaximum) << nom;
            EXPECT_EQ (d.message, reference.message) << nom;

            const Resultat r = resultatDe (d);
            EXPECT_EQ (r.resume, attendu.resume) << nom;
            EXPECT_EQ (r.erreur, attendu.erreur) << nom;
            ASSERT_EQ (r.reglages.size(), attendu.reglages.size()) << nom;
            for (size_t i = 0; i < r.reglages.size(); ++i)
            {
                EXPECT_EQ (r.reglages[i].id, attendu.reglages[i].id) << nom;
                EXPECT_TRUE (memesBits (r.reglages[i].valeur, attendu.reglages[i].valeur)) << nom << ", " << r.reglages[i].id;
            }
        }
    }
}

TEST (Rendu, ReutiliseDonneLesBitsDUnMoteurNeuf)
{
    // One Rendu renders a whole search on one thread; each render must start
    // where a fresh engine starts, whatever the render before it.
    const double drives[] = { 100.0, 0.0, 37.5, 99.5 };
    for (double taux : { 44100.0, 192000.0 })
        for (int canaux : { 1, 2 })
        {
            Enregistrement e = voix (taux, 0.15);
            e.canaux.resize (static_cast<size_t> (canaux));
            const VueAudio vue = e.vue();
            for (int style = 0; style < 6; ++style)
                for (double coupeBas : { 10.0, 150.0 })
                {
                    Rendu rendu (vue, taux, style, coupeBas);
                    for (double x : drives)
                        EXPECT_TRUE (memesBits (rendu.niveau (x), niveauApres (vue, taux, style, x, coupeBas)))
                            << taux << " Hz, " << canaux << " channels, style " << style << ", low cut " << coupeBas
                            << ", Drive " << x;
                }
        }
}
