// Track-type guessing: names, the spectrum's correction, the sound.

#include "types_piste.h"
#include "signaux.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dovrane::autoreglage;
using namespace dovrane::autoreglage::essais;

namespace
{
struct NomFamille
{
    // The exact text given to devinerParNom, including case, separators and multi-byte sequences.
    const char* nom;
    // The family the name must give; famille::inconnue where no keyword may match.
    int famille;
};

// Every keyword and its exceptions; the order of the groups decides overlaps.
const NomFamille tableDesNoms[] = {
    // bus: contains
    { "Master", famille::bus }, { "Mix Bus", famille::bus }, { "AUX 2", famille::bus }, { "Drums/Group", famille::bus },
    { "ST OUT", famille::bus }, { "Stereo Out", famille::bus }, { "Somme", famille::bus }, { "Sum", famille::bus },
    { "Vox Stack", famille::bus }, { "Group 3", famille::bus }, { "Drum Bus", famille::bus },
    // bus: begins with
    { "Out 1", famille::bus }, { "Out1", famille::bus }, { "Output", famille::bus }, { "GRP Drums", famille::bus },
    { "Outro Synth", famille::inconnue }, { "Kick Out", famille::kick }, // "out " only counts at the start
    // kick
    { "KICK IN", famille::kick }, { "Kicker", famille::kick }, { "Kck", famille::kick }, { "Kic 2", famille::kick },
    { "BD 1", famille::kick }, { "Abducted", famille::inconnue }, { "Kick Snare", famille::kick },
    // caisse
    { "Snare Top", famille::caisse }, { "SNR", famille::caisse }, { "Clap", famille::caisse }, { "Clp", famille::caisse },
    { "Snap", famille::caisse }, { "Rim", famille::caisse }, { "Snare Rim", famille::caisse }, { "Rimshot", famille::caisse },
    { "side_rim", famille::caisse }, { "2rim", famille::caisse }, { "Sn 2", famille::caisse },
    { "Trim", famille::inconnue }, { "Prime", famille::inconnue }, { "Trim Rim", famille::caisse },
    // kit
    { "Drums", famille::kit }, { "DRM", famille::kit }, { "Kit", famille::kit }, { "Batterie", famille::kit },
    { "Loop 3", famille::kit }, { "Break", famille::kit },
    // charley
    { "HH", famille::charley }, { "H-H", famille::charley }, { "Hat", famille::charley }, { "Cymbal", famille::charley },
    { "Ride", famille::charley }, { "Crash", famille::charley }, { "Shaker", famille::charley }, { "Shk", famille::charley },
    { "Tambourine", famille::charley }, { "Perc", famille::charley }, { "Conga", famille::charley },
    { "Bongo", famille::charley }, { "Toms", famille::charley },
    // sub, basse
    { "Sub Bass", famille::sub }, { "808", famille::sub }, { "Bass", famille::basse }, { "BSS", famille::basse },
    // choeurs
    { "Choir", famille::choeurs }, { "Choeurs", famille::choeurs }, { "Ch\xC5\x93urs", famille::choeurs },
    { "CH\xC5\x92URS", famille::inconnue }, { "BVox", famille::choeurs }, { "BGV", famille::choeurs },
    { "Backing Vox", famille::choeurs }, { "Adlib", famille::choeurs }, { "Ad Lib", famille::choeurs },
    { "Harmony", famille::choeurs },
    // voix
    { "Vox", famille::voix }, { "Lead Vocal", famille::voix }, { "Voix", famille::voix }, { "Chant", famille::voix },
    { "Rap", famille::voix }, { "Trap Beat", famille::voix }, { "BG Vox", famille::voix },
    // effets
    { "FX", famille::effets }, { "Riser", famille::effets }, { "Sweep", famille::effets }, { "Impact", famille::effets },
    { "Noise", famille::effets }, { "Uplift", famille::effets }, { "Downlift", famille::effets },
    { "Whoosh", famille::effets }, { "Atmo", famille::effets }, { "Ambience", famille::effets },
    // nappes
    { "Pad", famille::nappes }, { "Strings", famille::nappes }, { "Str 2", famille::nappes }, { "Violin", famille::nappes },
    { "Viola", famille::nappes }, { "Cello", famille::nappes }, { "Chords", famille::nappes }, { "Piano", famille::nappes },
    { "Pno", famille::nappes }, { "Keys", famille::nappes }, { "Organ", famille::nappes }, { "Orgue", famille::nappes },
    { "Harp", famille::nappes }, { "Glsp", famille::nappes }, { "Glock", famille::nappes }, { "Bells", famille::nappes },
    { "Orch", famille::nappes }, { "Rhodes", famille::nappes }, { "Sharp Synth", famille::nappes },
    // instrument
    { "Lead", famille::instrument }, { "Trmpt", famille::instrument }, { "Trumpet", famille::instrument },
    { "Trp", famille::instrument }, { "Sax", famille::instrument }, { "Flute", famille::instrument },
    { "FlSolo", famille::instrument }, { "Solo", famille::instrument }, { "Gtr", famille::instrument },
    { "Guitar", famille::instrument }, { "Pluck", famille::instrument }, { "Brass", famille::instrument },
    { "Brs", famille::instrument }, { "Horn", famille::instrument }, { "Tbn", famille::instrument },
    { "Trombone", famille::instrument }, { "Melody", famille::instrument }, { "Arp", famille::instrument },
    // nothing
    { "", famille::inconnue }, { "Synth", famille::inconnue }, { "Audio 01", famille::inconnue },
};

Bilan bilanAvecBandes (std::initializer_list<double> bandes, bool valide = true)
{
    // Builds a Bilan with only what the spectral guess reads: the flags, a fixed loudness of −20
    // and the band levels in list order. Bands past the list keep their default values.
    Bilan b;
    b.valide = valide;
    b.spectreValide = true;
    b.sonieIntegree = -20.0;
    int k = 0;
    for (const double v : bandes)
        b.bandes[k++] = v;
    return b;
}

// Bursts that start at once and decay, one every periode seconds.
Enregistrement salves (double taux, double secondes, double periode, double constante, bool aigu, std::uint64_t graine)
{
    // Truncated sample count; each channel is zero-filled at construction and then overwritten in
    // full.
    const size_t n = static_cast<size_t> (secondes * taux);
    Enregistrement e (1, n);
    Hasard h (graine);
    double precedent = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // Time since the start of the current burst; fmod restarts it every periode seconds, so
        // each burst starts at full envelope.
        const double t = std::fmod (static_cast<double> (i) / taux, periode);
        // Exponential decay with time constant constante in seconds. At t = constante the envelope
        // is e^−1 ≈ 0.37.
        const double enveloppe = std::exp (-t / constante);
        double v;
        if (aigu)
        {
            const double w = h.uniforme();
            // precedent carries across burst boundaries, so the difference never restarts at a
            // burst.
            v = 0.5 * (w - precedent); // a first difference: mostly highs
            precedent = w;
        }
        else
            v = std::sin (2.0 * pi * 50.0 * t);
        // The peak is 0.8 × envelope × source, and the 50 Hz sine restarts at phase 0 with each
        // burst.
        e.canaux[0][i] = static_cast<float> (0.8 * enveloppe * v);
    }
    return e;
}

