/*
 * Measures a capture for the listening analysis. preparer must come first: it picks the analysis
 * rate, resampling by a small integer ratio to 48 kHz times a power of two when it can, and sizes
 * the weighting filters, the block ring and the FFT for that rate. Each sample fed through ajouter
 * then updates the stereo sums, a two-stage weighted ring from which overlapping block energies
 * are taken, an interpolated peak, and mid and side rings that a windowed FFT accumulates into
 * spectra. bilan turns all of this into gated loudness, loudness range, peak, band shares and
 * stereo figures, and analyserEcoute runs the whole sequence over a VueAudio with stop checks.
 */
#include "mesureur.h"

#include <algorithm>
#include <cmath>

namespace dovrane::autoreglage
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double moinsInfini = -std::numeric_limits<double>::infinity();

// The 1e-20 floor turns a zero power into -200 dB rather than minus infinity; a NaN power also
// gives -200, since std::max keeps its first argument when the comparison fails.
double puissanceEnDb (double x) { return 10.0 * std::log10 (std::max (1e-20, x)); }
double sonieDuBloc (double energie) { return puissanceEnDb (energie) - 0.691; }

// lround of a value first kept inside [bas, haut]: the clamp then cannot change
// the result for ordinary values, and an infinite ratio no longer reaches lround.
long arrondiBorne (double x, double bas, double haut)
{
    // Example: log2(44100 / 48000) ≈ -0.12 rounds to 0, and log2(96000 / 48000) = 1 gives 1; an
    // infinite log2 is clamped to the bound first.
    return std::lround (std::min (haut, std::max (bas, x)));
}

