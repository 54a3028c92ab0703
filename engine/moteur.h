#pragma once

// The saturation engine. One Moteur holds every coefficient, filter state,
// delay line and scratch array of the chain, so that processing allocates
// nothing: only preparer() touches the heap.
//
// Lifecycle: construct -> preparer() -> traiter() any number of times with any
// block size -> destroy. preparer() again whenever the rate or the channel
// layout changes. One thread at a time per engine; no lock anywhere.
//
// The engine works in sub-blocks of at most 32 samples that end on multiples
// of 32 of a running sample counter: the output is bit-identical whatever the
// caller's block sizes.

#include <atomic>
#include <cstdint>
#include <vector>

#include "demi_bande.h"
#include "filtres_styles.h"

// Settings of one block, built by the caller.
struct ReglagesMoteur
{
    int32_t style = 0;      // 0 Warm, 1 Tube, 2 Tape, 3 Crunch, 4 Fuzz, 5 Bit
    float drive = 25.0f;    // percent
    float ton = 0.0f;       // tone tilt, -100 .. 100
    float caractere = 0.0f; // character (bias), -100 .. 100
    float coupeBas = 10.0f; // low-cut frequency in Hz; 10 means off
    float mix = 100.0f;     // wet share, percent
    float sortie = 0.0f;    // output level, dB
    bool autoGain = false;
};

// Targets and smoothed values of the seven continuous settings.
struct EtatReglages
{
    double drive;     // percent, 0 .. 100
    double caractere; // -100 .. 100
    double ton;       // -100 .. 100
    double coupeBas;  // log2(f / 10): 0 (10 Hz) .. 6.643856189774724 (1000 Hz)
    double sortie;    // dB, -18 .. 18
    double mix;       // 0 .. 1
    double autoGain;  // weight 0 .. 1

    // True only when all seven values are equal (NaN equals nothing).
    bool operator==(const EtatReglages& autre) const;
    bool operator!=(const EtatReglages& autre) const { return !(*this == autre); }
};

// Transposed direct form II state of one biquad.
struct EtatBiquad
{
    double s1 = 0.0;
    double s2 = 0.0;
};

// The filter chain of one style: 0 pre section (drive-weighted), 1 and 2 the
// pre-emphasis, 3 and 4 their exact inverses, 5..7 post sections
// (drive-weighted). A section whose flag is false is skipped.
struct ChaineStyle
{
    Biquad sections[8];
    bool actif[6] = {false, false, false, false, false, false};
    EtatBiquad etats[8][2];
};

class Moteur
{
public:
    Moteur();
    ~Moteur();
    Moteur(const Moteur&) = delete;
    Moteur& operator=(const Moteur&) = delete;

    // Chooses the oversampling (16x up to 50 kHz, 8x up to 100 kHz, 4x above,
    // 4x at any rate in mode 4), designs every rate-dependent filter, sizes every
    // buffer and resets. A rate that is not positive and finite is taken as
    // 48 kHz. tailleBloc and nombreCanaux have no effect (two channels always
    // exist, sub-blocks are 32 samples). The only call that allocates.
    void preparer(double frequenceHote, int tailleBloc, int nombreCanaux, int mode);

    // Clears the running state; keeps coefficients and sizes.
    void reinitialiser();

    // Processes `nombre` samples of 1 or 2 channels in place. When sortieAjout
    // is not null it receives `nombre` samples of the added signal. Does nothing
    // before the first preparer().
    void traiter(float* const* signaux, int nombreCanaux, int nombre, const ReglagesMoteur& reglages,
                 float* sortieAjout);

    // One step of the settings smoothing; true when all seven values settled.
    bool lisserReglages();

    // The per-sample chain of one sub-block of 1 to 32 samples.
    void traiterBloc(float* signaux[2], int nombreCanaux, int nombre, float* sortieAjout);

    // Coefficients of the filters that follow the smoothed settings: the
    // drive-weighted style sections, the low cut, the tone tilt.
    void majFiltresDrive(double drive);
    void majCoupeBas();
    void majTon();

    // Fills the four per-sample bias arrays of one slot and channel.
    void calculerBiais(int slot, int style, int canal, int nombre);

    // --- Fields, in the order the rest of the program knows them. ---

    // Sums of the band-limited squared added signal and delayed dry signal over
    // every processed sample and channel; the owner reads and clears them.
    double energieAjout = 0.0;
    double energieSec = 0.0;

    double frequence = 48000.0;
    // Read by the editor's thread while preparer() may write them.
    std::atomic<int32_t> facteur{16};
    int32_t etages = 4;
    std::atomic<int32_t> latence{1};
    int32_t complement = 0;
    std::vector<DemiBande> demiBandes;

    double tempsLissage = 0.005;
    double coefLissage = 1.0;
    double coefMoyenne = 1.0;
    double coefCorrection = 1.0;
    double coefContinu = 1.0;
    double coefMontee = 1.0;
    double coefDescente = 1.0;

    EtatReglages lisse{25.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0};
    EtatReglages cible{25.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0};
    bool enLissage = false;
    bool premierAppel = true;
    bool prepare = false;
    bool amorcer = true;

    int32_t stylePrecedent = 0;
    int32_t styleCourant = 0;
    int32_t styleCible = 0;
    double fondu = 1.0;
    double pasFondu = 1.0;