// An envelope for estPercussif: onsets at the given windows, each followed by
// 25 windows either falling by 20 dB (decaying) or staying 5 dB under the peak.
std::vector<double> enveloppeAvecAttaques (int longueur, const std::vector<std::pair<int, bool>>& attaques)
{
    // The baseline is −60 dB, and each onset window is set to 0 dB.
    std::vector<double> env (static_cast<size_t> (longueur), -60.0);
    for (const auto& [p, decroit] : attaques)
    {
        env[static_cast<size_t> (p)] = 0.0;
        // A tail is cut at the envelope's end, so an onset near the end has fewer than 25 windows
        // after it.
        for (int j = p + 1; j <= p + 25 && j < longueur; ++j)
            env[static_cast<size_t> (j)] = decroit ? -20.0 : -5.0;
    }
    return env;
}
} // namespace

TEST (TypesPiste, DevinerParNom)
{
    for (const auto& c : tableDesNoms)
        EXPECT_EQ (devinerParNom (c.nom), c.famille) << '"' << c.nom << '"';
}

TEST (TypesPiste, TestsDeTexte)
{
    EXPECT_EQ (minuscules ("KiCK \xC3\x80Z"), "kick \xC3\x80z"); // only ASCII letters change
    EXPECT_TRUE (contientUn ("abc", { "x", "" }));               // an empty word is a hit
    EXPECT_FALSE (contientUn ("", { "" }));                      // an empty name contains nothing
    EXPECT_TRUE (commenceParUn ("abc", { "b", "ab" }));
    EXPECT_FALSE (commenceParUn ("ab", { "abc" }));
    EXPECT_FALSE (commenceParUn ("", { "" }));
    // "rim" counts only where no letter comes right before it: "x-rim" and "trim rim" match, but
    // in "primrim" both occurrences follow a letter.
    EXPECT_TRUE (contientRim ("rim"));
    EXPECT_TRUE (contientRim ("trim rim"));
    EXPECT_TRUE (contientRim ("x-rim"));
    EXPECT_FALSE (contientRim ("ri"));
    EXPECT_FALSE (contientRim ("primrim"));
    EXPECT_TRUE (estBus ("FX Bus"));
    // "Outro" fails because of the rule, seen in the table, that "out" must be followed by a space
    // or digit, as in "Out 1" and "Out1".
    EXPECT_FALSE (estBus ("Outro"));
}

