// The block driver's display and measurement feeds, on the processor itself
// (the feeds are not visible through the VST3 interface).
#include <atomiques.h>
#include <velmora_processor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
struct Processeur : ::testing::Test
{
    VelmoraProcessor p;
    juce::MidiBuffer midi;

    void regler (const char* id, float brut)
    {
        auto* param = p.arbreParametres.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (brut));
    }

    juce::AudioBuffer<float> bruit (int canaux, int n, float niveau)
    {
        juce::AudioBuffer<float> b (canaux, n);
        std::mt19937 gen (5);
        std::uniform_real_distribution<float> d (-niveau, niveau);
        for (int c = 0; c < canaux; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, d (gen));
        return b;
    }
};
} // namespace

TEST_F (Processeur, BlocDe2500EchantillonsEtBlocVide)
{
    p.prepareToPlay (48000.0, 4096);
    auto b = bruit (2, 2500, 0.5f);
    p.processBlock (b, midi);
    EXPECT_EQ (p.indexAnneau.load(), 2500);
    EXPECT_EQ (p.nombreEcran.load(), 2500);
    EXPECT_GT (p.carresEntree.load(), 0.0);
    EXPECT_GT (p.energieSecMesures.load(), 0.0);

    // A block of 0 samples calls nothing and changes no feed.
    const double carres = p.carresEntree.load(), sec = p.energieSecMesures.load(), son = p.dernierSonMs.load();
    juce::AudioBuffer<float> vide (2, 0);
    p.processBlock (vide, midi);
    EXPECT_EQ (p.indexAnneau.load(), 2500);
    EXPECT_EQ (p.nombreEcran.load(), 2500);
    EXPECT_EQ (p.carresEntree.load(), carres);
    EXPECT_EQ (p.energieSecMesures.load(), sec);
    EXPECT_EQ (p.dernierSonMs.load(), son);
}

// Every field of the display feed against the block itself, over two blocks:
// the sums and peaks of the mono input and output, the output ring, the
// automatic gain, and the added level's means with their 0.3 s time constant.
TEST_F (Processeur, FluxDAffichageExactSurDeuxBlocs)
{
    p.filMesures->stopThread (2000); // nothing else takes the energies
    regler ("drive", 80.0f);
    p.setRateAndBufferSizeDetails (48000.0, 700); // as the wrapper does before preparing
    p.prepareToPlay (48000.0, 700);

    double moyenneAjout = 1e-12, moyenneSec = 1.0, ajoutAvant = 0.0, secAvant = 0.0;
    for (int bloc = 0; bloc < 2; ++bloc)
    {
        SCOPED_TRACE (bloc);
        const int n = 700;
        auto b = bruit (2, n, 0.5f);
        double qIn = 0.0, qOut = 0.0;
        float pIn = 0.0f, pOut = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            const float x = (b.getSample (0, i) + b.getSample (1, i)) * 0.5f;
            qIn += (double) x * x;
            pIn = std::max ({ pIn, std::abs (b.getSample (0, i)), std::abs (b.getSample (1, i)) });
        }
        const int k = p.indexAnneau.load();
        const double carresIn = p.carresEntree.load(), carresOut = p.carresSortie.load();
        p.creteEntreeEcran.store (0.0f);
        p.creteSortieEcran.store (0.0f);
        p.processBlock (b, midi);

        for (int i = 0; i < n; ++i)
        {
            const float y = (b.getSample (0, i) + b.getSample (1, i)) * 0.5f;
            qOut += (double) y * y;
            pOut = std::max ({ pOut, std::abs (b.getSample (0, i)), std::abs (b.getSample (1, i)) });
            ASSERT_EQ (p.anneauSortie[(size_t) ((k + i) & 8191)].load(), y) << i;
        }
        EXPECT_EQ (p.indexAnneau.load(), k + n);
        EXPECT_EQ (p.nombreEcran.load(), (bloc + 1) * n);
        EXPECT_DOUBLE_EQ (p.carresEntree.load() - carresIn, qIn);
        EXPECT_DOUBLE_EQ (p.carresSortie.load() - carresOut, qOut);
        EXPECT_EQ (p.creteEntreeEcran.load(), pIn);
        EXPECT_EQ (p.creteSortieEcran.load(), pOut);
        EXPECT_EQ (p.gainAutoDb.load(), (float) p.moteur.gainAutoApplique);

        const double a = p.energieAjoutMesures.load() - ajoutAvant, e = p.energieSecMesures.load() - secAvant;
        ajoutAvant += a;
        secAvant += e;
        ASSERT_GT (e, n * 1e-9);
        const double w = std::exp (-n / (0.3 * 48000.0));
        moyenneAjout += (a / n - moyenneAjout) * (1.0 - w);
        moyenneSec += (e / n - moyenneSec) * (1.0 - w);
        EXPECT_NEAR (p.moyenneAjoutEcran, moyenneAjout, 1e-12 * moyenneAjout);
        EXPECT_NEAR (p.moyenneSecEcran, moyenneSec, 1e-12 * moyenneSec);
        EXPECT_FLOAT_EQ (p.ajoutDb.load(), (float) (10.0 * std::log10 (moyenneAjout / moyenneSec)));
    }
}