    double driveFiltres = -1.0;
    double coupeBasFiltre = -1.0;
    double tonFiltre = -1e9;

    ChaineStyle chaines[6];

    Biquad kEtage1;
    Biquad kEtage2;
    EtatBiquad kEtats[2][2][2]; // [0 dry, 1 processed][stage][channel]

    Biquad passeBas;
    EtatBiquad passeBasEtats[4][2]; // [added 1st, added 2nd, dry 1st, dry 2nd][channel]

    double svfK = 1.4142135623730951;
    double svfA1 = 1.0, svfA2 = 0.0, svfA3 = 0.0;
    double svfIc1[2] = {0.0, 0.0};
    double svfIc2[2] = {0.0, 0.0};

    double gainTon = 1.0;
    double gainTonDebut = 1.0;
    double coefTon = 0.0;
    double etatTon[2] = {0.0, 0.0};

    double continuAjout[2] = {0.0, 0.0};
    double suiviEnveloppe[2] = {0.0, 0.0};

    double moyenneSec = 0.0;
    double moyenneTraitee = 0.0;
    double correctionAuto = 0.0;
    // Automatic gain in dB applied to the last processed sample.
    double gainAutoApplique = 0.0;

    double phaseBit[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    float dernierBiais[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    float valeurTenue[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};

    std::vector<float> retardSec[2];
    std::vector<float> retardGraves[2];
    std::vector<float> retardReference[2];
    std::vector<float> retardComplement[2];
    int32_t positionRetard = 0;
    int32_t positionComplement = 0;
    int64_t compteur = 0;

    std::vector<float> tamponsHauts[2];

    float entreeSur[2][32] = {};
    float sortieSur[2][32] = {};
    float secRetarde[2][32] = {};
    float gravesRetardes[2][32] = {};
    float referenceRetardee[2][32] = {};
    float enveloppe[2][32] = {};
    double sommeAjout[32] = {};
    double poidsFondu[32] = {};
    double quantiteCoupeBas[32] = {};
    double gainSortie[32] = {};
    double mixLisse[32] = {};
    double poidsAutoGain[32] = {};
    float gainDrive[2][33] = {};
    float compensation[2][33] = {};
    float biaisReglage[2][32] = {};
    double caractereLisse[32] = {};
    float pasBit[2][32] = {};
    float rapportBit[2][32] = {};
    // [slot][channel][sample], written by calculerBiais before the kernels read
    // them; zeroed here so that nothing ever reads indeterminate memory.
    float biaisEchantillon[2][2][32] = {};
    float courbeBiais[2][2][32] = {};
    float argumentBiais[2][2][32] = {};
    float facteurPente[2][2][32] = {};

    double cacheDrive[2] = {-1.0, -1.0};
    double cacheGain[2] = {1.0, 1.0};
    int32_t cacheStyle[2] = {-1, -1};

private:
    // Values derived from smoothed settings, recomputed only when their inputs
    // change (the same pure functions give the same results, so the caches
    // change no output).
    double cacheBitDrive[2] = {-1.0, -1.0};
    double cacheBitCaractere[2] = {-1e9, -1e9};
    float cacheBitPas[2] = {0.0f, 0.0f};
    float cacheBitRapport[2] = {0.0f, 0.0f};
    double cacheBiaisCaractere[2] = {-1e9, -1e9};
    int32_t cacheBiaisStyle[2] = {-1, -1};
    float cacheBiais[2] = {0.0f, 0.0f};
    // The bias terms calculerBiais computed last for the first sample of a
    // slot and channel, and the style and bias they belong to.
    struct EntreeBiais
    {
        int32_t style = -1;
        double biais = 0.0;
        float courbe = 0.0f, argument = 0.0f, pente = 0.0f;
    };
    EntreeBiais cacheTermesBiais[2][2];
    double cacheCoupeBas = -1.0;
    double cacheQuantite = 0.0;
    double cacheSortie = 0.0;
    double cacheGainSortie = 1.0;
    int32_t positionFinComplement = 0;

    // The per-sample settings arrays of a sub-block: smoothing steps, crossfade
    // weight, drive gains, bias, Bit settings, low-cut amount, mix and gains.
    void reglagesParEchantillon(int nombre, bool enFondu);
    // Dry delay, low cut, pre sections and level envelope, both channels at once.
    void chainePre(int nombreCanaux, float* const* signaux, int nombre);
    // Bias terms, up-sampling, the style kernels and down-sampling of one channel.
    void partieSurechantillonnee(int canal, int nombre, bool enFondu);
    // Inverse and post sections, tone tilt, measures, automatic gain and output;
    // debutTranche is the sub-block's first sample within its 32-sample slice.
    void chainePost(int nombreCanaux, float* const* signaux, int nombre, int debutTranche,
                    float* sortieAjout);
    // Clears the recursive states that ran away or sank towards denormals.
    void eteindreEtats(int nombreCanaux);
};

// The engine runs its filters and kernels on wider vectors (AVX2) when the
// processor has them; both paths give the same bits. permettreVoiesLarges(false)
// forces the SSE2 path (tests, benchmarks); it returns whether AVX2 is present.
// voiesLarges() tells whether the wide path is in use.
bool permettreVoiesLarges(bool permis);
bool voiesLarges();
