// The decision without the engine: per-type choices, the Drive search on an
// injected level function, the eight settings and the summary sentence.

#include "decision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace dovrane::autoreglage;

TEST (ReglagesDuType, TableEtHorsTable)
{
    struct Cas { int type; int style; double coupeBas; double cible; };
    const Cas cas[] = {
        { 0, 1, 100, -30 }, { 1, 0, 120, -32 }, { 2, 2, 10, -24 }, { 3, 3, 150, -24 },
        { 4, 2, 300, -30 }, { 5, 2, 60, -26 },  { 6, 1, 50, -26 }, { 7, 0, 10, -22 },
        { 8, 1, 80, -27 },  { 9, 2, 80, -30 },  { 10, 2, 10, -32 }, { 11, 2, 40, -36 },
        { 12, 1, 80, -30 }, { 13, 1, 10, -30 }, { -1, 1, 10, -30 }, { 1000, 1, 10, -30 },
    };
    for (const auto& c : cas)
    {
        const auto choix = reglagesDuType (c.type);
        EXPECT_EQ (choix.style, c.style) << "type " << c.type;
        EXPECT_EQ (choix.coupeBas, c.coupeBas) << "type " << c.type;
        EXPECT_EQ (choix.cible, c.cible) << "type " << c.type;
    }
}

namespace {

// Records every Drive the search asks for.
struct NiveauCompte
{
    std::function<double (double)> loi;
    std::vector<double> demandes;

    FonctionNiveau fonction()
    {
        return [this] (double x) { demandes.push_back (x); return loi (x); };
    }
};

Decision chercher (double cible, std::function<double (double)> loi, std::vector<double>& demandes)
{
    NiveauCompte n { std::move (loi), {} };
    Decision d;
    d.cible = cible;
    chercherDrive (d, n.fonction());
    demandes = n.demandes;
    return d;
}

} // namespace

TEST (ChercherDrive, CibleAtteinteDesZero)
{
    std::vector<double> demandes;
    const auto d = chercher (-30.0, [] (double x) { return -20.0 + 0.1 * x; }, demandes);
    EXPECT_EQ (d.drive, 0.0);
    EXPECT_FALSE (d.driveAuMaximum);
    EXPECT_EQ (d.niveau, -20.0);
    EXPECT_EQ (demandes, (std::vector<double> { 100.0, 0.0, 0.0 }));
}

TEST (ChercherDrive, CibleJamaisAtteinte)
{
    std::vector<double> demandes;
    const auto d = chercher (-30.0, [] (double x) { return -60.0 + 0.2 * x; }, demandes);
    EXPECT_EQ (d.drive, 100.0);
    EXPECT_TRUE (d.driveAuMaximum);
    EXPECT_EQ (d.niveau, -40.0);
    EXPECT_EQ (demandes, (std::vector<double> { 100.0 }));
}

TEST (ChercherDrive, SilenceDonneLeMaximum)
{
    std::vector<double> demandes;
    const auto d = chercher (-30.0, [] (double) { return -200.0; }, demandes);
    EXPECT_EQ (d.drive, 100.0);
    EXPECT_TRUE (d.driveAuMaximum);
    EXPECT_EQ (d.niveau, -200.0);
    EXPECT_EQ (demandes.size(), 1u);
}

TEST (ChercherDrive, CibleAtteinteEntreLesBornes)
{
    // Crossing at 37.3: eleven halvings land within 100/2048 of it, and the
    // half-percent grid takes 37.5. Fourteen renders in all: 100, 0, eleven
    // midpoints and the chosen Drive.
    std::vector<double> demandes;
    const auto loi = [] (double x) { return -30.0 + (x - 37.3) * 0.4; };
    const auto d = chercher (-30.0, loi, demandes);
    EXPECT_EQ (d.drive, 37.5);
    EXPECT_FALSE (d.driveAuMaximum);
    EXPECT_DOUBLE_EQ (d.niveau, loi (37.5));
    ASSERT_EQ (demandes.size(), 14u);
    EXPECT_EQ (demandes[0], 100.0);
    EXPECT_EQ (demandes[1], 0.0);
    EXPECT_EQ (demandes[2], 50.0);
    EXPECT_EQ (demandes[3], 25.0);
    EXPECT_EQ (demandes[4], 37.5);
    EXPECT_EQ (demandes.back(), 37.5);

    // A crossing on a midpoint: the level there equals the target, which moves
    // the upper bound, so the search ends just below it and rounds back to it.
    const auto d2 = chercher (-30.0, [] (double x) { return -60.0 + 0.5 * x; }, demandes);
    EXPECT_EQ (d2.drive, 60.0);
    EXPECT_EQ (d2.niveau, -30.0);
    EXPECT_EQ (demandes.size(), 14u);
}

