#pragma once

#include "arret.h"
#include "reechantillonneur.h"
#include "vue_audio.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace dovrane::autoreglage
{
// What the listening analysis measured on one recording. Missing data shows as
// the initial values: −∞ loudness, NaN ranges, false flags.
struct Bilan
{
    bool valide = false;            // at least one 400 ms block and a finite integrated loudness
    double duree = 0.0;             // seconds analysed (samples / analysis rate)
    bool stereoValide = false;      // two channels and side energy ≥ 1e-7 × mid energy
    double sonieIntegree = -std::numeric_limits<double>::infinity();   // LUFS
    double sonieCourte = -std::numeric_limits<double>::infinity();     // last 3 s block, LUFS
    double sonieMomentanee = -std::numeric_limits<double>::infinity(); // last 400 ms block, LUFS
    double creteVraie = -std::numeric_limits<double>::infinity();      // interpolated peak, dBTP
    double ecartCreteSonie = std::numeric_limits<double>::quiet_NaN(); // creteVraie − sonieIntegree, dB
    double plageSonie = std::numeric_limits<double>::quiet_NaN();      // loudness range, LU
    double coteMilieu = -std::numeric_limits<double>::infinity();      // side/mid energy, dB
    double correlation = 1.0;       // left/right
    bool spectreValide = false;     // the six-band mid total is positive
    double bandes[6] = { 0, 0, 0, 0, 0, 0 }; // share of each band in the six-band mid total, dB, floor −40
    bool totalValide = false;       // mid + side power over all bins is positive
    double coteMilieuGraves = -40.0; // side/mid over 20–150 Hz, dB
    double partBasMedium = 0.0;     // 200–500 Hz share of mid + side, dB
    double partPresence = 0.0;      // 2–5 kHz share of mid + side, dB
    bool bandesStereoValide = false; // two channels and spectreValide
    double coteMilieuBandes[6] = { 0, 0, 0, 0, 0, 0 }; // side/mid per band, dB, floor −60
};

// Whether every measurement of the Bilan is a number: the ones that are there
// finite, the missing ones at their initial values (−∞ loudness, peak and
// side/mid, NaN loudness range). The peak-to-loudness gap is their difference
// and is not looked at. False means the analysis met something that is not a
// number and its Bilan must not be decided on.
bool bilanFini (const Bilan& b) noexcept;

// The six bands, Hz: 20–60, 60–150, 150–400, 400–2000, 2000–6000, 6000–14000.
inline constexpr double limitesBandes[7] = { 20.0, 60.0, 150.0, 400.0, 2000.0, 6000.0, 14000.0 };

// The whole listening analysis of one recording: BS.1770 loudness (integrated,
// last short-term and momentary), EBU loudness range, interpolated peak, stereo
// width and correlation, six-band balance of the mid and side signals.
// Runs on the worker thread with a Mesureur of its own; takes no lock.
//
// A view without channels (samples but no channel, or null channel pointers)
// has nothing to measure: the result is the initial Bilan (valide false,
// duree 0) and nothing is read. The caller reports it as too little audio.
//
// The recording is read in pieces of longueurPieceEcoute samples (the Mesureur's
// measurements do not depend on how its input is cut), and arret (null:
// never) is read before each: once it is raised the analysis throws
// CalculArrete within a few milliseconds, even at 192 kHz.
inline constexpr int longueurPieceEcoute = 8192;
Bilan analyserEcoute (const VueAudio& enregistrement, double frequence, const std::atomic<bool>* arret = nullptr);

// One analysis: built on the stack, prepared once, fed, read once (feeding an
// unprepared Mesureur does nothing).
// Everything is measured at 12, 24, 48, 96 or 192 kHz; a recording at another
// whole rate whose ratio reduces to L/M ≤ 1024 is resampled first, any other
// rate is measured as it is.
class Mesureur
{
public:
    Mesureur() = default;
    Mesureur (const Mesureur&) = delete;
    Mesureur& operator= (const Mesureur&) = delete;

    // Rates, filters, block lengths, FFT and buffers, then reinitialiser.
    void preparer (double frequence, int nombreCanaux);
    // Clears every state, list, ring, sum, spectrum and counter (capacities kept).
    void reinitialiser();
    // Resamples when needed, then traiter. droite may be null (mono).
    void ajouter (const float* gauche, const float* droite, int n);
    // The per-sample work at the analysis rate.
    void traiter (const float* gauche, const float* droite, int n);
    Bilan bilan() const;

    double frequenceEntreeUtilisee() const noexcept { return frequenceEntree; }
    double frequenceDAnalyse() const noexcept { return frequenceAnalyse; }
    bool reechantillonne() const noexcept { return reechantillonner; }
    int facteurHaut() const noexcept { return reechantillonneurs[0].facteurHaut(); }
    int facteurBas() const noexcept { return reechantillonneurs[0].facteurBas(); }
    int nombreCanaux() const noexcept { return canaux; }
    int longueurBlocMomentane() const noexcept { return longueurMomentanee; }
    int pasBlocMomentane() const noexcept { return pasMomentane; }
    int longueurBlocCourt() const noexcept { return longueurCourte; }
    int pasBlocCourt() const noexcept { return pasCourt; }
    int tailleFft() const noexcept { return fftTaille; }
    // The K-weighting stage s (0: shelf, 1: high-pass) as {b0, b1, b2, a1, a2}.
    const double* coefficientsK (int etage) const noexcept { return ponderationK[etage][0].c; }
    std::int64_t nombreEchantillons() const noexcept { return echantillons; }

    // A block length in samples, floor(h · ms / 1000 + 0.5), kept within 1 .. 2^31 − 1:
    // an absurd rate must neither overflow the 32-bit length nor give an empty block.
    static std::int32_t longueurBloc (double frequence, double millisecondes);
    // A hop, floor(longueur · part + 0.5), at least 1 (a hop of 0 would never advance).
    static std::int32_t pasBloc (std::int32_t longueur, double part);

private:
    struct BiquadK
    {
        double c[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 }; // b0, b1, b2, a1, a2
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        double filtrer (double x) noexcept
        {
            const double y = c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    double energieBloc (int n) const;
    void analyserTrame (const std::vector<float>& anneau, std::vector<double>& spectre);
    void fft (std::vector<double>& re, std::vector<double>& im) const;
    void mesurerSpectre (Bilan& b, const std::vector<double>& milieu, const std::vector<double>& cote, double trames) const;

    double frequenceEntree = 48000.0;
    bool reechantillonner = false;
    Reechantillonneur reechantillonneurs[2];
    std::vector<float> tampons[2];
    std::vector<double> cosinus, sinus;
    double frequenceAnalyse = 48000.0;
    std::int32_t canaux = 2;
    BiquadK ponderationK[2][2]; // [stage][channel]
    std::int32_t longueurMomentanee = 19200, pasMomentane = 4800;
    std::int32_t longueurCourte = 144000, pasCourt = 48960;
    std::vector<float> anneauxK[2];
    std::int32_t positionK = 0;
    std::vector<double> energiesMomentanees;
    std::vector<double> energiesCourtes;
    float historiqueCrete[2][4] = { { 0, 0, 0, 0 }, { 0, 0, 0, 0 } };
    double creteMax = 0.0;
    double sommeMilieu = 0.0, sommeCote = 0.0, sommeLR = 0.0, sommeGauche = 0.0, sommeDroite = 0.0;
    std::int32_t fftTaille = 4096, fftPas = 2048;
    std::vector<float> fenetre;
    std::vector<float> anneauMilieu, anneauCote;
    std::int32_t positionFft = 0;
    std::vector<double> travailRe, travailIm;
    std::vector<double> spectreMilieu, spectreCote;
    std::int32_t nombreTrames = 0;
    std::int64_t echantillons = 0;
    std::int64_t derniereCoteNonNulle = 0; // count before the last non-zero side sample
    std::int64_t prochainMomentane = 19200, prochainCourt = 144000, prochaineTrame = 4096; // counts that end the next block and frame
};

// Sum of the bins of a power spectrum (size/2 bins of an FFT of size points)
// between low and high Hz, rounded to the nearest bins, bin 0 excluded.
double sommeBande (const std::vector<double>& spectre, int taille, double frequence, double bas, double haut);

// Linear interpolation between sorted values at fraction p (NaN for no values).
double centile (std::vector<double> valeurs, double p);

// BS.1770 gating: the −70 LUFS absolute gate, then a relative gate rel LU under
// the loudness of what passed. Returns the loudness and the indices kept.
std::pair<double, std::vector<int>> sonieAvecPortes (const std::vector<double>& energies, double relatif);
} // namespace dovrane::autoreglage
