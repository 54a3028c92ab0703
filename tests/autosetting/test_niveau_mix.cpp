// Mix level estimation.

#include "niveau_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace dovrane::autoreglage;

namespace
{
PisteMix piste (double sonie, double crete, int categorie = 1)
{
    PisteMix p;
    p.bilan.valide = std::isfinite (sonie);
    p.bilan.sonieIntegree = sonie;
    p.bilan.creteVraie = crete;
    p.categorie = categorie;
    return p;
}

// Inputs held by the fixture so that EntreesMix can reference them.
struct Mix
{
    std::vector<PisteMix> pistes;
    std::vector<std::uint32_t> selection;
    std::vector<double> niveaux;
    std::vector<double> gains;
    std::vector<PisteMix> reference;
    bool avecMarge = false;
    double niveauReference = 0.0;
    double decalage = 0.0;
    std::optional<int> nombre; // the track list's size unless set

    EntreesMix entrees() const
    {
        return EntreesMix { nombre.value_or (static_cast<int> (pistes.size())),
                            pistes,
                            selection,
                            niveaux,
                            gains,
                            avecMarge,
                            niveauReference,
                            reference,
                            decalage };
    }
};
} // namespace

TEST (NiveauMix, PersonneNeCompte)
{
    Mix m;
    m.decalage = 3.0;
    m.pistes = { piste (-20.0, -6.0, 12), piste (-std::numeric_limits<double>::infinity(), -6.0) };
    m.selection = { 0u };
    const auto e = m.entrees();
    EXPECT_EQ (niveauDuMix (e, 0.0), -200.0);
    EXPECT_DOUBLE_EQ (sommeNiveaux (e, 0.0), -200.0 + 3.0);
    EXPECT_EQ (niveauDuMixListes ({}, {}), -200.0);
}

TEST (NiveauMix, MargeDeCreteEtExces)
{
    // A single selected track of level −20 and peak −6: excess 14, allowance 16, estimate −4.
    Mix m;
    m.pistes = { piste (-30.0, -6.0) };
    m.selection = { 1u };
    m.niveaux = { -20.0 };
    m.gains = { 0.0 };
    EXPECT_NEAR (niveauDuMix (m.entrees(), 0.0), -4.0, 1e-9);
    EXPECT_NEAR (niveauDuMixListes ({ -6.0 }, { -20.0 }), -4.0, 1e-9);
    // A gain of +3 dB moves peak and level alike.
    EXPECT_NEAR (niveauDuMix (m.entrees(), 3.0), -1.0, 1e-9);
    EXPECT_NEAR (sommeNiveaux (m.entrees(), 3.0), -17.0, 1e-9);

    // Peak only 2 dB above: allowance clamped to 6, never below peak + 1.
    EXPECT_NEAR (niveauDuMixListes ({ -18.0 }, { -20.0 }), -14.0, 1e-9);
    // The excess is power-weighted: (10 + 6) / 2 + 2 = 10 dB over the summed level.
    EXPECT_NEAR (niveauDuMixListes ({ -10.0, -14.0 }, { -20.0, -20.0 }), 10.0 * std::log10 (0.02) + 10.0, 1e-9);
    EXPECT_NEAR (niveauDuMixListes ({ -18.0, -30.0 }, { -20.0, -40.0 }), 10.0 * std::log10 (0.0101) + 6.0, 1e-9);
    EXPECT_NEAR (niveauDuMixListes ({ 0.0 }, { -100.0 }), 1.0, 1e-9); // allowance clamped to 24: peak + 1 wins
    // A level under −150 dB is left out of the peak estimate; the sum has no such floor.
    EXPECT_EQ (niveauDuMixListes ({ -100.0 }, { -151.0 }), -200.0);
    m.niveaux = { -160.0 };
    EXPECT_EQ (niveauDuMix (m.entrees(), 0.0), -200.0);
    EXPECT_NEAR (sommeNiveaux (m.entrees(), 0.0), -160.0, 1e-9);
}

TEST (NiveauMix, BornesEtMarge)
{
    Mix m;
    m.pistes = { piste (-20.0, -6.0), piste (-20.0, -6.0) };
    m.pistes[0].plafond = 4.0;
    m.pistes[1].plancher = 2.0;
    m.pistes[1].plafond = 1.0; // crossed bounds: the ceiling wins
    m.selection = { 3u };
    m.niveaux = { -20.0, -20.0 };
    m.gains = { 1.0, 0.0 };
    EXPECT_DOUBLE_EQ (niveauBorne (m.entrees(), 0, 10.0), 4.0);
    EXPECT_DOUBLE_EQ (niveauBorne (m.entrees(), 0, -3.0), -2.0);
    EXPECT_DOUBLE_EQ (niveauBorne (m.entrees(), 1, 10.0), 1.0);
    EXPECT_DOUBLE_EQ (niveauBorne (m.entrees(), 1, -10.0), 2.0);

    // Headroom off: only the bounds. On: reference − the track's true peak, category 0 unlimited.
    m.reference = { piste (-20.0, -3.0, 5), piste (-20.0, -3.0, 0) };
    EXPECT_EQ (margeCrete (m.entrees(), 0), 1000.0);
    m.avecMarge = true;
    m.niveauReference = -1.0;
    EXPECT_DOUBLE_EQ (margeCrete (m.entrees(), 0), 2.0);
    EXPECT_EQ (margeCrete (m.entrees(), 1), 1000.0);
    EXPECT_DOUBLE_EQ (niveauBorne (m.entrees(), 0, 10.0), 2.0);
    m.reference[0].bilan.creteVraie = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (margeCrete (m.entrees(), 0), 1000.0);
}

