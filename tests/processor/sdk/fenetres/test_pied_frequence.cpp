// The status line follows a change of sample rate made while the window is
// open, the SDK's way (processing off, deactivated, setupProcessing at the
// new rate, activated, processing on): it shows the new oversampling factor
// and latency as a window opened afresh at that rate draws them. It kept
// "16 fois … latence 2,2 ms" of 48 kHz until the window was reopened.

#include "editeurs_sdk.h"
#include "png_essai.h"

using namespace editeursdk;
using hotesdk::BoucleHote;
using hotesdk::Hote;
using hotesdk::VueHote;

namespace
{
constexpr Zone zonePied { 22, 564, 976, 18 };

// The status line once it has not moved for 100 ms (10 s at most).
std::vector<uint32_t> pied (BoucleHote& boucle, GestesX& gestes, const VueHote& vue)
{
    std::vector<uint32_t> ligne = lire (gestes, vue, zonePied);
    boucle.tournerJusqua ([&]
    {
        boucle.tourner (100);
        auto nouvelle = lire (gestes, vue, zonePied);
        const bool stable = nouvelle == ligne;
        ligne = std::move (nouvelle);
        return stable;
    }, 10000);
    return ligne;
}
} // namespace

TEST (PiedFrequence, SuitLeChangementDeFrequence)
{
    GestesX gestes { affichageEssai };
    ASSERT_TRUE (gestes.pret()) << "no XTest on " << affichageEssai;
    BoucleHote boucle;
    Hote hote (bundleVelmora());
    ASSERT_TRUE (hote.pret()) << hote.erreur();
    ASSERT_EQ (hote.preparer (48000.0, 512, 2), Steinberg::kResultOk);
    auto vue = std::make_unique<VueHote> (hote.controleur(), boucle, affichageEssai, 0, 0);
    ASSERT_TRUE (vue->ouverte()) << vue->erreur();
    ASSERT_TRUE (attendrePeinture (boucle, gestes, *vue)) << "the editor never painted";
    auto avant = pied (boucle, gestes, *vue);

    for (const double frequence : { 96000.0, 192000.0, 44100.0 })
    {
        SCOPED_TRACE (::testing::Message() << frequence << " Hz");
        const auto nom = std::to_string ((int) frequence);
        hote.suspendre();
        ASSERT_EQ (hote.preparer (frequence, 512, 2), Steinberg::kResultOk);
        // The window open all along: its timer (33 ms) sees the new values.
        EXPECT_TRUE (boucle.tournerJusqua ([&] { return differences (avant, lire (gestes, *vue, zonePied)) != 0; }, 1000))
            << "the status line did not change within 1 s";
        const auto suivie = pied (boucle, gestes, *vue);
        enregistrerPngEcran (VELMORA_DOSSIER_IMAGES "/pied_" + nom + ".png", suivie, zonePied.largeur,
                             zonePied.hauteur);

        // A window opened afresh at this rate.
        vue.reset();
        vue = std::make_unique<VueHote> (hote.controleur(), boucle, affichageEssai, 0, 0);
        ASSERT_TRUE (vue->ouverte()) << vue->erreur();
        ASSERT_TRUE (attendrePeinture (boucle, gestes, *vue));
        const auto neuve = pied (boucle, gestes, *vue);
        enregistrerPngEcran (VELMORA_DOSSIER_IMAGES "/pied_" + nom + "_rouverte.png", neuve, zonePied.largeur,
                             zonePied.hauteur);
        EXPECT_EQ (differences (suivie, neuve), 0)
            << "pixels of the status line that differ from a reopened window's (pied_" << nom << ".png, pied_" << nom
            << "_rouverte.png)";
        avant = neuve;
    }
    vue.reset();
    boucle.tourner (50);
}
