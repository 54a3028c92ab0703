// The automatic setting while the music it hears holds a sample that is no
// number (a glitch upstream of the plug-in): the Auto is clicked in the
// module's editor, six seconds of a bass line are played through the SDK-only
// host, once clean and then with one NaN, one +inf, one -inf sample, and with
// one bad sample in every block. A bad sample must not move the choice: the
// same style and a Drive within 3 % of the clean music's; with a bad sample
// in every block no clean audio is left, and the Auto ends in its failure
// message with nothing applied. In every case no value the host reads and no
// value of the saved state is a NaN or an infinity, and the Auto is back at
// rest (its light off, not listening, not computing).

#include "editeurs_sdk.h"

#include <cstdlib>
#include <iostream>
#include <limits>
#include <regex>

using namespace editeursdk;
using hotesdk::Appel;
using hotesdk::BoucleHote;
using hotesdk::Hote;
using hotesdk::VueHote;

namespace
{
// The analysis's lowest rate, the one of the end-of-life test.
constexpr double frequence = 12000.0;
constexpr int tailleBloc = 2048;

const float nonNombre = std::numeric_limits<float>::quiet_NaN();
const float infini = std::numeric_limits<float>::infinity();

struct Cas
{
    const char* nom;
    float mauvais;    // the sample put into the music
    bool chaqueBloc;  // in every block (else in block 9 alone)
    bool reussit;     // a result is expected (else the failure message)
};

const Cas cas[] = {
    { "propre", 0.0f, false, true },
    { "un NaN", nonNombre, false, true },
    { "un +inf", infini, false, true },
    { "un -inf", -infini, false, true },
    { "un NaN par bloc", nonNombre, true, false },
};

// The body of the Auto button is filled green only once a result was applied.
bool boutonApplique (GestesX& gestes, const VueHote& vue)
{
    return vert (pixel (gestes, vue, { zoneBoutonAuto.x + 28, zoneBoutonAuto.y + 7 }));
}

bool ambre (uint32_t rgb)
{
    const int r = (int) ((rgb >> 16) & 0xFF), g = (int) ((rgb >> 8) & 0xFF), b = (int) (rgb & 0xFF);
    return r > 100 && r > g + 40 && g > b + 40;
}

// The width in pixels of the amber text of the status line (a failure's
// message), 0 when there is none.
int largeurAmbre (GestesX& gestes, const VueHote& vue)
{
    constexpr Zone pied { 22, 564, 976, 18 };
    const auto p = lire (gestes, vue, pied);
    int gauche = pied.largeur, droite = -1;
    for (size_t i = 0; i < p.size(); ++i)
        if (ambre (p[i]))
        {
            gauche = std::min (gauche, (int) (i % (size_t) pied.largeur));
            droite = std::max (droite, (int) (i % (size_t) pied.largeur));
        }
    return droite < 0 ? 0 : droite - gauche + 1;
}

// Every value="…" of a state the module wrote, as numbers.
std::vector<double> valeursDeLEtat (const std::vector<char>& etat)
{
    const std::string texte (etat.begin(), etat.end());
    std::vector<double> valeurs;
    const std::regex valeur ("value=\"([^\"]*)\"");
    for (auto i = std::sregex_iterator (texte.begin(), texte.end(), valeur); i != std::sregex_iterator(); ++i)
        valeurs.push_back (std::strtod ((*i)[1].str().c_str(), nullptr));
    return valeurs;
}
} // namespace