TEST_F (Processeur, CompteurDeLAnneauRevientAZero)
{
    p.prepareToPlay (48000.0, 512);
    p.indexAnneau.store (0x3FFFFFFF - 10);
    auto b = bruit (2, 100, 0.5f);
    p.processBlock (b, midi);
    EXPECT_EQ (p.indexAnneau.load(), 89);
}

TEST_F (Processeur, AnneauSecAligneSurLaSortieAMixZero)
{
    regler ("mix", 0.0f);
    regler ("sortie", 0.0f);
    p.prepareToPlay (48000.0, 512);
    ASSERT_EQ ((int) p.retardEcran.size(), 104);
    auto b = bruit (2, 3000, 0.5f);
    for (int debut = 0; debut < 3000; debut += 500)
    {
        juce::AudioBuffer<float> bloc (b.getArrayOfWritePointers(), 2, debut, 500);
        p.processBlock (bloc, midi);
    }
    // At mix 0 the output is the input delayed by the latency: the delayed
    // mono input of the display ring must match it sample for sample.
    for (int slot = 0; slot < 3000; ++slot)
        ASSERT_EQ (p.anneauSec[(size_t) slot].load(), p.anneauSortie[(size_t) slot].load()) << slot;
    EXPECT_NE (p.anneauSec[2000].load(), 0.0f);
}

TEST_F (Processeur, MonoAvecUnTamponDeDeuxCanaux)
{
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (48000.0, 512);

    auto b = bruit (2, 512, 0.5f);
    b.clear (0, 0, 512);
    b.setSample (0, 10, 0.0005f); // quiet channel 0, loud channel 1
    p.processBlock (b, midi);
    EXPECT_EQ (b.getMagnitude (1, 0, 512), 0.0f);
    // Only channel 0 is measured: at or below 0.001 no audio time is recorded.
    EXPECT_EQ (p.dernierSonMs.load(), 0.0);
    EXPECT_LE (p.creteEntreeMesures.load(), 0.0005f);
}

TEST_F (Processeur, ContourneSansMesureDeCreteNiDeTemps)
{
    p.prepareToPlay (48000.0, 512);
    auto b = bruit (2, 512, 0.5f);
    p.processBlockBypassed (b, midi);
    EXPECT_EQ (p.dernierSonMs.load(), 0.0);
    EXPECT_EQ (p.creteEntreeMesures.load(), 0.0f);
    EXPECT_EQ (p.creteSortieMesures.load(), 0.0f);
    // The display feed and the energies keep moving.
    EXPECT_EQ (p.indexAnneau.load(), 512);
    EXPECT_GT (p.creteEntreeEcran.load(), 0.4f);
    EXPECT_GT (p.energieSecMesures.load(), 0.0);

    p.processBlock (b, midi);
    EXPECT_GT (p.dernierSonMs.load(), 0.0);
    EXPECT_GT (p.creteEntreeMesures.load(), 0.4f);
}

TEST_F (Processeur, EchantillonsNonFinisHorsDesAnneauxEtDesCretes)
{
    p.prepareToPlay (48000.0, 512);
    auto b = bruit (2, 512, 0.5f);
    b.setSample (0, 100, std::numeric_limits<float>::infinity());
    b.setSample (1, 200, std::numeric_limits<float>::quiet_NaN());
    p.processBlock (b, midi);
    for (int slot = 0; slot < 512; ++slot)
    {
        ASSERT_TRUE (std::isfinite (p.anneauSec[(size_t) slot].load()));
        ASSERT_TRUE (std::isfinite (p.anneauSortie[(size_t) slot].load()));
        ASSERT_TRUE (std::isfinite (p.anneauAjout[(size_t) slot].load()));
    }
    // An infinite peak is published as 0; infinite sums are not published.
    EXPECT_EQ (p.creteEntreeEcran.load(), 0.0f);
    EXPECT_EQ (p.nombreEcran.load(), 0);
    EXPECT_EQ (p.carresEntree.load(), 0.0);
}

TEST_F (Processeur, CretesDeMesureToujoursFinies)
{
    // Stopped so that nothing takes the feed between the block and the checks.
    p.filMesures->stopThread (2000);
    p.prepareToPlay (48000.0, 512);
    auto b = bruit (2, 512, 0.5f);
    b.setSample (1, 300, std::numeric_limits<float>::infinity());
    p.processBlock (b, midi);
    // Still audible, but the peaks that the "mesures" message turns into
    // decibels stay numbers.
    EXPECT_GT (p.dernierSonMs.load(), 0.0);
    EXPECT_TRUE (std::isfinite (p.creteEntreeMesures.load()));
    EXPECT_TRUE (std::isfinite (p.creteSortieMesures.load()));
    EXPECT_TRUE (std::isfinite (versDecibels (p.creteEntreeMesures.load())));
}

