#pragma once

// The decision of the automatic setting: from the captured audio, its rate and
// the host's track name to the track type, the style, low cut and target
// harmonics level of that type, and the Drive at which the engine adds that
// level to this very audio; then the eight settings and the French summary.
//
// Everything here runs on the Auto's worker thread, and on the render threads
// that it starts and joins, and shares nothing: every engine, buffer and list
// is local and the input is read only. A decision renders the whole capture
// through the engine up to 14 times, which is why it never runs on the message
// or the audio thread, and why it spreads those renders over several threads.

#include "resultat.h"
#include "vue_audio.h"

#include <atomic>
#include <exception>
#include <functional>
#include <string>

namespace dovrane::autoreglage {

struct Decision
{
    int type = 12;                 // TypePiste; voixOuInstrument until decided
    bool parNom = false;           // the type came from the track name
    int style = 1;
    double coupeBas = 10.0;        // Hz; 10 is the lowest value and means no low cut
    double cible = -30.0;          // target harmonics level, dB
    double drive = 0.0;            // 0..100 in steps of 0.5
    double niveau = -200.0;        // harmonics level reached at that Drive, dB
    bool driveAuMaximum = false;   // even Drive 100 stays below the target
    std::string message;           // why nothing was decided; empty after a decision
};

struct ChoixDuType
{
    int style;
    double coupeBas;
    double cible;
};

// Style, low cut and target level that go with a TypePiste.
ChoixDuType reglagesDuType (int type) noexcept;

// Level function of the Drive search: harmonics level in dB at a Drive.
using FonctionNiveau = std::function<double (double drive)>;

// Thrown by the Drive search when a level is not a finite number: a render
// whose energies were no numbers measured nothing, and taking it for a level
// would decide a Drive on it.
struct MesureNonFinie : std::exception
{
    const char* what() const noexcept override { return "mesure non finie"; }
};

// Fills d.drive, d.niveau and d.driveAuMaximum for the target d.cible: f(100)
// first (too low: Drive 100 at the maximum), then f(0), then eleven halvings
// of [0, 100] unless an end already meets the target, then one render at the
// chosen Drive. At most 14 calls of f: the value at 100 is not rendered twice.
// Throws MesureNonFinie at the first level that is not finite.
// abreger stops halving as soon as every outcome of the remaining halvings
// rounds to the same Drive: the same decision, bit for bit, with fewer calls.
void chercherDrive (Decision& d, const FonctionNiveau& niveau, bool abreger = false);

// Whether the Drive that the search rounds to is already fixed in [bas, haut]
// after halvingsFaits of its eleven halvings, and which.
bool driveDetermine (double bas, double haut, int halvingsFaits, double& drive) noexcept;

// Energy of what the saturation adds relative to the dry input over the whole
// audio, in dB (-200 when either is zero, NaN when either is not finite), rendered through a fresh engine at
// 4x oversampling in 4096-sample chunks with these settings. Throws
// CalculArrete when arret (null: never) is raised before a chunk.
double niveauApres (const VueAudio& audio, double frequence, int style, double drive, double coupeBas,
                    const std::atomic<bool>* arret = nullptr);

// The search's level function for d: niveauApres with d's style and low cut.
// Holds references to all three arguments.
FonctionNiveau niveauPourDrive (const VueAudio& audio, const double& frequence, const Decision& d);

// The render threads the automatic setting uses: the machine's cores less one
// (the host's audio needs one), 1..8.
int filsParDefaut() noexcept;

// How a decision runs.
struct OptionsCalcul
{
    // Threads that render the Drive search, the calling thread included, taken
    // in 1..8; 1 is the serial search, one fresh engine per render. Any count
    // gives the same decision, bit for bit.
    int fils = filsParDefaut();

    // The owner stores true to stop the decision: it is read between the
    // stages, between pieces of the listening analysis and between the chunks
    // of every render, so the decision ends within a few milliseconds with
    // texteArrete as its message. No render starts after it; the render
    // threads are joined before the decision returns.
    const std::atomic<bool>* arret = nullptr;

    // Called on the rendering thread as each render of the search starts, with
    // its Drive (after the stop check). An exception ends the decision.
    std::function<void (double drive)> avantRendu;
};

// The message of a decision stopped through OptionsCalcul::arret.
inline constexpr const char* texteArrete = "le calcul a \xc3\xa9t\xc3\xa9 arr\xc3\xaat\xc3\xa9";

// The message of a decision whose listening analysis or render measured
// something that is not a finite number: the Auto's own words for a
// computation that failed, and nothing is applied.
inline constexpr const char* texteEchoue = "le calcul a \xc3\xa9" "chou\xc3\xa9";

// Type, per-type choices and Drive; d.message set when nothing can be decided.
// Without options: the default options (filsParDefaut() threads, no stop request).
Decision decider (const VueAudio& audio, double frequence, const std::string& nomPiste,
                  const OptionsCalcul& options);
Decision decider (const VueAudio& audio, double frequence, const std::string& nomPiste);

// The eight settings in application order.
std::vector<Reglage> reglagesDe (const Decision& d);

// The one-line French summary of a decision (UTF-8).
std::string resumeDe (const Decision& d);

// decider, then the settings and the summary, or the error text.
Resultat resultatDe (const Decision& d);
Resultat calculer (const VueAudio& audio, double frequence, const std::string& nomPiste,
                   const OptionsCalcul& options);
Resultat calculer (const VueAudio& audio, double frequence, const std::string& nomPiste);

} // namespace dovrane::autoreglage
