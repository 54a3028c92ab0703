// Renders a few seconds of a generated bass line with a drum-like burst through
// the engine in each of the six styles, writes <dossier>/entree.wav (the dry
// input) and <dossier>/<style>.wav (24-bit stereo), and prints one line per
// style: latency and the level of the added harmonics relative to the dry signal.
//
// Usage: velmora_demo [dossier]   (default: out)

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "moteur.h"

namespace
{
// This one rate drives the generator, the engine and every WAV header.
constexpr double frequence = 48000.0;
constexpr double duree = 4.0;
constexpr double pi = 3.14159265358979323846;
const char* const nomsStyles[6] = {"Warm", "Tube", "Tape", "Crunch", "Fuzz", "Bit"};

// A bass line (four notes, a fundamental with a few partials and a soft attack)
// and a drum-like hit on every beat (a falling-pitch thump plus a noise burst).
std::vector<float> signalEssai(int canal)
{
    // 4 s at 48000 Hz gives 192000 samples per channel.
    const int n = static_cast<int>(duree * frequence);
    std::vector<float> x(static_cast<size_t>(n));
    const double notes[4] = {55.0, 65.41, 73.42, 49.0};
    // The seed differs per channel, so only the noise burst differs between left and right.
    uint32_t graine = 12345u + static_cast<uint32_t>(canal);
    double phaseBasse = 0.0, phaseCoup = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / frequence;
        // One note per second, cycling: at t = 5.2 s the index is 5 % 4 = 1.
        const double note = notes[static_cast<int>(t / 1.0) % 4];
        const double tNote = std::fmod(t, 1.0);
        // The phase is accumulated, not computed from t, so it stays continuous when the note
        // changes.
        phaseBasse += 2.0 * pi * note / frequence;
        // Rises with a 5 ms time constant, reaching about 63% after 5 ms.
        const double attaque = 1.0 - std::exp(-tNote * 200.0);
        const double basse = attaque * std::exp(-tNote * 1.5)
                             * (std::sin(phaseBasse) + 0.3 * std::sin(2.0 * phaseBasse)
                                + 0.1 * std::sin(3.0 * phaseBasse));

        const double tCoup = std::fmod(t, 0.5);
        // A hit every 0.5 s, whose pitch falls from 170 Hz towards 50 Hz.
        const double hauteur = 50.0 + 120.0 * std::exp(-tCoup * 30.0);
        // tCoup is exactly 0 on every 24000th sample (0.5 s), where the thump's phase restarts.
        phaseCoup = tCoup == 0.0 ? 0.0 : phaseCoup + 2.0 * pi * hauteur / frequence;
        // A linear congruential step, wrapping modulo 2^32.
        graine = graine * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23, minus 1, give noise in [-1, 1).
        const double bruit = (static_cast<double>(graine >> 8) / 8388608.0) - 1.0;
        const double coup = std::exp(-tCoup * 12.0) * std::sin(phaseCoup)
                            + 0.25 * std::exp(-tCoup * 60.0) * bruit;

        x[static_cast<size_t>(i)] = static_cast<float>(0.3 * basse + 0.35 * coup);
    }
    return x;
}

// Writes the low `octets` bytes of v, least significant first.
void ecrireMot(std::FILE* f, uint32_t v, int octets)
{
    for (int k = 0; k < octets; ++k)
        std::fputc(static_cast<int>((v >> (8 * k)) & 0xFFu), f);
}