TEST_F (Processeur, NiveauAjouteEtMoyennes)
{
    regler ("drive", 80.0f);
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.moyenneAjoutEcran, 1e-12);
    EXPECT_EQ (p.moyenneSecEcran, 1.0);
    for (int i = 0; i < 200; ++i)
    {
        auto c = bruit (2, 512, 0.5f);
        p.processBlock (c, midi);
    }
    EXPECT_GT (p.ajoutDb.load(), -40.0f);
    EXPECT_LT (p.ajoutDb.load(), 10.0f);

    // A block whose dry energy is at most n x 1e-9 freezes the means and the level.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    int figes = 0;
    for (int i = 0; i < 400 && figes < 5; ++i)
    {
        const double secAvant = p.energieSecMesures.load();
        const float avant = p.ajoutDb.load();
        silence.clear(); // processed in place: the previous output must not come back in
        p.processBlock (silence, midi);
        if (p.energieSecMesures.load() - secAvant <= 512 * 1e-9)
        {
            EXPECT_EQ (p.ajoutDb.load(), avant);
            ++figes;
        }
    }
    EXPECT_EQ (figes, 5);

    // A new preparation restarts the means, not the rings or the accumulators.
    const int index = p.indexAnneau.load();
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.moyenneAjoutEcran, 1e-12);
    EXPECT_EQ (p.moyenneSecEcran, 1.0);
    EXPECT_EQ (p.indexAnneau.load(), index);
}

TEST_F (Processeur, SansChefLesMesuresSontQuandMemeVidees)
{
    p.prepareToPlay (48000.0, 512);
    auto b = bruit (2, 512, 0.5f);
    p.processBlock (b, midi);
    ASSERT_GT (p.energieSecMesures.load(), 0.0);
    // The measurement thread takes the feed every 300 ms, linked or not: waited
    // for, with a deadline for a busy machine, rather than a fixed sleep.
    const auto limite = juce::Time::getMillisecondCounter() + 30000;
    while (p.energieSecMesures.load() != 0.0 && juce::Time::getMillisecondCounter() < limite)
        juce::Thread::sleep (10);
    EXPECT_EQ (p.energieSecMesures.load(), 0.0);
    EXPECT_EQ (p.energieAjoutMesures.load(), 0.0);
    EXPECT_EQ (p.creteEntreeMesures.load(), 0.0f);
    EXPECT_EQ (p.creteSortieMesures.load(), 0.0f);
    EXPECT_FALSE (p.membre.connecte.load());
}

// The parameters refuse a NaN normalised value; should NaN reach the raw
// values all the same, the block's settings are rounded and bounded without
// a float-to-int fault.
TEST_F (Processeur, ReglagesNanOuHorsPlage)
{
    p.prepareToPlay (48000.0, 512);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto* q : p.getParameters())
        q->setValueNotifyingHost (nan);
    EXPECT_EQ (p.valeursParametres[1]->load(), 25.0f);
    for (auto* v : p.valeursParametres)
        v->store (nan);

    auto& style = *p.valeursParametres[0];
    const std::pair<float, int> styles[] = { { nan, 0 }, { 1.0e10f, 5 }, { -1.0e10f, 0 }, { 2.5f, 2 }, { 3.5f, 4 },
                                             { 5.4f, 5 }, { -0.4f, 0 } };
    for (const auto& [brut, attendu] : styles)
    {
        style.store (brut);
        EXPECT_EQ (p.lireReglages().style, attendu) << brut;
    }
    style.store (nan);
    EXPECT_FALSE (p.lireReglages().autoGain);

    auto b = bruit (2, 4096, 0.5f);
    p.processBlock (b, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << c << " " << i;
    EXPECT_TRUE (std::isfinite (p.ajoutDb.load()));
}

TEST (Conversions, VersDecibels)
{
    EXPECT_EQ (versDecibels (0.0f), -150.0f);
    EXPECT_EQ (versDecibels (-1.0f), -150.0f);
    EXPECT_EQ (versDecibels (std::numeric_limits<float>::quiet_NaN()), -150.0f);
    EXPECT_EQ (versDecibels (1e-9f), -150.0f);
    EXPECT_FLOAT_EQ (versDecibels (0.5f), 20.0f * std::log10 (0.5f));
    EXPECT_FLOAT_EQ (versDecibels (1.0f), 0.0f);

    std::atomic<float> a { 0.5f };
    maxAtomique (a, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (a.load(), 0.5f);
    maxAtomique (a, 0.25f);
    EXPECT_EQ (a.load(), 0.5f);
    maxAtomique (a, 0.75f);
    EXPECT_EQ (a.load(), 0.75f);
}
