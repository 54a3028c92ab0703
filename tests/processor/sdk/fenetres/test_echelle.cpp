// The editor's one fixed size under the host's scale factors, as a host that
// follows the SDK to the letter sees it (IPlugViewContentScaleSupport, then
// onSize with the size the view asked through resizeView, as Windows hosts do
// when a window moves between screens of 100 % and 175 %): at every factor
// the view asks exactly its size times the factor, rounded, whatever factors
// came before; factors no screen has and sizes the view never asked are
// refused and leave the view as it was. At the end of each case the window
// the screen shows is the one it showed at scale 1, pixel for pixel.

#include "editeurs_sdk.h"
#include "png_essai.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <ostream>

using namespace editeursdk;
using hotesdk::BoucleHote;
using hotesdk::Hote;
using hotesdk::VueHote;
using Steinberg::ViewRect;

namespace
{
constexpr int largeurFixe = 1020, hauteurFixe = 640;

struct Taille
{
    int largeur, hauteur;
    bool operator== (const Taille& autre) const { return largeur == autre.largeur && hauteur == autre.hauteur; }
};

std::ostream& operator<< (std::ostream& flux, const Taille& t)
{
    return flux << t.largeur << " x " << t.hauteur;
}

Taille taille (const ViewRect& r)
{
    return { r.getWidth(), r.getHeight() };
}

Taille attendue (double facteur)
{
    return { (int) std::lround (largeurFixe * facteur), (int) std::lround (hauteurFixe * facteur) };
}

// A whole repaint of the same window may differ from an earlier one by a
// level or two where JUCE's renderer blends (the gradients of the harmonics'
// bars, the picture's last column): measured on the unpatched module too, at
// factor 2 and back. A relayout or a wrong size moves whole shapes.
bool proches (uint32_t a, uint32_t b)
{
    for (const int decalage : { 0, 8, 16 })
        if (std::abs ((int) ((a >> decalage) & 0xFF) - (int) ((b >> decalage) & 0xFF)) > 4)
            return false;
    return true;
}

// Pixels that differ by more than that; -1 when the pictures do not match in size.
int ecarts (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += proches (a[i], b[i]) ? 0 : 1;
    return n;
}

// Where they do: "x0,y0 - x1,y1".
std::string cadreDifferences (const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size())
        return "pictures of different sizes";
    int x0 = largeurFixe, y0 = hauteurFixe, x1 = -1, y1 = -1;
    for (size_t i = 0; i < a.size(); ++i)
        if (! proches (a[i], b[i]))
        {
            const int x = (int) (i % largeurFixe), y = (int) (i / largeurFixe);
            x0 = std::min (x0, x), y0 = std::min (y0, y), x1 = std::max (x1, x), y1 = std::max (y1, y);
        }
    return std::to_string (x0) + "," + std::to_string (y0) + " - " + std::to_string (x1) + "," + std::to_string (y1);
}

std::string dossierImages()
{
    return VELMORA_DOSSIER_IMAGES;
}