TEST (TypesPiste, NomsEtFamilles)
{
    const char* attendus[] = { "Voix", "Ch\xC5\x93urs", "Kick", "Caisse claire", "Charley / percussions", "Batterie",
                               "Basse", "Sub / 808", "Lead / guitare / synth\xC3\xA9", "Accords / nappes", "Effets",
                               "Bus / mix", "Voix ou instrument" };
    // Type indices 0 to 12 each have a display name, and any index outside that range, below or
    // above, falls back to "Instrument".
    for (int t = 0; t < 13; ++t)
        EXPECT_STREQ (nomDuType (t), attendus[t]);
    EXPECT_STREQ (nomDuType (13), "Instrument");
    EXPECT_STREQ (nomDuType (-1), "Instrument");

    const int types[] = { type::kick, type::caisseClaire, type::charley, type::basse, type::sub808, type::voix, type::choeurs,
                          type::lead, type::accords,      type::effets,  type::batterie, -1,         type::busMix };
    // Family indices 0 to 12 map to types, with index 11 mapping to −1, like any index past 12.
    for (int f = 0; f < 13; ++f)
        EXPECT_EQ (typeDeFamille (f), types[f]) << f;
    EXPECT_EQ (typeDeFamille (13), -1);
}

TEST (TypesPiste, DevinerParSpectre)
{
    // The loudest band decides here: band 0 gives sub and band 1 gives basse. The next two
    // profiles, with loud upper bands, give charley.
    EXPECT_EQ (devinerParSpectre (bilanAvecBandes ({ -2, -10, -20, -20, -30, -30 })), famille::sub);
    EXPECT_EQ (devinerParSpectre (bilanAvecBandes ({ -10, -3.5, -5, -20, -30, -30 })), famille::basse);
    EXPECT_EQ (devinerParSpectre (bilanAvecBandes ({ -30, -30, -20, -10, -10, -7 })), famille::charley);
    EXPECT_EQ (devinerParSpectre (bilanAvecBandes ({ -30, -30, -20, -10, -4.5, -20 })), famille::charley);
    EXPECT_EQ (devinerParSpectre (bilanAvecBandes ({ -30, -30, -5, -1, -5, -8 })), famille::inconnue); // limits are strict
    Bilan sansSpectre = bilanAvecBandes ({ 0, 0, 0, 0, 0, 0 });
    // With spectreValide false, even flat bands give no family.
    sansSpectre.spectreValide = false;
    EXPECT_EQ (devinerParSpectre (sansSpectre), famille::inconnue);
}

