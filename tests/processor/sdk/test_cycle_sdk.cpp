// The SDK-only host's own path through the module: load, create, connect,
// set a parameter, read it back, process, destroy.
#include "hote_velmora.h"

#include <cmath>

using namespace Steinberg;

TEST (HoteSdk, ChargeConnecteRegleEtRelit)
{
    auto hote = ouvrirVelmora();
    ASSERT_TRUE (hote->pret());

    ASSERT_EQ (hote->nombreParametres(), 9);
    for (int32 i = 0; i < 9; ++i)
        EXPECT_EQ (hotesdk::versUtf8 (hote->infoParametre (i).title, 128), titresVelmora[i]) << i;
    EXPECT_EQ (hote->identifiantBypass(), hote->identifiant ("Bypass"));

    // The controller's value, its text, and the component's state behind it:
    // the two halves are connected, so what the host sets reaches the processor.
    const auto drive = hote->identifiant ("Drive");
    ASSERT_NE (drive, Vst::kNoParamId);
    EXPECT_EQ (hote->texte (drive, hote->valeur (drive)), "25.0");
    EXPECT_EQ (hote->regler (drive, 0.8), kResultOk);
    EXPECT_NEAR (hote->valeur (drive), 0.8, 1e-6);
    EXPECT_EQ (hote->texte (drive, hote->valeur (drive)), "80.0");

    const auto etat = hote->lireEtat();
    const std::string texte (etat.begin(), etat.end());
    EXPECT_NE (texte.find ("id=\"drive\" value=\"80"), std::string::npos) << texte;

    // A fresh instance of the same module takes the state as a project opens.
    auto autre = std::make_unique<hotesdk::Hote> (hote->module());
    ASSERT_TRUE (autre->pret()) << autre->erreur();
    EXPECT_EQ (autre->restaurer (etat), kResultOk);
    EXPECT_NEAR (autre->valeur (drive), 0.8, 1e-6);
    EXPECT_EQ (autre->lireEtat(), etat);
    autre.reset();

    // Audio on the host's own thread: a sine comes back finite and not silent.
    ASSERT_EQ (hote->preparer (48000.0, 512, 2), kResultOk);
    double energie = 0;
    bool fini = true;
    for (int b = 0; b < 20; ++b)
    {
        hotesdk::Bloc bloc;
        bloc.entree.assign (2, std::vector<float> (512));
        for (auto& canal : bloc.entree)
            for (int i = 0; i < 512; ++i)
                canal[(size_t) i] = 0.5f * (float) std::sin (2.0 * M_PI * 440.0 * (b * 512 + i) / 48000.0);
        bloc.contexte.state = Vst::ProcessContext::kPlaying;
        ASSERT_EQ (hote->traiter (bloc), kResultOk);
        for (const auto& canal : bloc.sortie)
            for (float x : canal)
            {
                fini = fini && std::isfinite (x);
                energie += (double) x * x;
            }
    }
    EXPECT_TRUE (fini);
    EXPECT_GT (energie, 1.0);

    // Every handler call the module made came with a thread the host knows of.
    for (const auto& appel : hote->gestionnaire().appels())
        EXPECT_FALSE (appel.nomFil.empty());
    hote->fermer();
}