TEST (AutoNonFiniSdk, UnEchantillonQuiNEstPasUnNombreNeDecidePasDuReglage)
{
    GestesX gestes (affichageEssai);
    ASSERT_TRUE (gestes.pret()) << "no XTest on " << affichageEssai;
    auto module = std::make_shared<hotesdk::Module> (bundleVelmora());
    ASSERT_TRUE (module->charge()) << module->erreur();
    BoucleHote boucle;

    double styleClair = -1.0, driveClair = -1.0;
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Hote hote (module);
        ASSERT_TRUE (hote.pret()) << hote.erreur();
        ASSERT_EQ (hote.preparer (frequence, tailleBloc, 2), Steinberg::kResultOk);
        const auto style = hote.identifiant ("Style"), drive = hote.identifiant ("Drive");

        auto fenetre = std::make_unique<VueHote> (hote.controleur(), boucle, affichageEssai, 40, 40);
        auto& vue = *fenetre;
        ASSERT_TRUE (vue.ouverte()) << vue.erreur();
        ASSERT_TRUE (attendrePeinture (boucle, gestes, vue)) << "the editor never painted";
        ASSERT_TRUE (cliquerAuto (boucle, gestes, vue)) << "the click on Auto did not start listening";
        // The pointer leaves the button, which would otherwise show its hover.
        gestes.deplacer (vue.x() + pointCarte.x, vue.y() + pointCarte.y);

        hote.gestionnaire().effacer();
        jouerBasse (hote, frequence, tailleBloc, 2, [&] (int b, hotesdk::Bloc& bloc)
        {
            if (c.mauvais == 0.0f || (! c.chaqueBloc && b != 9))
                return;
            bloc.entree[(size_t) b % 2][(size_t) ((b * 389 + 700) % tailleBloc)] = c.mauvais;
        });
        // Listening ends once the capture is full, or after 25 s without
        // enough audio; the computation follows.
        ASSERT_TRUE (boucle.tournerJusqua ([&] { return ! autoAllume (gestes, vue); }, 120000))
            << "the Auto never came back to rest";
        boucle.tourner (300);
        EXPECT_FALSE (autoAllume (gestes, vue)) << "the Auto is still listening or computing";

        const auto appels = hote.gestionnaire().appels();
        int editions = 0;
        for (const auto& a : appels)
            if (a.genre == Appel::Genre::edition)
            {
                ++editions;
                EXPECT_TRUE (std::isfinite (a.valeur)) << "performEdit " << hote.titre (a.id);
            }
        for (const auto id : hote.identifiants())
            EXPECT_TRUE (std::isfinite (hote.valeur (id))) << hote.titre (id);
        const auto etat = valeursDeLEtat (hote.lireEtat());
        EXPECT_FALSE (etat.empty());
        for (const double v : etat)
            EXPECT_TRUE (std::isfinite (v)) << "saved state";

        const int ambreLarge = largeurAmbre (gestes, vue);
        if (c.reussit)
        {
            EXPECT_TRUE (boutonApplique (gestes, vue)) << "no result was applied";
            EXPECT_EQ (ambreLarge, 0) << "the status line shows a failure";
            const double s = dernierEnvoi (hote, style) * 5.0, d = dernierEnvoi (hote, drive) * 100.0;
            std::cout << "  " << c.nom << ": style " << s << ", Drive " << d << "\n";
            if (styleClair < 0.0)
            {
                styleClair = s;
                driveClair = d;
                ASSERT_GE (d, 0.0) << "the clean music got no Drive";
                ASSERT_LT (d, 99.0) << "the clean music must not ask for the maximum";
            }
            else
            {
                EXPECT_NEAR (s, styleClair, 1e-6);
                EXPECT_NEAR (d, driveClair, 0.03 * driveClair);
            }
        }
        else
        {
            // No audible block was left to capture: "je n'ai rien entendu : …",
            // the long one of the failure messages, in amber; nothing applied.
            EXPECT_FALSE (boutonApplique (gestes, vue));
            EXPECT_EQ (editions, 0) << "a failed Auto changed parameters";
            EXPECT_GT (ambreLarge, 350) << "not the message of a listening that heard nothing";
            std::cout << "  " << c.nom << ": failure message " << ambreLarge << " px wide, " << editions
                      << " parameter changes\n";
        }
        fenetre.reset();
        hote.fermer();
    }
}
