#include "decision.h"

#include "noms_styles.h"
#include "types_piste.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace dovrane::autoreglage {

namespace {

// Nearest whole number, halves to the even neighbour (12.5 gives 12, 13.5
// gives 14), as the framework's roundToInt does in the default rounding mode.
int arrondiPair (double x) noexcept
{
    return static_cast<int> (std::nearbyint (x));
}

// Fixed-point text with one decimal and a decimal comma. std::to_chars, unlike
// printf, does not depend on the host's locale.
std::string texteUneDecimale (double x)
{
    std::array<char, 64> texte {};
    const auto fin = std::to_chars (texte.data(), texte.data() + texte.size(), x,
                                    std::chars_format::fixed, 1);
    std::string s (texte.data(), fin.ptr);
    std::replace (s.begin(), s.end(), '.', ',');
    return s;
}

} // namespace

ChoixDuType reglagesDuType (int type) noexcept
{
    static constexpr ChoixDuType table[] = {
        { 1, 100.0, -30.0 }, // voix: Tube
        { 0, 120.0, -32.0 }, // choeurs: Warm
        { 2, 10.0, -24.0 },  // kick: Tape
        { 3, 150.0, -24.0 }, // caisseClaire: Crunch
        { 2, 300.0, -30.0 }, // charley: Tape
        { 2, 60.0, -26.0 },  // batterie: Tape
        { 1, 50.0, -26.0 },  // basse: Tube
        { 0, 10.0, -22.0 },  // sub808: Warm
        { 1, 80.0, -27.0 },  // lead: Tube
        { 2, 80.0, -30.0 },  // accords: Tape
        { 2, 10.0, -32.0 },  // effets: Tape
        { 2, 40.0, -36.0 },  // busMix: Tape
        { 1, 80.0, -30.0 },  // voixOuInstrument: Tube
    };
    if (type < 0 || type >= static_cast<int> (std::size (table)))
        return { 1, 10.0, -30.0 };
    return table[type];
}

bool driveDetermine (double bas, double haut, int halvingsFaits, double& drive) noexcept
{
    // The remaining halvings end anywhere between the leftmost and the
    // rightmost last interval; rounding is monotonic, so the two ends decide.
    // The midpoints are dyadic fractions of 100, exact in double.
    double gaucheBas = bas, gaucheHaut = haut, droiteBas = bas, droiteHaut = haut;
    for (int i = halvingsFaits; i < 11; ++i)
    {
        gaucheHaut = (gaucheBas + gaucheHaut) * 0.5;
        droiteBas = (droiteBas + droiteHaut) * 0.5;
    }
    const double gauche = std::round ((gaucheBas + gaucheHaut) * 0.5 * 2.0) * 0.5;
    const double droite = std::round ((droiteBas + droiteHaut) * 0.5 * 2.0) * 0.5;
    if (gauche != droite)
        return false;
    drive = gauche;
    return true;
}

void chercherDrive (Decision& d, const FonctionNiveau& niveau, bool abreger)
{
    const auto f = [&niveau] (double drive)
    {
        const double n = niveau (drive);
        if (! std::isfinite (n))
            throw MesureNonFinie();
        return n;
    };

    const double auMaximum = f (100.0);
    if (d.cible > auMaximum)
    {
        d.drive = 100.0;
        d.driveAuMaximum = true;
        d.niveau = auMaximum;
        return;
    }

    // The engine is deterministic (a fresh one per render), so rendering
    // Drive 100 again would only repeat the first value: reuse it.
    const double u = f (0.0);
    const double v = auMaximum;
    const bool croissant = v >= u;

    double drive = 0.0;
    if ((croissant && u >= d.cible) || (! croissant && d.cible >= u))
    {
        drive = 0.0;
    }
    else if ((croissant && d.cible >= v) || (! croissant && v >= d.cible))
    {
        drive = 100.0;
    }
    else
    {
        // Eleven halvings fix the crossing to within 100 / 2048; the Drive is
        // then rounded to the parameter's half-percent grid.
        double bas = 0.0, haut = 100.0;
        bool determine = false;
        for (int i = 0; i < 11; ++i)
        {
            if (abreger && driveDetermine (bas, haut, i, drive))
            {
                determine = true;
                break;
            }
            const double milieu = (bas + haut) * 0.5;
            const double c = f (milieu);
            if ((d.cible > c) == croissant)
                bas = milieu;
            else
                haut = milieu;
        }
        if (! determine)
            drive = std::round ((bas + haut) * 0.5 * 2.0) * 0.5;
    }

    d.drive = drive;
    d.niveau = f (drive);
}

std::vector<Reglage> reglagesDe (const Decision& d)
{
    return {
        { "style", static_cast<float> (d.style) },
        { "drive", static_cast<float> (d.drive) },
        { "coupeBas", static_cast<float> (d.coupeBas) },
        { "caractere", 0.0f },
        { "ton", 0.0f },
        { "mix", 100.0f },
        { "sortie", 0.0f },
        { "autoGain", 1.0f },
    };
}

std::string resumeDe (const Decision& d)
{
    std::string s = nomDuType (d.type);
    if (! d.parNom)
        s += " (d'apr\xc3\xa8s le son)";
    s += " \xe2\x86\x92 "; // U+2192
    s += nomsStyles[std::clamp (d.style, 0, nombreStyles - 1)];
    s += ", Drive ";
    s += std::to_string (arrondiPair (d.drive));
    s += " % : ";
    const double pourcent = 100.0 * std::pow (10.0, d.niveau / 20.0);
    if (pourcent < 10.0)
        s += texteUneDecimale (pourcent);
    else
        s += std::to_string (arrondiPair (pourcent));
    s += " % d'harmoniques";
    if (d.driveAuMaximum)
        s += " (Drive au maximum)";
    if (d.coupeBas > 10.5)
    {
        s += ", Low Cut ";
        s += std::to_string (arrondiPair (d.coupeBas));
        s += " Hz";
    }
    s += ", volume compens\xc3\xa9";
    return s;
}

Resultat resultatDe (const Decision& d)
{
    Resultat r;
    if (! d.message.empty())
    {
        r.erreur = d.message;
        return r;
    }
    r.reglages = reglagesDe (d);
    r.resume = resumeDe (d);
    return r;
}

} // namespace dovrane::autoreglage