TEST (TypesPiste, CorrectionParLeSpectre)
{
    // Three profiles for the name check: rising to the top bands, peaking in the middle with
    // neither end loud, and falling from the lowest band.
    const Bilan sansGravesAvecAigus = bilanAvecBandes ({ -40, -30, -20, -10, -6, -3 });
    const Bilan sansGravesNiAigus = bilanAvecBandes ({ -40, -30, -10, -0.5, -20, -30 });
    const Bilan grave = bilanAvecBandes ({ -1, -6, -20, -30, -40, -40 });

    // A name-given family can be moved by the spectrum: Kick goes to charley on a bright profile,
    // to inconnue on a mid-only one, and stays kick on a low one.
    EXPECT_EQ (devinerParNomEtSpectre ("Kick", sansGravesAvecAigus), famille::charley);
    EXPECT_EQ (devinerParNomEtSpectre ("Kick", sansGravesNiAigus), famille::inconnue);
    EXPECT_EQ (devinerParNomEtSpectre ("Kick", grave), famille::kick);
    EXPECT_EQ (devinerParNomEtSpectre ("Bass", sansGravesNiAigus), famille::inconnue);
    EXPECT_EQ (devinerParNomEtSpectre ("Sub", sansGravesAvecAigus), famille::charley);
    EXPECT_EQ (devinerParNomEtSpectre ("HiHat", grave), famille::sub);       // no highs at all
    EXPECT_EQ (devinerParNomEtSpectre ("HiHat", sansGravesAvecAigus), famille::charley);
    EXPECT_EQ (devinerParNomEtSpectre ("Untitled", grave), famille::sub);    // no family: the spectrum decides
    // These families are never corrected, so the spectrum changes nothing and the result equals
    // the name-only guess.
    for (const char* jamais : { "Vox", "Snare", "Drums", "Choir", "Lead", "Pad", "FX", "Master" })
        EXPECT_EQ (devinerParNomEtSpectre (jamais, grave), devinerParNom (jamais)) << jamais;

    Bilan invalide = sansGravesAvecAigus;
    invalide.valide = false;
    // An invalid Bilan makes the spectrum ignored, and the name alone decides.
    EXPECT_EQ (devinerParNomEtSpectre ("Kick", invalide), famille::kick);
    EXPECT_EQ (corrigerParSpectre (famille::kick, sansGravesAvecAigus), famille::charley);
}

TEST (TypesPiste, Enveloppe)
{
    // 4610 samples at 44100 Hz give ten full 441-sample windows; the last 200 samples are dropped.
    Enregistrement e (3, 4410 + 200);
    for (auto& v : e.canaux[0])
        v = 0.25f;
    // The sample sits in window 3. That window reads 20·log10(0.5) ≈ −6.02 although channel 0
    // holds 0.25 there, so each window takes the largest magnitude across the first two channels.
    e.canaux[1][441 * 3 + 7] = 0.5f;
    e.canaux[2][0] = 1.0f; // a third channel is never read
    auto env = enveloppe (e.vue(), 44100.0);
    ASSERT_EQ (env.size(), 10u); // 441-sample windows, the partial one dropped
    EXPECT_NEAR (env[0], 20.0 * std::log10 (0.25), 1e-6);
    EXPECT_NEAR (env[3], 20.0 * std::log10 (0.5), 1e-6);

    Enregistrement silence (1, 960);
    env = enveloppe (silence.vue(), 48000.0);
    ASSERT_EQ (env.size(), 2u); // 480-sample windows
    // Digital silence is floored at −200 dB rather than −inf.
    EXPECT_EQ (env[0], -200.0);

    Enregistrement court (1, 479);
    EXPECT_TRUE (enveloppe (court.vue(), 48000.0).empty());
    // Both fewer samples than one window and a null view give an empty envelope.
    EXPECT_TRUE (enveloppe (VueAudio { nullptr, 0, 48000 }, 48000.0).empty());
}

TEST (TypesPiste, EstPercussif)
{
    EXPECT_FALSE (estPercussif ({}));
    // A single onset at the last window has no decay after it.
    EXPECT_FALSE (estPercussif ({ -60, -60, -60, 0 }));
    // Two loud decaying onsets are not enough.
    EXPECT_FALSE (estPercussif (enveloppeAvecAttaques (120, { { 10, true }, { 50, true } })));
    // Three decaying onsets, each with all 25 following windows inside the 160, are enough.
    EXPECT_TRUE (estPercussif (enveloppeAvecAttaques (160, { { 10, true }, { 50, true }, { 90, true } })));
    // 5 onsets of which 3 decay: 5 × 3 ≥ 3 × 5. Of which 2: not enough.
    EXPECT_TRUE (estPercussif (
        enveloppeAvecAttaques (240, { { 10, true }, { 50, false }, { 90, true }, { 130, false }, { 170, true } })));
    EXPECT_FALSE (estPercussif (
        enveloppeAvecAttaques (240, { { 10, true }, { 50, false }, { 90, false }, { 130, false }, { 170, true } })));
    // The third onset is within the last 25 windows: not counted.
    EXPECT_FALSE (estPercussif (enveloppeAvecAttaques (114, { { 10, true }, { 50, true }, { 90, true } })));
    // A soft onset 20 dB under the loudest one does not count either.
    auto env = enveloppeAvecAttaques (200, { { 10, true }, { 50, true }, { 90, true } });
    // Lowers the third onset and its tail by 30 dB, so its peak of −30 lies more than 20 dB under
    // the loudest.
    for (int j = 90; j <= 115; ++j)
        env[static_cast<size_t> (j)] -= 30.0;
    EXPECT_FALSE (estPercussif (env));
    // On a plateau the earliest window is the peak, counted once.
    env = enveloppeAvecAttaques (200, { { 10, true }, { 50, true }, { 90, true } });
    // Window 11 now equals the onset's peak. The plateau counts as one onset at window 10, and its
    // later windows still decay.
    env[11] = 0.0;
    EXPECT_TRUE (estPercussif (env));
}

