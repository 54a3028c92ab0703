#pragma once

#include "mesureur.h"
#include "vue_audio.h"

#include <string>
#include <vector>

// Guessing the kind of track: from the host's track name first (keyword lists
// tested in a fixed order), corrected by the measured spectrum when it flatly
// contradicts the name, else from the sound itself (a peak envelope tells
// percussive material apart, the band shares do the rest). Pure functions, run
// on the automatic setting's worker thread.

namespace dovrane::autoreglage
{
// TypePiste: what the decision chooses by (index = value).
namespace type
{
enum TypePiste : int
{
    voix = 0,
    choeurs = 1,
    kick = 2,
    caisseClaire = 3,
    charley = 4,
    batterie = 5,
    basse = 6,
    sub808 = 7,
    lead = 8,
    accords = 9,
    effets = 10,
    busMix = 11,
    voixOuInstrument = 12
};
} // namespace type

// FamilleNom: the family given by a name or a spectrum.
namespace famille
{
enum FamilleNom : int
{
    kick = 0,
    caisse = 1,
    charley = 2,
    basse = 3,
    sub = 4,
    voix = 5,
    choeurs = 6,
    instrument = 7,
    nappes = 8,
    effets = 9,
    kit = 10,
    inconnue = 11,
    bus = 12
};
} // namespace famille

// The type's display name in UTF-8 ("Instrument" for a value outside 0..12).
const char* nomDuType (int typePiste);

// The TypePiste a family stands for; -1 for inconnue or a value outside the table.
int typeDeFamille (int familleNom);

// Family from the track name's UTF-8 bytes (only ASCII letters are lower-cased).
int devinerParNom (const std::string& nom);
bool estBus (const std::string& nom);

// sub, basse, charley or inconnue from the band shares alone.
int devinerParSpectre (const Bilan& b);

// A family already found from a name, replaced by the spectrum's guess when the
// measured bands contradict it (kick, basse or sub without lows, charley without
// highs, or no family at all). bus and the other families are kept; so is
// everything when the Bilan or its spectrum is not valid.
int corrigerParSpectre (int familleDuNom, const Bilan& b);
int devinerParNomEtSpectre (const std::string& nom, const Bilan& b);

// The type by the sound: percussive or not, then the bands.
int typeParLeSon (const VueAudio& audio, double frequence, const Bilan& b);

// Peak level in dB (−200 for silence) of each whole 10 ms window, channels 0 and 1.
// Empty when the view has no channel or is shorter than one window.
std::vector<double> enveloppe (const VueAudio& audio, double frequence);

// At least 3 loud onsets, 60 % of which fall by 12 dB within 250 ms.
bool estPercussif (const std::vector<double>& env);

// Text tests on bytes.
std::string minuscules (std::string texte);
bool contientUn (const std::string& texte, const std::vector<const char*>& mots);
bool commenceParUn (const std::string& texte, const std::vector<const char*>& mots);
bool contientRim (const std::string& texteMinuscule);
} // namespace dovrane::autoreglage