class Echelle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (gestes.pret()) << "no XTest on " << affichageEssai;
        hote = std::make_unique<Hote> (bundleVelmora());
        ASSERT_TRUE (hote->pret()) << hote->erreur();
        ASSERT_EQ (hote->preparer (48000.0, 512, 2), Steinberg::kResultOk);
        vue = std::make_unique<VueHote> (hote->controleur(), boucle, affichageEssai, 0, 0);
        ASSERT_TRUE (vue->ouverte()) << vue->erreur();
        vue->suivreSdk (true);
        ASSERT_EQ (taille (vue->taille()), (Taille { largeurFixe, hauteurFixe }));
        ASSERT_TRUE (attendrePeinture (boucle, gestes, *vue)) << "the editor never painted";
        // Without audio the window comes to rest: that picture is the reference.
        ASSERT_TRUE (boucle.tournerJusqua ([&]
        {
            const auto avant = ecran();
            boucle.tourner (150);
            return differences (avant, reference = ecran()) == 0;
        }, 10000)) << "the window at scale 1 never came to rest";
        enregistrerPngEcran (dossierImages() + "/echelle_reference.png", reference, largeurFixe, hauteurFixe);
    }

    void TearDown() override
    {
        vue.reset();
        hote.reset();
        boucle.tourner (50);
    }

    std::vector<uint32_t> ecran (int largeur = largeurFixe, int hauteur = hauteurFixe)
    {
        return gestes.lireEcran (vue->x(), vue->y(), largeur, hauteur);
    }

    // The window back at scale 1 shows what it showed at first. It repaints
    // on the host's loop, so the loop turns until it does (or 10 s went).
    void verifierCommeAuDebut (const std::string& nom)
    {
        EXPECT_EQ (taille (vue->taille()), (Taille { largeurFixe, hauteurFixe }));
        EXPECT_EQ ((Taille { vue->largeur(), vue->hauteur() }), (Taille { largeurFixe, hauteurFixe }))
            << "the host's window";
        int ecart = -1;
        boucle.tournerJusqua ([&] { return (ecart = ecarts (reference, ecran())) == 0; }, 10000);
        const auto finale = ecran();
        enregistrerPngEcran (dossierImages() + "/echelle_" + nom + ".png", finale, largeurFixe, hauteurFixe);
        EXPECT_EQ (ecart, 0) << "pixels that differ from the window at scale 1 by more than 4 levels (see echelle_" << nom << ".png), within "
                             << cadreDifferences (reference, finale);
    }

    BoucleHote boucle;
    GestesX gestes { affichageEssai };
    std::unique_ptr<Hote> hote;
    std::unique_ptr<VueHote> vue;
    std::vector<uint32_t> reference;
};

struct Sequence
{
    const char* nom;
    std::vector<double> facteurs;
};
} // namespace

// Every factor a screen can have asks its own size, round trips included:
// after 1.75 then 1, JUCE's wrapper asked 1021 x 640, then 1022, 1023.
TEST_F (Echelle, ChaqueFacteurDemandeSaTaille)
{
    const Sequence sequences[] = {
        { "aller_retour_1_75", { 1.75, 1.0, 1.75, 1.0, 1.75, 1.0, 1.75, 1.0 } },
        { "aller_retour_1_33", { 1.33, 1.0, 1.33, 1.0, 1.33, 1.0, 1.33, 1.0 } },
        { "paliers", { 1.25, 1.0, 1.5, 1.0, 1.75, 1.0, 2.0, 1.0, 2.25, 1.0, 2.5, 1.0, 3.0, 1.0, 3.5, 1.0 } },
    };
    for (const auto& s : sequences)
    {
        SCOPED_TRACE (s.nom);
        for (const double f : s.facteurs)
        {
            SCOPED_TRACE ("factor " + std::to_string (f));
            const size_t demandesAvant = vue->demandes().size();
            ASSERT_EQ (vue->echelle ((float) f), Steinberg::kResultTrue);
            ASSERT_GT (vue->demandes().size(), demandesAvant) << "the view asked no size";
            EXPECT_EQ (taille (vue->demandes().back()), attendue (f)) << "the size the view asked";
            EXPECT_EQ (taille (vue->taille()), attendue (f)) << "getSize";
            if (f == 2.0)
            {
                // The whole window painted at twice its size (it fits on the screen).
                ASSERT_TRUE (boucle.tournerJusqua ([&]
                {
                    return clair (pixel (gestes, *vue, { pointCarte.x * 2, pointCarte.y * 2 }))
                        && clair (pixel (gestes, *vue, { 2 * largeurFixe - 60, 2 * 540 }));
                }, 10000)) << "the window at scale 2 does not show the knob card where it belongs";
                enregistrerPngEcran (dossierImages() + "/echelle_2.png", ecran (2 * largeurFixe, 2 * hauteurFixe),
                                     2 * largeurFixe, 2 * hauteurFixe);
            }
            else
            {
                boucle.tourner (40);
            }
        }
        verifierCommeAuDebut (s.nom);
    }
}