TEST (TypesPiste, LeSon)
{
    const double taux = 48000.0;
    // Low decaying bursts: kick; high decaying bursts: hi-hat.
    Enregistrement kick = salves (taux, 2.0, 0.4, 0.04, false, 1);
    Bilan b = analyserEcoute (kick.vue(), taux);
    EXPECT_EQ (typeParLeSon (kick.vue(), taux, b), type::kick);
    Enregistrement charley = salves (taux, 2.0, 0.4, 0.02, true, 2);
    b = analyserEcoute (charley.vue(), taux);
    EXPECT_EQ (typeParLeSon (charley.vue(), taux, b), type::charley);
    Bilan sansSpectre = b;
    sansSpectre.spectreValide = false;
    // The same decaying bursts without a usable spectrum can only be called percussive, which
    // gives batterie.
    EXPECT_EQ (typeParLeSon (charley.vue(), taux, sansSpectre), type::batterie);

    // Sustained tones: by the bands.
    Enregistrement tenu = sinus (1, 440.0, taux, -10.0, 1.0);
    b = analyserEcoute (tenu.vue(), taux);
    // A steady 440 Hz tone is not percussive, and its bands give neither a low nor a high type, so
    // it falls to voixOuInstrument.
    EXPECT_EQ (typeParLeSon (tenu.vue(), taux, b), type::voixOuInstrument);
    Enregistrement grave = sinus (1, 40.0, taux, -10.0, 1.0);
    b = analyserEcoute (grave.vue(), taux);
    // 40 Hz lands on sub808 while 100 Hz below lands on basse, so the bands separate the two lows.
    EXPECT_EQ (typeParLeSon (grave.vue(), taux, b), type::sub808);
    Enregistrement basse = sinus (1, 100.0, taux, -10.0, 1.0);
    b = analyserEcoute (basse.vue(), taux);
    EXPECT_EQ (typeParLeSon (basse.vue(), taux, b), type::basse);

    // Broadband stereo material: a mix bus. The same noise in mono is not.
    Enregistrement mix = bruitRose (2, taux, 1.5, 0.1, 9);
    b = analyserEcoute (mix.vue(), taux);
    EXPECT_EQ (typeParLeSon (mix.vue(), taux, b), type::busMix);
    // Dropping the second channel leaves mono, and the same noise is no longer taken for a mix
    // bus.
    mix.canaux.pop_back();
    b = analyserEcoute (mix.vue(), taux);
    EXPECT_EQ (typeParLeSon (mix.vue(), taux, b), type::voixOuInstrument);

    // No channel: nothing percussive, no spectrum.
    EXPECT_EQ (typeParLeSon (VueAudio { nullptr, 0, 96000 }, taux, Bilan {}), type::voixOuInstrument);
}

TEST (TypesPiste, NomCorrigeParLeSon)
{
    // Named Kick but sounds like a hi-hat: the spectrum wins; named Voix: never corrected.
    const double taux = 48000.0;
    // One second with a burst every 0.25 s gives four bright bursts of 20 ms decay.
    Enregistrement charley = salves (taux, 1.0, 0.25, 0.02, true, 4);
    Bilan b = analyserEcoute (charley.vue(), taux);
    EXPECT_EQ (devinerParNomEtSpectre ("Kick", b), famille::charley);
    EXPECT_EQ (devinerParNomEtSpectre ("Voix", b), famille::voix);
    Enregistrement grave = sinus (1, 55.0, taux, -10.0, 1.0);
    b = analyserEcoute (grave.vue(), taux);
    EXPECT_EQ (devinerParNomEtSpectre ("Bass", b), famille::basse);
    Enregistrement medium = sinus (1, 1000.0, taux, -10.0, 1.0);
    b = analyserEcoute (medium.vue(), taux);
    // A 1 kHz tone has neither lows nor highs, so the Kick name is corrected to inconnue, as with
    // the mid-only profile above.
    EXPECT_EQ (devinerParNomEtSpectre ("Kick", b), famille::inconnue);
}
