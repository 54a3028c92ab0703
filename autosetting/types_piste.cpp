/*
 * Guesses a track's type. devinerParNom lower-cases the host's name, tests bus words first, then
 * keyword groups in a fixed order where the first match wins. corrigerParSpectre swaps that family
 * for a spectral guess when the bands contradict it. typeParLeSon reads the sound instead: it
 * builds a 10 ms peak envelope, tests it for repeated decaying onsets, then decides by band
 * levels.
 */
#include "types_piste.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dovrane::autoreglage
{
namespace
{
// Each range is the louder of two adjacent bands, so one strong band is enough.
double lesGraves (const Bilan& b) { return std::max (b.bandes[0], b.bandes[1]); }
double lesBasMediums (const Bilan& b) { return std::max (b.bandes[2], b.bandes[3]); }
double lesAigus (const Bilan& b) { return std::max (b.bandes[4], b.bandes[5]); }

bool contient (const std::string& t, const char* mot)
{
    return ! t.empty() && t.find (mot) != std::string::npos;
}

bool commencePar (const std::string& t, const char* mot)
{
    const size_t n = std::strlen (mot);
    return ! t.empty() && t.size() >= n && t.compare (0, n, mot) == 0;
}

bool estLettreAscii (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A name that contains any word of contient, has "rim" at a word start when rim is set, or starts
// with any word of commence, belongs to famille.
struct Groupe
{
    int famille;
    std::vector<const char*> contient;
    bool rim;                            // "rim" at a word start, after the contains-list
    std::vector<const char*> commence;
};

// The order decides overlaps: "Kick Snare" is a kick, "Sub Bass" a sub, "Backing Vox" choirs.
const std::vector<Groupe>& groupes()
{
    // Keywords are compared as raw bytes with the lower-cased name, so short ones also hit inside
    // longer words, and byte-escaped ones match only the same bytes.
    static const std::vector<Groupe> liste = {
        { famille::kick, { "kick", "kck", "kic" }, false, { "bd" } },
        { famille::caisse, { "snare", "snr", "clap", "clp", "snap" }, true, { "sn" } },
        { famille::kit, { "kit", "drum", "drm", "batterie", "loop", "break" }, false, {} },
        { famille::charley,
          { "hh", "h-h", "hat", "cym", "ride", "crash", "shak", "shk", "tamb", "perc", "conga", "bongo", "toms" },
          false,
          {} },
        { famille::sub, { "sub", "808" }, false, {} },
        { famille::basse, { "bass", "bss" }, false, {} },
        { famille::choeurs,
          { "choir", "choeur", "ch\xC5\x93ur", "bvox", "bgv", "back", "adlib", "ad lib", "harmo" },
          false,
          {} },
        { famille::voix, { "vox", "voc", "voix", "vocal", "chant", "rap" }, false, {} },
        { famille::effets,
          { "fx", "riser", "sweep", "impact", "noise", "uplift", "downlift", "whoosh", "atmo", "amb" },
          false,
          {} },
        { famille::nappes,
          { "pad", "string", "str", "violin", "viol", "cello", "chord", "piano", "pno", "keys", "organ", "orgue", "harp",
            "glsp", "glock", "bell", "orch", "rhodes" },
          false,
          {} },
        { famille::instrument,
          { "lead", "trmpt", "trump", "trp", "sax", "flute", "flsolo", "solo", "gtr", "guit", "pluck", "brass", "brs",
            "horn", "tbn", "trombone", "melo", "arp" },
          false,
          {} },
    };
    return liste;
}
} // namespace

const char* nomDuType (int t)
{
    // Indexed by the TypePiste value, in the enum's order from voix to voixOuInstrument.
    static const char* const noms[13] = {
        "Voix",
        "Ch\xC5\x93urs",
        "Kick",
        "Caisse claire",
        "Charley / percussions",
        "Batterie",
        "Basse",
        "Sub / 808",
        "Lead / guitare / synth\xC3\xA9",
        "Accords / nappes",
        "Effets",
        "Bus / mix",
        "Voix ou instrument",
    };
    return t >= 0 && t < 13 ? noms[t] : "Instrument";
}

int typeDeFamille (int f)
{
    // Indexed by FamilleNom: caisse (1) gives caisseClaire, kit (10) gives batterie and bus (12)
    // gives busMix, while inconnue (11) gives -1.
    static const int types[13] = {
        type::kick, type::caisseClaire, type::charley, type::basse, type::sub808, type::voix,   type::choeurs,
        type::lead, type::accords,      type::effets,  type::batterie, -1,         type::busMix,
    };
    return f >= 0 && f < 13 ? types[f] : -1;
}

std::string minuscules (std::string texte)
{
    // Only ASCII A–Z change; every other byte passes through untouched.
    for (char& c : texte)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return texte;
}

bool contientUn (const std::string& texte, const std::vector<const char*>& mots)
{
    for (const char* m : mots)
        if (contient (texte, m))
            return true;
    return false;
}

bool commenceParUn (const std::string& texte, const std::vector<const char*>& mots)
{
    for (const char* m : mots)
        if (commencePar (texte, m))
            return true;
    return false;
}

// Needs "rim" after the start or a non-letter. "snare rim" matches at 6, while "trim" fails: its
// one hit at 1 follows 't', the search resumes at 2, and fewer than three characters remain.
bool contientRim (const std::string& t)
{
    if (t.size() < 3)
        return false;
    size_t depart = 0;
    while (t.size() - depart >= 3)
    {
        const size_t p = t.find ("rim", depart);
        if (p == std::string::npos)
            return false;
        if (p == 0 || ! estLettreAscii (t[p - 1]))
            return true;
        depart = p + 1;
    }
    return false;
}

bool estBus (const std::string& nom)
{
    const std::string t = minuscules (nom);
    // Tested before any family, so "Drum Bus" is a bus rather than a kit; any '/' in the name
    // counts as a bus word.
    return contientUn (t, { "st out", "stereo out", "master", "/", "bus", "aux", "somme", "sum", "stack", "group" })
           || commenceParUn (t, { "out ", "out1", "output", "grp", "fx bus" });
}

int devinerParNom (const std::string& nom)
{
    if (estBus (nom))
        return famille::bus;
    const std::string t = minuscules (nom);
    for (const auto& g : groupes())
        if (contientUn (t, g.contient) || (g.rim && contientRim (t)) || commenceParUn (t, g.commence))
            return g.famille;
    return famille::inconnue;
}

int devinerParSpectre (const Bilan& b)
{
    if (! b.spectreValide)
        return famille::inconnue;
    // The tests run in order, so a strong lowest band gives sub even when the highs are loud;
    // bands 4 and 5 decide only when both lows are under −4.
    if (b.bandes[0] > -3.0)
        return famille::sub;
    if (lesGraves (b) > -4.0)
        return famille::basse;
    if (b.bandes[5] > -8.0 || b.bandes[4] > -5.0)
        return famille::charley;
    return famille::inconnue;
}

int corrigerParSpectre (int f, const Bilan& b)
{
    // A name's family stands unless it needs lows or highs the spectrum lacks. For example, "Kick"
    // with both low bands under −12 is re-guessed and may come back as inconnue.
    if (f == famille::bus || ! b.valide || ! b.spectreValide)
        return f;
    const bool sansGraves = (f == famille::kick || f == famille::basse || f == famille::sub) && lesGraves (b) < -12.0;
    const bool sansAigus = f == famille::charley && lesAigus (b) < -15.0;
    if (sansGraves || sansAigus || f == famille::inconnue)
        return devinerParSpectre (b);
    return f;
}

int devinerParNomEtSpectre (const std::string& nom, const Bilan& b)
{
    return corrigerParSpectre (devinerParNom (nom), b);
}

std::vector<double> enveloppe (const VueAudio& audio, double frequence)
{
    std::vector<double> env;
    // No channel: nothing to read (never channel 0 of an empty list).
    if (! audio.aDesCanaux())
        return env;

    // The window is 1 % of the rate, rounded (480 samples at a rate of 48000), at least 1 and
    // capped at the int maximum.
    const double brut = frequence * 0.01;
    std::int64_t w = 1;
    if (brut >= 1.0)
        w = brut < 2147483647.0 ? std::lround (brut) : 2147483647;
    w = std::max<std::int64_t> (1, w);

    const int canaux = std::min (2, audio.nombreCanaux);
    const std::int64_t total = std::max (0, audio.nombreEchantillons);
    if (total >= w)
        env.reserve (static_cast<size_t> (total / w));
    // Only whole windows count: 1000 samples with w = 480 give two windows and drop the last 40
    // samples.
    for (std::int64_t k = 0; (k + 1) * w <= total; ++k)
    {
        float e = 0.0f;
        for (int c = 0; c < canaux; ++c)
        {
            const float* x = audio.canaux[c] + k * w;
            for (std::int64_t i = 0; i < w; ++i)
                e = std::max (e, std::abs (x[i]));
        }
        env.push_back (e > 1e-10f ? 20.0 * std::log10 (static_cast<double> (e)) : -200.0);
    }
    return env;
}

bool estPercussif (const std::vector<double>& env)
{
    const int n = static_cast<int> (env.size());
    std::vector<int> attaques;
    // A candidate onset is a window at −70 or louder that stands above every neighbour within five
    // windows (ties go to the earliest). It must also be at least 10 above the lowest of the three
    // windows before it; starting at 3 keeps those three in range.
    for (int i = 3; i < n; ++i)
    {
        const double v = env[static_cast<size_t> (i)];
        if (v < -70.0)
            continue;
        bool pic = true;
        for (int j = std::max (0, i - 5); j <= std::min (i + 5, n - 1) && pic; ++j)
        {
            if (j == i)
                continue;
            const double u = env[static_cast<size_t> (j)];
            // On a plateau the earliest window is the peak.
            if (u > v || (u == v && j < i))
                pic = false;
        }
        if (! pic)
            continue;
        const double creux = std::min ({ env[static_cast<size_t> (i - 1)], env[static_cast<size_t> (i - 2)], env[static_cast<size_t> (i - 3)] });
        if (v - creux >= 10.0)
            attaques.push_back (i);
    }
    if (attaques.empty())
        return false;

    double plusFort = -200.0;
    for (const int p : attaques)
        plusFort = std::max (plusFort, env[static_cast<size_t> (p)]);

    int gardees = 0, decroissantes = 0;
    for (const int p : attaques)
    {
        const double v = env[static_cast<size_t> (p)];
        // Only onsets within 20 of the loudest, with 25 windows after them, are kept; one decays
        // when its minimum over those 25 is at least 12 lower.
        if (v < plusFort - 20.0 || p + 25 >= n)
            continue;
        ++gardees;
        double bas = v;
        for (int j = p + 1; j <= p + 25; ++j)
            bas = std::min (bas, env[static_cast<size_t> (j)]);
        if (bas <= v - 12.0)
            ++decroissantes;
    }
    // Requires at least 60 % decaying: with 5 kept and 3 decaying, 15 ≥ 15 passes.
    return gardees >= 3 && 5 * decroissantes >= 3 * gardees;
}

int typeParLeSon (const VueAudio& audio, double frequence, const Bilan& b)
{
    const bool percussif = estPercussif (enveloppe (audio, frequence));
    // Percussive material is split by bands alone, with no separate sub test: strong lows give
    // kick, loud highs charley, anything else batterie.
    if (percussif)
    {
        if (! b.spectreValide)
            return type::batterie;
        if (lesGraves (b) > -4.0)
            return type::kick;
        if (b.bandes[5] > -8.0 || b.bandes[4] > -5.0)
            return type::charley;
        return type::batterie;
    }
    // Valid spectrum and stereo with all three ranges present reads as a full mix; otherwise the
    // spectral family maps to its type, and everything else becomes voixOuInstrument.
    if (b.spectreValide && b.stereoValide && lesGraves (b) > -14.0 && lesBasMediums (b) > -16.0 && lesAigus (b) > -30.0)
        return type::busMix;
    switch (devinerParSpectre (b))
    {
        case famille::charley: return type::charley;
        case famille::basse: return type::basse;
        case famille::sub: return type::sub808;
        default: return type::voixOuInstrument;
    }
}
} // namespace dovrane::autoreglage