TEST (ChercherDrive, CibleEgaleAuMaximumEtNiveauDecroissant)
{
    std::vector<double> demandes;
    // Growing level that meets the target exactly at 100: no bisection, no "au maximum".
    auto d = chercher (-30.0, [] (double x) { return -50.0 + 0.2 * x; }, demandes);
    EXPECT_EQ (d.drive, 100.0);
    EXPECT_FALSE (d.driveAuMaximum);
    EXPECT_EQ (demandes, (std::vector<double> { 100.0, 0.0, 100.0 }));

    // A level falling with Drive ends at 0 or 100, never in between.
    d = chercher (-40.0, [] (double x) { return -10.0 - 0.2 * x; }, demandes);
    EXPECT_EQ (d.drive, 100.0);
    EXPECT_FALSE (d.driveAuMaximum);
    EXPECT_EQ (d.niveau, -30.0);
    EXPECT_EQ (demandes, (std::vector<double> { 100.0, 0.0, 100.0 }));
}

TEST (ReglagesDe, HuitReglagesDansLOrdre)
{
    Decision d;
    d.style = 3;
    d.drive = 42.5;
    d.coupeBas = 150.0;
    const auto liste = reglagesDe (d);
    const std::vector<std::pair<std::string, float>> attendus = {
        { "style", 3.0f }, { "drive", 42.5f }, { "coupeBas", 150.0f }, { "caractere", 0.0f },
        { "ton", 0.0f },   { "mix", 100.0f },  { "sortie", 0.0f },     { "autoGain", 1.0f },
    };
    ASSERT_EQ (liste.size(), attendus.size());
    for (size_t i = 0; i < liste.size(); ++i)
    {
        EXPECT_EQ (liste[i].id, attendus[i].first);
        EXPECT_EQ (liste[i].valeur, attendus[i].second) << liste[i].id;
    }
}

TEST (ResultatDe, ErreurSansReglagesNiResume)
{
    Decision d;
    d.message = "je n'ai pas assez entendu : relance la lecture";
    const auto r = resultatDe (d);
    EXPECT_EQ (r.erreur, d.message);
    EXPECT_TRUE (r.reglages.empty());
    EXPECT_TRUE (r.resume.empty());

    d.message.clear();
    const auto ok = resultatDe (d);
    EXPECT_TRUE (ok.erreur.empty());
    EXPECT_EQ (ok.reglages.size(), 8u);
    EXPECT_EQ (ok.resume, resumeDe (d));
}

TEST (ResumeDe, PhrasesOctetParOctet)
{
    struct Cas { int type; bool parNom; int style; double drive; double niveau; bool auMax; double coupeBas; const char* attendu; };
    const Cas cas[] = {
        // The worked example: typed by name, Drive 37.5 shown as 38 (halves to even), -26.3 dB is 4.8 %.
        { 6, true, 1, 37.5, -26.3, false, 50.0,
          "Basse → Tube, Drive 38 % : 4,8 % d'harmoniques, Low Cut 50 Hz, volume compensé" },
        { 5, false, 2, 100.0, -40.0, true, 60.0,
          "Batterie (d'après le son) → Tape, Drive 100 % : 1,0 % d'harmoniques (Drive au maximum), Low Cut 60 Hz, volume compensé" },
        // 12.5 rounds down to 12; -20 dB is exactly 10 %, written as a whole number; no low cut at 10 Hz.
        { 2, true, 2, 12.5, -20.0, false, 10.0, "Kick → Tape, Drive 12 % : 10 % d'harmoniques, volume compensé" },
        // 13.5 rounds up to 14; -20.5 dB is 9.44 %; an unknown type is "Instrument".
        { 13, false, 1, 13.5, -20.5, false, 10.0,
          "Instrument (d'après le son) → Tube, Drive 14 % : 9,4 % d'harmoniques, volume compensé" },
        // -200 dB (silence) is 0,0 %; 10.5 Hz is still no low cut.
        { 7, true, 0, 0.0, -200.0, false, 10.5, "Sub / 808 → Warm, Drive 0 % : 0,0 % d'harmoniques, volume compensé" },
        { 1, true, 0, 50.0, -10.0, false, 120.0,
          "Chœurs → Warm, Drive 50 % : 32 % d'harmoniques, Low Cut 120 Hz, volume compensé" },
        // Just below 10 % keeps one decimal even when it rounds to 10,0.
        { 12, false, 1, 80.0, 20.0 * std::log10 (0.0996), false, 80.0,
          "Voix ou instrument (d'après le son) → Tube, Drive 80 % : 10,0 % d'harmoniques, Low Cut 80 Hz, volume compensé" },
        { 4, true, 2, 33.0, -40.0, false, 300.4,
          "Charley / percussions → Tape, Drive 33 % : 1,0 % d'harmoniques, Low Cut 300 Hz, volume compensé" },
    };
    for (const auto& c : cas)
    {
        Decision d;
        d.type = c.type;
        d.parNom = c.parNom;
        d.style = c.style;
        d.drive = c.drive;
        d.niveau = c.niveau;
        d.driveAuMaximum = c.auMax;
        d.coupeBas = c.coupeBas;
        EXPECT_EQ (resumeDe (d), std::string (c.attendu));
    }
}
