// Pictures of the whole window in the display's main states, saved under the
// build folder (tests/editor/images) for a person to look at: silence, a sine,
// a drum loop and the Bit style. Each also checks that the display is in the
// state the picture claims (hint or not, curve lit or not).

#include "outils_editeur.h"

namespace {

// A two-bar drum loop at 120 BPM: kick on 1 and 3, snare on 2 and 4, closed
// hats on every eighth; deterministic noise.
struct Batterie
{
    uint32_t graine = 12345;
    float bruit()
    {
        graine = graine * 1664525u + 1013904223u;
        return (float) ((int32_t) graine) / 2147483648.0f;
    }
    float hautPasse = 0.0f, precedent = 0.0f;

    float operator() (int64_t n)
    {
        constexpr double fs = 48000.0;
        const double croche = 0.25 * fs; // 120 BPM: an eighth lasts 250 ms
        const int64_t pas = n / (int64_t) croche;
        const double t = (double) (n - pas * (int64_t) croche) / fs;
        const int position = (int) (pas % 8);
        double x = 0.0;
        if (position == 0 || position == 4)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * (50.0 * t + 70.0 * 0.03 * (1.0 - std::exp (-t / 0.03)));
            x += 0.55 * std::exp (-t / 0.12) * std::sin (phase);
        }
        const float b = bruit();
        if (position == 2 || position == 6)
            x += std::exp (-t / 0.07) * (0.3 * b + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 190.0 * t));
        hautPasse = b - precedent;
        precedent = b;
        x += 0.08 * std::exp (-t / 0.02) * hautPasse;
        return (float) x;
    }
};

} // namespace

class ImagesEcran : public EssaiEditeur
{
protected:
    // Audio in 33 ms steps, each followed by one timer tick, as in a host.
    template <typename Signal>
    void avancer (double secondes, Signal&& signal)
    {
        const int tics = (int) std::ceil (secondes / 0.033);
        for (int i = 0; i < tics; ++i)
        {
            jouerSignal (0.033, signal);
            editeur->timerCallback();
        }
    }

    void sinus (double secondes, float amplitude, double hz)
    {
        avancer (secondes, [&] (int64_t n) {
            return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) n / frequence);
        });
    }

    void enregistrer (const char* nom)
    {
        enregistrerPng (instantane (1.0f), juce::String (nom) + ".png");
        enregistrerPng (instantane (2.0f), juce::String (nom) + "@2x.png");
    }
};

TEST_F (ImagesEcran, Silence)
{
    auto& e = ouvrir();
    for (int i = 0; i < 5; ++i)
        e.timerCallback();
    EXPECT_FALSE (e.ecran->actif());
    enregistrer ("ecran_silence");
}

TEST_F (ImagesEcran, Sinus)
{
    regler ("style", 1.0f);
    regler ("drive", 60.0f);
    auto& e = ouvrir();
    sinus (1.5, 0.5f, 220.0);
    EXPECT_TRUE (e.ecran->actif());
    EXPECT_GT (e.ecran->niveauEntree, 0.45f);
    enregistrer ("ecran_sinus");
}

TEST_F (ImagesEcran, BoucleDeBatterie)
{
    regler ("style", 3.0f);
    regler ("drive", 55.0f);
    auto& e = ouvrir();
    Batterie batterie;
    avancer (3.1, batterie);
    EXPECT_TRUE (e.ecran->actif());
    EXPECT_LT (e.ecran->creteEntreeDb, 0.0f) << "the loop does not clip";
    enregistrer ("ecran_batterie");
}

TEST_F (ImagesEcran, Bit)
{
    regler ("style", 5.0f);
    regler ("drive", 80.0f);
    auto& e = ouvrir();
    sinus (1.5, 0.5f, 330.0);
    EXPECT_TRUE (e.ecran->actif());
    EXPECT_GT (e.ecran->thd, 1.0f);
    enregistrer ("ecran_bit");
}