// A factor no screen has is refused and the view stays as it was: 1e9 crashed
// the background's cache, 100 held the host for over a minute, 20 for 14 s and
// 0.9 GB; 0, NaN, infinities and 1e-30 left a black view of 0 x 0 or -1 x -1
// that every later factor kept.
TEST_F (Echelle, FacteursAbsurdesRefuses)
{
    ASSERT_EQ (vue->echelle (1.5f), Steinberg::kResultTrue);
    boucle.tourner (40);
    const float infini = std::numeric_limits<float>::infinity();
    const float facteurs[] = { 0.49f, 4.01f, 0.0f, -1.0f, -1.5f, 1e-30f, std::nanf (""), infini, -infini,
                               20.0f, 100.0f, 1e9f };
    for (const float f : facteurs)
    {
        SCOPED_TRACE ("factor " + std::to_string (f));
        const size_t demandesAvant = vue->demandes().size();
        // A factor taken would leave the view unusable: the rest cannot tell.
        ASSERT_EQ (vue->echelle (f), Steinberg::kResultFalse) << "the view took it";
        EXPECT_EQ (vue->demandes().size(), demandesAvant) << "the view asked a size";
        EXPECT_EQ (taille (vue->taille()), attendue (1.5));
        boucle.tourner (10);
    }
    // The limits themselves are screens' factors.
    for (const float f : { 0.5f, 4.0f, 1.0f })
    {
        ASSERT_EQ (vue->echelle (f), Steinberg::kResultTrue) << f;
        EXPECT_EQ (taille (vue->taille()), attendue (f)) << f;
        boucle.tourner (40);
    }
    verifierCommeAuDebut ("absurdes");
}

// A view that cannot be resized keeps its size: onSize with any other size is
// refused at once, without a relayout and without building a picture of that
// size (0 x 0 blanked the view, 4000 x 4000 pushed the Auto button out of it,
// 16384 x 16384 took 32 s and 1.9 GB, 23200 x 23200 overflowed and crashed).
TEST_F (Echelle, TaillesImposeesRefusees)
{
    struct Cas
    {
        float facteur;
        Taille taille;
        bool acceptee;
    };
    const Cas cas[] = {
        { 1.0f, { 0, 0 }, false },         { 1.0f, { -5, -5 }, false },         { 1.0f, { 1019, 640 }, false },
        { 1.0f, { 1021, 641 }, false },    { 1.0f, { 4000, 4000 }, false },     { 1.0f, { 16384, 16384 }, false },
        { 1.0f, { 23200, 23200 }, false }, { 1.0f, { 1020, 640 }, true },       { 1.5f, { 1020, 640 }, false },
        { 1.5f, { 1531, 961 }, false },    { 1.5f, { 1530, 960 }, true },       { 1.0f, { 1530, 960 }, false },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (::testing::Message() << "scale " << c.facteur << ", onSize " << c.taille);
        if (! (taille (vue->taille()) == attendue (c.facteur)))
        {
            ASSERT_EQ (vue->echelle (c.facteur), Steinberg::kResultTrue);
            boucle.tourner (40);
        }
        const long picAvant = lireStatut ("VmHWM:");
        // The plug-in answers and paints on this thread (the host's loop runs
        // here): its processor time shows the work a relayout or a huge cache
        // would cost, and a busy machine does not stretch it as it stretches
        // the wall clock.
        const auto tempsFil = []
        {
            timespec t {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
            return (double) t.tv_sec + (double) t.tv_nsec / 1.0e9;
        };
        const auto debut = tempsFil();
        const auto reponse = vue->imposerTaille (c.taille.largeur, c.taille.hauteur);
        // Painting follows on the loop: a relayout or a huge cache would show here.
        boucle.tourner (30);
        const auto duree = tempsFil() - debut;
        ASSERT_EQ (reponse, c.acceptee ? Steinberg::kResultTrue : Steinberg::kResultFalse);
        EXPECT_EQ (taille (vue->taille()), attendue (c.facteur));
        EXPECT_LT (duree, 1.0) << "s of this thread's processor time: the host was held";
        EXPECT_LT (lireStatut ("VmHWM:") - picAvant, 64 * 1024) << "kB of peak memory more";
    }
    verifierCommeAuDebut ("tailles_imposees");
}