TEST (NiveauMix, CategorieDouzeEtSelection)
{
    Mix m;
    m.pistes = { piste (-20.0, -6.0, 12), piste (-20.0, -10.0) };
    m.selection = { 1u }; // the category-12 track is selected
    m.niveaux = { -20.0, -20.0 };
    m.gains = { 0.0, 0.0 };
    // In the sum a selected category-12 track counts; the other counts by its loudness.
    EXPECT_NEAR (sommeNiveaux (m.entrees(), 0.0), -20.0 + 10.0 * std::log10 (2.0), 1e-9);
    // In the peak estimate category 12 never counts: only the second track, unselected, by its weighted level.
    const double attendu = niveauDuMixListes ({ -10.0 }, { niveauPondere (m.pistes[1].bilan) });
    EXPECT_NEAR (niveauDuMix (m.entrees(), 0.0), attendu, 1e-9);
    m.selection = { 0u };
    EXPECT_NEAR (sommeNiveaux (m.entrees(), 0.0), -20.0, 1e-9);
}

TEST (NiveauMix, ListesPlusCourtesQueLeNombreDePistes)
{
    // A count larger than the lists must never read past them.
    Mix m;
    m.pistes = { piste (-20.0, -6.0), piste (-26.0, -8.0) };
    m.selection = { 3u };
    m.niveaux = { -20.0 };        // track 1 has no level: it takes no gain change
    m.gains = { 0.0, 0.0 };
    m.reference = { piste (-20.0, -3.0) }; // no headroom entry for track 1: unlimited
    m.avecMarge = true;
    m.niveauReference = 0.0;
    m.nombre = 5;
    const auto e = m.entrees();
    EXPECT_EQ (margeCrete (e, 1), 1000.0);
    EXPECT_EQ (margeCrete (e, 4), 1000.0);
    EXPECT_NEAR (sommeNiveaux (e, 2.0), 10.0 * std::log10 (std::pow (10.0, -1.8) + std::pow (10.0, -2.6)), 1e-9);
    const double attendu = niveauDuMixListes ({ -6.0 + 2.0, -8.0 }, { -20.0 + 2.0, niveauPondere (m.pistes[1].bilan) });
    EXPECT_NEAR (niveauDuMix (e, 2.0), attendu, 1e-9);

    // The selection words may be fewer than the tracks; a negative count means no track.
    m.selection.clear();
    EXPECT_NEAR (sommeNiveaux (m.entrees(), 2.0), 10.0 * std::log10 (std::pow (10.0, -2.0) + std::pow (10.0, -2.6)), 1e-9);
    m.nombre = -7;
    EXPECT_DOUBLE_EQ (sommeNiveaux (m.entrees(), 2.0), -200.0);
    EXPECT_EQ (niveauDuMix (m.entrees(), 2.0), -200.0);
    EXPECT_DOUBLE_EQ (niveauBorne (m.entrees(), 0, 2.0), 2.0); // no such track: x unchanged
    m.nombre = 0;
    EXPECT_DOUBLE_EQ (sommeNiveaux (m.entrees(), 2.0), -200.0);
}

TEST (NiveauMix, NiveauPondereEtSeuils)
{
    Bilan b;
    EXPECT_EQ (niveauPondere (b), -200.0);
    b.sonieIntegree = -20.0;
    EXPECT_NEAR (niveauPondere (b), -20.0 + 0.691, 1e-12);
    b.spectreValide = true;
    Bilan aigu = b, grave = b;
    const double parts[6] = { -30, -20, -15, -8, -3, -3 };
    for (int k = 0; k < 6; ++k)
    {
        aigu.bandes[k] = parts[k];
        grave.bandes[5 - k] = parts[k];
    }
    EXPECT_LT (niveauPondere (aigu), niveauPondere (grave));
    double s = 0.0;
    const double w[6] = { -4.0, -0.5, 0.0, 0.5, 3.5, 4.0 };
    for (int k = 0; k < 6; ++k)
        s += std::pow (10.0, (parts[k] + w[k]) / 10.0);
    EXPECT_NEAR (niveauPondere (aigu), -20.0 + 0.691 - 10.0 * std::log10 (s), 1e-12);
    EXPECT_DOUBLE_EQ (dbEnPuissance (20.0), 100.0);

    Mix m;
    m.pistes = { piste (-30.0, -6.0) };
    m.selection = { 1u };
    m.niveaux = { -20.0 };
    m.gains = { 0.0 };
    m.decalage = 1.0;
    const auto e = m.entrees();
    EXPECT_TRUE ((MixSousSeuil { e, -3.9 }) (0.0));  // estimate −4
    EXPECT_FALSE ((MixSousSeuil { e, -4.0 }) (0.0)); // strictly above
    EXPECT_TRUE ((SommeSousSeuil { e, -16.9, 2.0 }) (0.0)); // −20 + 1 + 2
    EXPECT_FALSE ((SommeSousSeuil { e, -17.0, 2.0 }) (0.0));
}
