#pragma once

// Shared by the tests that open the module's editors through the SDK-only
// host: the private X server's name, the places of the editor's controls,
// what the screen shows of an editor, and audio that keeps its display moving.

#include "hote_velmora.h"
#include "boucle_hote.h"
#include "gestes_x.h"
#include "vue_hote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The private X server's display (":N"), set by the test main.
extern std::string affichageEssai;

namespace editeursdk
{
// Rectangles and points of the 1020 x 640 editor, in its own coordinates.
struct Zone
{
    int x, y, largeur, hauteur;
};
inline constexpr Zone zoneAffichage { 16, 56, 988, 240 };
inline constexpr Zone zoneBoutonAuto { 808, 14, 196, 32 };
struct Point
{
    int x, y;
};
inline constexpr Point pointCarte { 280, 540 };  // the knob card's light background
inline constexpr Point capDrive { 153, 420 };    // the Drive knob's cap
inline constexpr Point tape { 594, 356 };        // TAPE in the style selector (third of six)
inline constexpr double styleTape = 0.4;         // its normalised value

// Brightness (the largest component) above 0.9.
inline bool clair (uint32_t rgb)
{
    return std::max ({ (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF }) > 229u;
}

inline bool vert (uint32_t rgb)
{
    const int r = (int) ((rgb >> 16) & 0xFF), g = (int) ((rgb >> 8) & 0xFF), b = (int) (rgb & 0xFF);
    return g > r + 40 && g > b + 20;
}

// What the screen shows of a zone of an open editor.
inline std::vector<uint32_t> lire (GestesX& gestes, const hotesdk::VueHote& vue, Zone z)
{
    return gestes.lireEcran (vue.x() + z.x, vue.y() + z.y, z.largeur, z.hauteur);
}

inline uint32_t pixel (GestesX& gestes, const hotesdk::VueHote& vue, Point p)
{
    const auto v = gestes.lireEcran (vue.x() + p.x, vue.y() + p.y, 1, 1);
    return v.empty() ? 0 : v[0];
}

inline int differences (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

// Turns the host's loop until the editor has painted its knob card.
inline bool attendrePeinture (hotesdk::BoucleHote& boucle, GestesX& gestes, const hotesdk::VueHote& vue,
                              int millisecondes = 60000)
{
    return boucle.tournerJusqua ([&] { return clair (pixel (gestes, vue, pointCarte)); }, millisecondes);
}

// Pixels of the display that changed while the host's loop turned for this long.
inline int mouvementAffichage (hotesdk::BoucleHote& boucle, GestesX& gestes, const hotesdk::VueHote& vue,
                               int millisecondes)
{
    const auto avant = lire (gestes, vue, zoneAffichage);
    boucle.tourner (millisecondes);
    return differences (avant, lire (gestes, vue, zoneAffichage));
}

// Audio as a track plays it: noise whose level wanders, so that every refresh
// of the display shows something new; about real time (512 samples at 48 kHz
// every 10 ms at most), so that the audio threads of a sanitizer build leave
// the message thread its share of the machine.
inline void jouer (hotesdk::Hote& hote)
{
    hote.lancer ([graine = 12345u] (hotesdk::Bloc& bloc, uint64_t numero) mutable
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        bloc.contexte.state = Steinberg::Vst::ProcessContext::kPlaying;
        bloc.entree.assign (2, std::vector<float> ((size_t) bloc.echantillons));
        const float niveau = 0.1f + 0.3f * (float) ((numero / 8) % 4);
        for (int i = 0; i < bloc.echantillons; ++i)
        {
            graine = graine * 1664525u + 1013904223u;
            const float x = niveau * ((float) (graine >> 8) / 8388608.0f - 1.0f);
            bloc.entree[0][(size_t) i] = x;
            bloc.entree[1][(size_t) i] = x;
        }
    });
}

// The Auto button's light glows green while the Auto listens or computes.
inline bool autoAllume (GestesX& gestes, const hotesdk::VueHote& vue)
{
    return vert (pixel (gestes, vue, { zoneBoutonAuto.x + 18, zoneBoutonAuto.y + 16 }));
}

// A real click in the middle of the Auto button, the pointer brought there
// first as a hand does; true once the light shows that listening started.
inline bool cliquerAuto (hotesdk::BoucleHote& boucle, GestesX& gestes, const hotesdk::VueHote& vue)
{
    const int bx = vue.x() + zoneBoutonAuto.x + zoneBoutonAuto.largeur / 2, by = vue.y() + zoneBoutonAuto.y + 16;
    gestes.deplacer (bx, by);
    boucle.tourner (60);
    gestes.cliquer (bx, by);
    return boucle.tournerJusqua ([&] { return autoAllume (gestes, vue); }, 10000);
}

// Six seconds of a bass line and blocsEnPlus blocks more, audible all along
// (the Auto's whole capture), handed to the host block after block as fast as
// it takes them; retoucher, when given, may change each block (its index, the
// block) before the host gets it.
inline void jouerBasse (hotesdk::Hote& hote, double frequence, int tailleBloc, int blocsEnPlus = 1,
                        const std::function<void (int, hotesdk::Bloc&)>& retoucher = {})
{
    const int blocs = (int) std::ceil (6.0 * frequence / tailleBloc) + blocsEnPlus;
    for (int b = 0; b < blocs; ++b)
    {
        hotesdk::Bloc bloc;
        bloc.echantillons = tailleBloc;
        bloc.contexte.state = Steinberg::Vst::ProcessContext::kPlaying;
        bloc.entree.assign (2, std::vector<float> ((size_t) tailleBloc));
        for (int i = 0; i < tailleBloc; ++i)
        {
            const double t = (double) (b * tailleBloc + i) / frequence;
            const float x = (float) (0.45 * std::sin (2.0 * M_PI * 55.0 * t) + 0.1 * std::sin (2.0 * M_PI * 110.0 * t));
            bloc.entree[0][(size_t) i] = x;
            bloc.entree[1][(size_t) i] = 0.95f * x;
        }
        if (retoucher)
            retoucher (b, bloc);
        hote.traiter (bloc);
    }
}

// The value of the last performEdit the host got for this parameter, or -1.
inline double dernierEnvoi (hotesdk::Hote& hote, Steinberg::Vst::ParamID id)
{
    double v = -1.0;
    for (const auto& a : hote.gestionnaire().appels())
        if (a.genre == hotesdk::Appel::Genre::edition && a.id == id)
            v = a.valeur;
    return v;
}

// A number from /proc/self/status ("Threads:"), or -1.
inline long lireStatut (const char* cle)
{
    std::ifstream f ("/proc/self/status");
    std::string ligne;
    const std::string c (cle);
    while (std::getline (f, ligne))
        if (ligne.compare (0, c.size(), c) == 0)
            return std::atol (ligne.c_str() + c.size());
    return -1;
}
} // namespace editeursdk