// 24-bit PCM WAV, interleaved from two channel buffers.
bool ecrireWav(const std::string& chemin, const std::vector<float>& g, const std::vector<float>& d)
{
    std::FILE* f = std::fopen(chemin.c_str(), "wb");
    if (f == nullptr)
        return false;
    const uint32_t images = static_cast<uint32_t>(g.size());
    // Frames × 2 channels × 3 bytes: 192000 frames give 1,152,000 bytes.
    const uint32_t donnees = images * 2u * 3u;
    std::fwrite("RIFF", 1, 4, f);
    // 36 counts "WAVE", the 8-byte fmt header, the 16-byte fmt body and the 8-byte data header.
    ecrireMot(f, 36u + donnees, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    ecrireMot(f, 16, 4);
    ecrireMot(f, 1, 2); // PCM
    ecrireMot(f, 2, 2);
    ecrireMot(f, static_cast<uint32_t>(frequence), 4);
    // Byte rate is 48000 × 6 = 288000; the block align below is 6 bytes per stereo frame.
    ecrireMot(f, static_cast<uint32_t>(frequence) * 6u, 4);
    ecrireMot(f, 6, 2);
    ecrireMot(f, 24, 2);
    std::fwrite("data", 1, 4, f);
    ecrireMot(f, donnees, 4);
    for (uint32_t i = 0; i < images; ++i)
        for (const auto* canal : {&g, &d})
        {
            double v = static_cast<double>((*canal)[i]);
            // Written as a negated test so that NaN also becomes -1.
            if (!(v > -1.0))
                v = -1.0;
            if (v > 1.0)
                v = 1.0;
            // +1 maps to 8388607. The mask keeps 24-bit two's complement, so -1 in q is written as
            // 0xFFFFFF.
            const long q = std::lround(v * 8388607.0);
            ecrireMot(f, static_cast<uint32_t>(q) & 0xFFFFFFu, 3);
        }
    // Buffered data is flushed on close, so a late write error shows up here.
    return std::fclose(f) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string dossier = argc > 1 ? argv[1] : "out";
    // An existing directory is accepted.
    if (mkdir(dossier.c_str(), 0755) != 0 && errno != EEXIST)
    {
        std::fprintf(stderr, "impossible de créer le dossier %s\n", dossier.c_str());
        return 1;
    }

    const std::vector<float> gauche = signalEssai(0);
    const std::vector<float> droite = signalEssai(1);
    if (!ecrireWav(dossier + "/entree.wav", gauche, droite))
    {
        std::fprintf(stderr, "impossible d'écrire %s/entree.wav\n", dossier.c_str());
        return 1;
    }

    int echecs = 0;
    for (int style = 0; style < 6; ++style)
    {
        // traiter works in place, so each style starts from fresh copies of the dry input.
        std::vector<float> g = gauche, d = droite;
        // A new engine per style keeps state from leaking from one style into the next.
        Moteur moteur;
        moteur.preparer(frequence, 512, 2, 0);
        ReglagesMoteur reglages;
        reglages.style = style;
        reglages.drive = 60.0f;
        reglages.ton = 0.0f;
        reglages.caractere = 0.0f;
        reglages.coupeBas = 10.0f;
        reglages.mix = 100.0f;
        reglages.sortie = 0.0f;
        reglages.autoGain = true;

        // Host-like blocks of 512 samples.
        double ajout = 0.0, sec = 0.0;
        const int total = static_cast<int>(g.size());
        // 192000 / 512 = 375 full blocks here; n only shrinks for lengths not a multiple of 512.
        for (int debut = 0; debut < total; debut += 512)
        {
            const int n = std::min(512, total - debut);
            float* canaux[2] = {g.data() + debut, d.data() + debut};
            moteur.traiter(canaux, 2, n, reglages, nullptr);
            // The engine's counters are read and zeroed after each block, and summed here over the
            // whole render.
            ajout += moteur.energieAjout;
            sec += moteur.energieSec;
            moteur.energieAjout = 0.0;
            moteur.energieSec = 0.0;
        }
        // The 1e-20 floor avoids log of zero; added energy at 0.01 of dry gives -20 dB.
        const double niveau = 10.0 * std::log10(std::max(1e-20, ajout) / std::max(1e-20, sec));
        const std::string chemin = dossier + "/" + nomsStyles[style] + ".wav";
        // A failed write is counted and the remaining styles are still rendered.
        if (!ecrireWav(chemin, g, d))
        {
            std::fprintf(stderr, "impossible d'écrire %s\n", chemin.c_str());
            ++echecs;
        }
        std::printf("%-6s  latence %d échantillons (%dx)  harmoniques ajoutées %.1f dB  -> %s\n",
                    nomsStyles[style], moteur.latence.load(), moteur.facteur.load(), niveau,
                    chemin.c_str());
    }
    return echecs == 0 ? 0 : 1;
}