// Euclid's algorithm on the two integer rates: pgcd(44100, 48000) = 300, which gives the ratio 160
// / 147 in preparer.
std::int64_t pgcd (std::int64_t a, std::int64_t b)
{
    while (b != 0)
    {
        const std::int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// Index of a bin, floor(x + 0.5), for a value that may be far outside int.
int binArrondi (double x)
{
    // A NaN fails the first test and takes the low bound, so no cast of an out-of-range value to
    // int can happen.
    const double v = std::floor (x + 0.5);
    if (! (v > -1.0e9))
        return -1000000000;
    if (v > 1.0e9)
        return 1000000000;
    return static_cast<int> (v);
}
} // namespace

// Rounded sample count of a block, kept in 1..INT32_MAX, with NaN giving 1: 400 ms at 48 kHz is
// 19200 samples.
std::int32_t Mesureur::longueurBloc (double frequence, double millisecondes)
{
    const double v = std::floor (frequence * millisecondes / 1000.0 + 0.5);
    if (! (v >= 1.0))
        return 1;
    if (v >= 2147483647.0)
        return 2147483647;
    return static_cast<std::int32_t> (v);
}

// Hop as a rounded fraction of the block length, at least 1: 19200 × 0.25 = 4800.
std::int32_t Mesureur::pasBloc (std::int32_t longueur, double part)
{
    const double v = std::floor (static_cast<double> (longueur) * part + 0.5);
    if (! (v >= 1.0))
        return 1;
    if (v >= 2147483647.0)
        return 2147483647;
    return static_cast<std::int32_t> (v);
}

void Mesureur::preparer (double frequence, int nombre)
{
    // A rate that is zero, negative or NaN is taken as 48 kHz. Any count below 2 is mono and any
    // count above 2 is analysed as two channels.
    frequenceEntree = frequence > 0.0 ? frequence : 48000.0;
    canaux = nombre < 2 ? 1 : 2;

    const long k = arrondiBorne (std::log2 (frequenceEntree / 48000.0), -2.0, 2.0);
    const double cibleRate = 48000.0 * std::ldexp (1.0, static_cast<int> (k));
    reechantillonner = false;
    frequenceAnalyse = frequenceEntree;

    // Resampling needs a finite rate more than 0.5 Hz away from the target that is an integer to
    // within 1e-6; any other rate is analysed as it is. For 44100 the target is 48000, the gcd is
    // 300, so l = 160 and m = 147, both within 1024, and the analysis runs at 48 kHz. When either
    // term exceeds 1024, the input rate is kept and the filters below are designed for it.
    const bool representable = std::isfinite (frequenceEntree) && frequenceEntree < 1.0e15;
    if (representable && std::abs (frequenceEntree - cibleRate) > 0.5
        && std::abs (frequenceEntree - static_cast<double> (std::lround (frequenceEntree))) < 1e-6)
    {
        const std::int64_t e = std::lround (frequenceEntree);
        const std::int64_t f = std::lround (cibleRate);
        const std::int64_t g = pgcd (e, f);
        const std::int64_t l = f / g;
        const std::int64_t m = e / g;
        // A positive rate under 0.5 Hz rounds to 0: M = 0 would never advance
        // the output instant and the resampler would loop without end.
        if (e > 0 && l <= 1024 && m <= 1024)
        {
            for (auto& r : reechantillonneurs)
                r.concevoir (static_cast<int> (l), static_cast<int> (m));
            frequenceAnalyse = cibleRate;
            reechantillonner = true;
        }
    }

    // K-weighting: the standard's table at 48 kHz, the analogue prototype's
    // bilinear transform at any other rate.
    const double h = frequenceAnalyse;
    double etage1[5], etage2[5];
    // The analysis rate is within 0.5 Hz of 48 kHz either after resampling or when the input
    // already is.
    if (std::abs (h - 48000.0) < 0.5)
    {
        const double t1[5] = { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        const double t2[5] = { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
        std::copy (t1, t1 + 5, etage1);
        std::copy (t2, t2 + 5, etage2);
    }
    else
    {
        {
            const double kk = std::tan (5284.078578647628 / h);
            const double vh = std::pow (10.0, 0.19999219269866736);
            const double vb = std::pow (vh, 0.4996667741545416);
            const double q = 0.7071752369554196;
            const double a0 = kk / q + 1.0 + kk * kk;
            etage1[0] = (vb * kk / q + vh + kk * kk) / a0;
            etage1[1] = 2.0 * (kk * kk - vh) / a0;
            etage1[2] = (vh - vb * kk / q + kk * kk) / a0;
            etage1[3] = 2.0 * (kk * kk - 1.0) / a0;
            etage1[4] = (1.0 - kk / q + kk * kk) / a0;
        }
        {
            const double kk = std::tan (119.8061151453059 / h);
            const double q = 0.5003270373238773;
            const double a0 = kk / q + 1.0 + kk * kk;
            etage2[0] = 1.0;
            etage2[1] = -2.0;
            etage2[2] = 1.0;
            etage2[3] = 2.0 * (kk * kk - 1.0) / a0;
            etage2[4] = (1.0 - kk / q + kk * kk) / a0;
        }
    }
    // Both channels get the same coefficients with their state cleared; a mono analysis uses only
    // the first.
    for (int c = 0; c < 2; ++c)
    {
        ponderationK[0][c] = BiquadK {};
        ponderationK[1][c] = BiquadK {};
        std::copy (etage1, etage1 + 5, ponderationK[0][c].c);
        std::copy (etage2, etage2 + 5, ponderationK[1][c].c);
    }

    // At 48 kHz the short block is 19200 samples with a 4800 hop, and the long block is 144000
    // with a 48960 hop.
    longueurMomentanee = longueurBloc (h, 400.0);
    pasMomentane = pasBloc (longueurMomentanee, 0.25);
    longueurCourte = longueurBloc (h, 3000.0);
    // The double just under 0.34 (1 − 0.66 as computed): it fixes the 3 s hop at 48960 at 48 kHz.
    pasCourt = pasBloc (longueurCourte, 0.33999999999999997);

    // Each ring is as long as the longest block, so energieBloc can read either block length from
    // it.
    for (auto& a : anneauxK)
        a.assign (static_cast<size_t> (longueurCourte), 0.0f);

    // The FFT size scales with the analysis rate, 4096 at 48 kHz, 8192 at 96 kHz, 2048 at 24 kHz,
    // kept in 1024..32768; frames overlap by half and use a Hann window.
    const long r = arrondiBorne (std::log2 (h / 48000.0), -2.0, 3.0);
    fftTaille = static_cast<std::int32_t> (std::ldexp (4096.0, static_cast<int> (r)));
    fftPas = fftTaille / 2;
    fenetre.resize (static_cast<size_t> (fftTaille));
    for (int i = 0; i < fftTaille; ++i)
        fenetre[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * i / (fftTaille - 1)));
    anneauMilieu.assign (static_cast<size_t> (fftTaille), 0.0f);
    anneauCote.assign (static_cast<size_t> (fftTaille), 0.0f);
    travailRe.assign (static_cast<size_t> (fftTaille), 0.0);
    travailIm.assign (static_cast<size_t> (fftTaille), 0.0);
    cosinus.assign (static_cast<size_t> (fftTaille), 0.0);
    sinus.assign (static_cast<size_t> (fftTaille), 0.0);
    // Twiddle table by stage: the stage of span kk uses entries kk − 1 to 2kk − 2, so all stages
    // fill fftTaille − 1 entries, in the layout fft reads through cosinus + (n − 1).
    for (int kk = 1; kk < fftTaille; kk *= 2)
        for (int i = 0; i < kk; ++i)
        {
            cosinus[static_cast<size_t> (kk + i - 1)] = std::cos (-pi * i / kk);
            sinus[static_cast<size_t> (kk + i - 1)] = std::sin (-pi * i / kk);
        }
    spectreMilieu.assign (static_cast<size_t> (fftTaille / 2), 0.0);
    spectreCote.assign (static_cast<size_t> (fftTaille / 2), 0.0);

    energiesMomentanees.reserve (40000);
    energiesCourtes.reserve (4000);
    // reinitialiser also sets the first block and frame deadlines from the lengths just computed,
    // so preparer leaves the meter ready for ajouter.
    reinitialiser();
}

// Clears every accumulator but keeps the design from preparer; the resamplers are reset only when
// they are in use.
void Mesureur::reinitialiser()
{
    if (reechantillonner)
        for (auto& r : reechantillonneurs)
            r.reinitialiser();
    for (auto& t : tampons)
        t.clear();
    for (auto& etage : ponderationK)
        for (auto& f : etage)
            f.x1 = f.x2 = f.y1 = f.y2 = 0.0;
    for (auto& a : anneauxK)
        std::fill (a.begin(), a.end(), 0.0f);
    positionK = 0;
    energiesMomentanees.clear();
    energiesCourtes.clear();
    for (auto& h : historiqueCrete)
        std::fill (h, h + 4, 0.0f);
    creteMax = 0.0;
    sommeMilieu = sommeCote = sommeLR = sommeGauche = sommeDroite = 0.0;
    std::fill (anneauMilieu.begin(), anneauMilieu.end(), 0.0f);
    std::fill (anneauCote.begin(), anneauCote.end(), 0.0f);
    positionFft = 0;
    std::fill (spectreMilieu.begin(), spectreMilieu.end(), 0.0);
    std::fill (spectreCote.begin(), spectreCote.end(), 0.0);
    nombreTrames = 0;
    echantillons = 0;
    // Half the minimum keeps compte − derniereCoteNonNulle from overflowing while making it exceed
    // fftTaille, so the side spectrum is skipped until a non-zero side sample arrives.
    derniereCoteNonNulle = std::numeric_limits<std::int64_t>::min() / 2;
    // The first block ends once its length has been counted, that is once the ring holds a full
    // block.
    prochainMomentane = longueurMomentanee;
    prochainCourt = longueurCourte;
    prochaineTrame = fftTaille;
}

void Mesureur::ajouter (const float* gauche, const float* droite, int n)
{
    // A null left channel or a non-positive count adds nothing.
    if (gauche == nullptr || n <= 0)
        return;
    if (! reechantillonner)
    {
        traiter (gauche, droite, n);
        return;
    }
    tampons[0].clear();
    tampons[1].clear();
    reechantillonneurs[0].traiter (gauche, n, tampons[0]);
    // A stereo meter given no right channel leaves the second buffer empty and passes null, so
    // traiter analyses the left channel twice.
    const bool avecDroite = canaux == 2 && droite != nullptr;
    if (avecDroite)
        reechantillonneurs[1].traiter (droite, n, tampons[1]);
    // Both resamplers advance alike, so the two buffers have the same length.
    const size_t taille = tampons[0].size();
    for (size_t debut = 0; debut < taille;)
    {
        // The resampled output is passed on in runs of at most 2^30 samples so that each count
        // fits traiter's int.
        const int morceau = static_cast<int> (std::min<size_t> (taille - debut, 1u << 30));
        traiter (tampons[0].data() + debut, avecDroite ? tampons[1].data() + debut : nullptr, morceau);
        debut += static_cast<size_t> (morceau);
    }
}

void Mesureur::traiter (const float* gauche, const float* droite, int n)
{
    // Before preparer there are no rings to write into.
    if (gauche == nullptr || n <= 0 || anneauxK[0].empty() || anneauMilieu.empty())
        return;
    const bool stereo = canaux == 2 && droite != nullptr;
    // Mono uses the left channel as the right: the side signal is then zero and every stereo sum
    // describes identical channels.
    if (! stereo)
        droite = gauche;
    const int canauxK = canaux == 2 ? 2 : 1;

    for (int i = 0; i < n; ++i)
    {
        const float echantillon[2] = { gauche[i], droite[i] };
        const double l = echantillon[0];
        const double r = echantillon[1];
        const double milieu = (l + r) * 0.5;
        const double cote = (l - r) * 0.5;
        sommeMilieu += milieu * milieu;
        sommeCote += cote * cote;
        sommeLR += l * r;
        sommeGauche += l * l;
        sommeDroite += r * r;

        for (int c = 0; c < canauxK; ++c)
        {
            const double etage1 = ponderationK[0][c].filtrer (echantillon[c]);
            // The first stage's output is rounded to float before the second stage.
            const double etage2 = ponderationK[1][c].filtrer (static_cast<float> (etage1));
            anneauxK[c][static_cast<size_t> (positionK)] = static_cast<float> (etage2);
        }
        // positionK moves on to the oldest entry, which is where energieBloc counts back from.
        positionK = positionK + 1 >= longueurCourte ? 0 : positionK + 1;

        // Interpolated peak: Catmull-Rom between the two middle samples of the
        // last four, at quarter steps, once the history holds real samples.
        const bool evaluer = echantillons > 2;
        for (int c = 0; c < canauxK; ++c)
        {
            float* h = historiqueCrete[c];
            h[0] = h[1];
            h[1] = h[2];
            h[2] = h[3];
            h[3] = echantillon[c];
            if (! evaluer)
                continue;
            const double p0 = h[0], p1 = h[1], p2 = h[2], p3 = h[3];
            double m = std::max (creteMax, std::abs (p1));
            for (const double t : { 0.25, 0.5, 0.75 })
            {
                const double v = 0.5 * ((p2 - p0) * t + 2.0 * p1 + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * t * t
                                        + (3.0 * p1 - p0 - 3.0 * p2 + p3) * t * t * t);
                m = std::max (m, std::abs (v));
            }
            creteMax = m;
        }

        // After the increment below, positionFft points at the oldest sample of the mid and side
        // rings, which analyserTrame uses to read a frame in time order.
        anneauMilieu[static_cast<size_t> (positionFft)] = static_cast<float> (milieu);
        anneauCote[static_cast<size_t> (positionFft)] = static_cast<float> (cote);
        // The float comparison matches what the side ring stores, so a side value that rounds to
        // zero does not count.
        if (static_cast<float> (cote) != 0.0f)
            derniereCoteNonNulle = echantillons;
        positionFft = positionFft + 1 >= fftTaille ? 0 : positionFft + 1;

        // A block ends at every count c ≥ length with (c − length) a multiple of
        // the hop: the next such count is kept instead of dividing every sample.
        const std::int64_t compte = ++echantillons;
        // With the defaults at 48 kHz the short blocks end at counts 19200, 24000, 28800 and so
        // on.
        if (compte == prochainMomentane)
        {
            energiesMomentanees.push_back (energieBloc (longueurMomentanee));
            prochainMomentane += pasMomentane;
        }
        if (compte == prochainCourt)
        {
            energiesCourtes.push_back (energieBloc (longueurCourte));
            prochainCourt += pasCourt;
        }
        // Frames end at fftTaille and then every half frame, for example 4096, 6144, 8192 at 48
        // kHz.
        if (compte == prochaineTrame)
        {
            analyserTrame (anneauMilieu, spectreMilieu);
            // A side ring of zeros (a mono source on two channels) would add exact
            // zeros to its spectrum: its transform is skipped, the result is the same.
            if (canaux == 2 && compte - derniereCoteNonNulle <= fftTaille)
                analyserTrame (anneauCote, spectreCote);
            ++nombreTrames;
            prochaineTrame += fftPas;
        }
    }
}

// Sums each channel's mean square over the last n weighted samples, adding the channels rather
// than averaging them; n is capped at the ring length.
double Mesureur::energieBloc (int n) const
{
    const int taille = longueurCourte;
    n = std::min (n, taille);
    if (n <= 0)
        return 0.0;
    // The n entries before positionK, in at most two runs of the ring.
    const int debut = positionK - n >= 0 ? positionK - n : positionK - n + taille;
    double total = 0.0;
    const int canauxK = canaux == 2 ? 2 : 1;
    for (int c = 0; c < canauxK; ++c)
    {
        const float* a = anneauxK[c].data();
        double somme = 0.0;
        const int fin1 = std::min (taille, debut + n);
        for (int i = debut; i < fin1; ++i)
            somme += static_cast<double> (a[i]) * static_cast<double> (a[i]);
        for (int i = 0, reste = n - (fin1 - debut); i < reste; ++i)
            somme += static_cast<double> (a[i]) * static_cast<double> (a[i]);
        total += somme / n;
    }
    return total;
}

// Reads the ring from its oldest sample, windows it, transforms it, and adds the power of bins 0
// to size/2 − 1 into spectre; mesurerSpectre divides by the frame count to average it.
void Mesureur::analyserTrame (const std::vector<float>& anneau, std::vector<double>& spectre)
{
    const int taille = fftTaille;
    for (int i = 0; i < taille; ++i)
    {
        const int j = i + positionFft < taille ? i + positionFft : i + positionFft - taille;
        travailRe[static_cast<size_t> (i)] =
            static_cast<double> (anneau[static_cast<size_t> (j)]) * static_cast<double> (fenetre[static_cast<size_t> (i)]);
        travailIm[static_cast<size_t> (i)] = 0.0;
    }
    fft (travailRe, travailIm);
    for (int i = 0; i < taille / 2; ++i)
        spectre[static_cast<size_t> (i)] += travailRe[static_cast<size_t> (i)] * travailRe[static_cast<size_t> (i)]
                                            + travailIm[static_cast<size_t> (i)] * travailIm[static_cast<size_t> (i)];
}

// In-place radix-2 transform with twiddles e^(−iπk/n), so it needs a power-of-two size, as every
// size from preparer is. The first loop reorders the input by bit-reversed index.
void Mesureur::fft (std::vector<double>& re, std::vector<double>& im) const
{
    const int taille = static_cast<int> (re.size());
    for (int a = 0, j = 0; a < taille - 1; ++a)
    {
        if (a < j)
        {
            std::swap (re[static_cast<size_t> (a)], re[static_cast<size_t> (j)]);
            std::swap (im[static_cast<size_t> (a)], im[static_cast<size_t> (j)]);
        }
        int k = taille / 2;
        while (k > 0 && j >= k)
        {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    // Each butterfly m, m + n with twiddle b = m mod 2n is independent of the
    // others of its stage: walking them group by group gives the same values
    // as walking them twiddle by twiddle, with contiguous memory access.
    double* __restrict r = re.data();
    double* __restrict i = im.data();
    for (int n = 1; n < taille; n *= 2)
    {
        const double* __restrict wr = cosinus.data() + (n - 1);
        const double* __restrict wi = sinus.data() + (n - 1);
        for (int groupe = 0; groupe < taille; groupe += 2 * n)
            for (int b = 0; b < n; ++b)
            {
                const int p = groupe + b, q = groupe + b + n;
                const double tr = wr[b] * r[q] - wi[b] * i[q];
                const double ti = wr[b] * i[q] + wi[b] * r[q];
                r[q] = r[p] - tr;
                i[q] = i[p] - ti;
                r[p] += tr;
                i[p] += ti;
            }
    }
}

// Sums the spectrum bins whose rounded centre frequency lies in [bas, haut]. Bin 0 is always left
// out, and the upper end is kept inside the spectrum. Example: at 48 kHz with 4096 points, 20 to
// 150 Hz gives bins 2 to 13. An empty range returns 0.
double sommeBande (const std::vector<double>& spectre, int taille, double frequence, double bas, double haut)
{
    const int premier = std::max (1, binArrondi (taille * bas / frequence));
    const int dernier = std::min ({ binArrondi (taille * haut / frequence), taille / 2 - 1, static_cast<int> (spectre.size()) - 1 });
    if (dernier < premier)
        return 0.0;
    double somme = 0.0;
    for (int i = premier; i <= dernier; ++i)
        somme += spectre[static_cast<size_t> (i)];
    return somme;
}

// Percentile by linear interpolation on a sorted copy: five values at p = 0.95 give x = 3.8, so v3
// + 0.8 × (v4 − v3). An empty list gives NaN.
double centile (std::vector<double> valeurs, double p)
{
    if (valeurs.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort (valeurs.begin(), valeurs.end());
    const double x = static_cast<double> (valeurs.size() - 1) * p;
    const size_t bas = static_cast<size_t> (std::floor (x));
    const size_t haut = static_cast<size_t> (std::ceil (x));
    if (bas == haut)
        return valeurs[bas];
    return valeurs[bas] + (valeurs[haut] - valeurs[bas]) * (x - static_cast<double> (bas));
}

// Two-gate loudness. Blocks above -70 are kept first. Of those, only blocks more than relatif dB
// above the loudness of their mean energy stay. The loudness of the mean energy of the kept blocks
// is returned with their indices. With no block above -70 the result is minus infinity with no
// indices; when the second gate keeps nothing, the first gate's result is returned.
std::pair<double, std::vector<int>> sonieAvecPortes (const std::vector<double>& energies, double relatif)
{
    std::vector<int> absolus;
    double somme = 0.0;
    for (size_t i = 0; i < energies.size(); ++i)
        if (sonieDuBloc (energies[i]) > -70.0)
        {
            absolus.push_back (static_cast<int> (i));
            somme += energies[i];
        }
    if (absolus.empty())
        return { moinsInfini, {} };

    const double portee = sonieDuBloc (somme / static_cast<double> (absolus.size()));
    std::vector<int> gardes;
    double sommeGardee = 0.0;
    for (const int i : absolus)
    {
        const double s = sonieDuBloc (energies[static_cast<size_t> (i)]);
        if (s > -70.0 && s > portee + relatif)
        {
            gardes.push_back (i);
            sommeGardee += energies[static_cast<size_t> (i)];
        }
    }
    if (gardes.empty())
        return { portee, absolus };
    return { sonieDuBloc (sommeGardee / static_cast<double> (gardes.size())), gardes };
}

Bilan Mesureur::bilan() const
{
    Bilan b;
    // The duration counts analysed samples, so after resampling it is taken at the analysis rate.
    b.duree = frequenceAnalyse > 0.0 ? static_cast<double> (echantillons) / frequenceAnalyse : 0.0;

    const double rapport = sommeCote / std::max (1e-20, sommeMilieu);
    // The side-to-mid figure counts only for two channels with side energy at least 1e-7 of the
    // mid, so a mono source carried on two channels is not reported as stereo. Correlation is 1
    // for mono.
    if (canaux == 2 && rapport >= 1e-7)
    {
        b.stereoValide = true;
        b.coteMilieu = puissanceEnDb (rapport);
    }
    b.correlation = canaux == 2 ? sommeLR / std::sqrt (std::max (1e-20, sommeGauche * sommeDroite)) : 1.0;

    // Integrated loudness gates the short blocks at 10 dB below; the range below uses the long
    // blocks gated at 20 dB below and needs at least five of them.
    b.sonieIntegree = sonieAvecPortes (energiesMomentanees, -10.0).first;

    const auto plage = sonieAvecPortes (energiesCourtes, -20.0);
    std::vector<double> valeurs;
    valeurs.reserve (plage.second.size());
    for (const int i : plage.second)
        valeurs.push_back (sonieDuBloc (energiesCourtes[static_cast<size_t> (i)]));
    if (valeurs.size() >= 5)
        b.plageSonie = centile (valeurs, 0.95) - centile (std::move (valeurs), 0.1);

    if (! energiesCourtes.empty())
        b.sonieCourte = sonieDuBloc (energiesCourtes.back());
    if (! energiesMomentanees.empty())
        b.sonieMomentanee = sonieDuBloc (energiesMomentanees.back());

    b.creteVraie = 20.0 * std::log10 (std::max (1e-20, creteMax));
    b.ecartCreteSonie = b.creteVraie - b.sonieIntegree;

    if (nombreTrames > 0)
        mesurerSpectre (b, spectreMilieu, spectreCote, static_cast<double> (nombreTrames));

    // A valid bilan needs at least one short block, that is at least 400 ms of analysed audio, and
    // one block above the absolute gate.
    b.valide = ! energiesMomentanees.empty() && std::isfinite (b.sonieIntegree);
    return b;
}

// Averages the spectra per frame, then takes the mid energy of each of the six bands as a share of
// their sum, floored at -40 dB. For stereo it also gives side relative to mid below 150 Hz and per
// band, floored at -60.
void Mesureur::mesurerSpectre (Bilan& b, const std::vector<double>& milieu, const std::vector<double>& cote, double trames) const
{
    const double h = frequenceAnalyse;
    const int taille = fftTaille;
    const bool stereo = canaux == 2;
    const size_t bins = static_cast<size_t> (taille / 2);

    std::vector<double> m (bins), s (bins, 0.0);
    for (size_t i = 0; i < bins; ++i)
    {
        m[i] = milieu[i] / trames;
        if (stereo)
            s[i] = cote[i] / trames;
    }
    auto bandeM = [&] (double bas, double haut) { return sommeBande (m, taille, h, bas, haut); };
    auto bandeS = [&] (double bas, double haut) { return sommeBande (s, taille, h, bas, haut); };

    double sommes[6];
    double total = 0.0;
    for (int k = 0; k < 6; ++k)
    {
        sommes[k] = bandeM (limitesBandes[k], limitesBandes[k + 1]);
        total += sommes[k];
    }
    for (int k = 0; k < 6; ++k)
        b.bandes[k] = total > 0.0 ? std::max (puissanceEnDb (sommes[k] / total), -40.0) : -40.0;
    b.spectreValide = total > 0.0;

    // The total covers every bin of mid and side, including those outside the six bands.
    double tout = 0.0;
    for (size_t i = 0; i < bins; ++i)
        tout += m[i] + s[i];

    if (! stereo)
        b.coteMilieuGraves = -40.0;
    else
    {
        b.coteMilieuGraves = puissanceEnDb (bandeS (20.0, 150.0) / std::max (1e-20, bandeM (20.0, 150.0)));
        for (int k = 0; k < 6; ++k)
            b.coteMilieuBandes[k] =
                std::max (puissanceEnDb (bandeS (limitesBandes[k], limitesBandes[k + 1]) / std::max (1e-30, sommes[k])), -60.0);
        b.bandesStereoValide = b.spectreValide;
    }

    // A zero total leaves both shares at the floor rather than dividing by zero.
    const auto part = [&] (double bas, double haut) {
        // puissanceEnDb(0.0) is the -200 dB floor.
        return tout > 0.0 ? puissanceEnDb ((bandeM (bas, haut) + bandeS (bas, haut)) / tout) : puissanceEnDb (0.0);
    };
    b.partBasMedium = part (200.0, 500.0);
    b.partPresence = part (2000.0, 5000.0);
    b.totalValide = tout > 0.0;
}

// True when every figure is finite. The loudness, peak and side-to-mid figures may also be minus
// infinity, which stands for nothing measured, and the range may be NaN when too few blocks gave
// one.
bool bilanFini (const Bilan& b) noexcept
{
    const auto finiOuManquant = [] (double x) { return std::isfinite (x) || x == moinsInfini; };
    bool fini = std::isfinite (b.duree) && std::isfinite (b.correlation) && std::isfinite (b.coteMilieuGraves)
                && std::isfinite (b.partBasMedium) && std::isfinite (b.partPresence)
                && finiOuManquant (b.sonieIntegree) && finiOuManquant (b.sonieCourte)
                && finiOuManquant (b.sonieMomentanee) && finiOuManquant (b.creteVraie)
                && finiOuManquant (b.coteMilieu) && (std::isfinite (b.plageSonie) || std::isnan (b.plageSonie));
    for (int k = 0; k < 6; ++k)
        fini = fini && std::isfinite (b.bandes[k]) && std::isfinite (b.coteMilieuBandes[k]);
    return fini;
}

// Feeds the capture to a fresh meter in pieces of longueurPieceEcoute samples, letting
// verifierArret end the analysis before each piece and once before the bilan. Only the first two
// channels are read.
Bilan analyserEcoute (const VueAudio& enregistrement, double frequence, const std::atomic<bool>* arret)
{
    // No channel means nothing to listen to: never reach for channel 0.
    if (! enregistrement.aDesCanaux())
        return Bilan {};

    Mesureur mesureur;
    mesureur.preparer (frequence, enregistrement.nombreCanaux);
    const float* gauche = enregistrement.canaux[0];
    const float* droite = enregistrement.nombreCanaux >= 2 ? enregistrement.canaux[1] : nullptr;
    const int total = enregistrement.nombreEchantillons;
    for (int debut = 0; debut < total;)
    {
        verifierArret (arret);
        const int n = std::min (longueurPieceEcoute, total - debut);
        mesureur.ajouter (gauche + debut, droite != nullptr ? droite + debut : nullptr, n);
        debut += n;
    }
    verifierArret (arret);
    return mesureur.bilan();
}
} // namespace dovrane::autoreglage
