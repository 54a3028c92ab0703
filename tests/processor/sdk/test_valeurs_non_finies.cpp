// Non-finite values from a host, through the module as a DAW drives it: the
// controller's setParamNormalized and the parameter changes of process, with
// the transport playing and stopped, every parameter the host lists (its
// Bypass included), and texts that read as NaN or an infinity.
#include "hote_velmora.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <regex>
#include <sstream>

using namespace Steinberg;
using hotesdk::Appel;
using hotesdk::ParamID;

namespace
{
const double nonNombre = std::numeric_limits<double>::quiet_NaN();
const double infini = std::numeric_limits<double>::infinity();

// Values away from every default, Bypass on.
const std::pair<const char*, double> reglagesDeDepart[] = {
    { "Style", 0.8 }, { "Drive", 1.0 }, { "Tone", 0.465 }, { "Character", 0.56 }, { "Low Cut", 0.7 },
    { "Mix", 1.0 },   { "Output", 0.25 }, { "Auto Gain", 0.0 }, { "Bypass", 1.0 },
};

void reglerDepart (hotesdk::Hote& hote)
{
    for (const auto& [titre, valeur] : reglagesDeDepart)
        ASSERT_EQ (hote.regler (hote.identifiant (titre), valeur), kResultOk) << titre;
}

// The parameters' value texts in a state the module wrote, as saved.
std::vector<std::string> textesDesValeurs (const std::vector<char>& etat)
{
    const std::string texte (etat.begin(), etat.end());
    std::vector<std::string> valeurs;
    const std::regex valeur ("value=\"([^\"]*)\"");
    for (auto i = std::sregex_iterator (texte.begin(), texte.end(), valeur); i != std::sregex_iterator(); ++i)
        valeurs.push_back ((*i)[1]);
    return valeurs;
}

std::string ecrire (double valeur)
{
    std::ostringstream texte;
    texte << valeur;
    return texte.str();
}

bool ditNanOuInf (std::string texte)
{
    std::transform (texte.begin(), texte.end(), texte.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return texte.find ("nan") != std::string::npos || texte.find ("inf") != std::string::npos;
}

int nombreEditions (const std::vector<Appel>& appels)
{
    return (int) std::count_if (appels.begin(), appels.end(), [] (const Appel& a) { return a.genre != Appel::Genre::redemarrage; });
}

// The thread a call came on, as a failure names it. JUCE's message thread in
// the plug-in cannot take its own name on Linux (longer than the 15 characters
// a thread's name may have): it carries the process's.
std::string decrireFil (const Appel& a, const hotesdk::Hote& hote)
{
    if (a.fil == std::this_thread::get_id())
        return "the host's thread";
    if (a.fil == hote.filAudio().identifiant())
        return "the host's audio thread";
    return "the plug-in's thread \"" + a.nomFil + "\"";
}

std::string decrireDrapeaux (int32 drapeaux)
{
    const std::pair<int32, const char*> noms[] = {
        { Vst::kReloadComponent, "kReloadComponent" },       { Vst::kIoChanged, "kIoChanged" },
        { Vst::kParamValuesChanged, "kParamValuesChanged" }, { Vst::kLatencyChanged, "kLatencyChanged" },
        { Vst::kParamTitlesChanged, "kParamTitlesChanged" },
    };
    std::string texte;
    for (const auto& [drapeau, nom] : noms)
        if ((drapeaux & drapeau) != 0)
        {
            texte += (texte.empty() ? "" : " | ") + std::string (nom);
            drapeaux &= ~drapeau;
        }
    if (drapeaux != 0 || texte.empty())
    {
        std::ostringstream reste;
        reste << "0x" << std::hex << drapeaux;
        texte += (texte.empty() ? "" : " | ") + reste.str();
    }
    return texte;
}

// One call on the host's component handler: its kind, what it carried, its thread.
std::string decrire (const Appel& a, const hotesdk::Hote& hote)
{
    std::string quoi;
    switch (a.genre)
    {
        case Appel::Genre::debutEdition: quoi = "beginEdit " + hote.titre (a.id); break;
        case Appel::Genre::edition: quoi = "performEdit " + hote.titre (a.id) + " = " + ecrire (a.valeur); break;
        case Appel::Genre::finEdition: quoi = "endEdit " + hote.titre (a.id); break;
        case Appel::Genre::redemarrage: quoi = "restartComponent (" + decrireDrapeaux (a.drapeaux) + ")"; break;
    }
    return "[" + quoi + " on " + decrireFil (a, hote) + "]";
}

std::string decrire (const std::vector<Appel>& appels, const hotesdk::Hote& hote)
{
    std::string texte;
    for (const auto& a : appels)
        texte += " " + decrire (a, hote);
    return texte.empty() ? " none" : texte;
}

// Waits until the host has been told the latency prepare set: JUCE's wrapper
// announces it (restartComponent with kLatencyChanged) from its own message
// thread, after setActive has returned, and on a busy machine long after.
// False, with the calls seen, when it never came.
bool attendreLatenceAnnoncee (hotesdk::Hote& hote, std::string& vu)
{
    const auto annoncee = [&] {
        const auto appels = hote.gestionnaire().appels();
        return std::any_of (appels.begin(), appels.end(), [] (const Appel& a) {
            return a.genre == Appel::Genre::redemarrage && (a.drapeaux & Vst::kLatencyChanged) != 0;
        });
    };
    // A module without latency has nothing to announce.
    if (hote.processeur().getLatencySamples() == 0)
        return true;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! annoncee() && std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    if (annoncee())
        return true;
    vu = decrire (hote.gestionnaire().appels(), hote);
    return false;
}

enum class Voie { controleur, process };

struct Situation
{
    Voie voie;
    bool enLecture;
};

std::string nomSituation (const Situation& situation)
{
    return std::string (situation.voie == Voie::controleur ? "Controleur" : "Process")
           + (situation.enLecture ? "EnLecture" : "Arrete");
}

std::string nommer (const ::testing::TestParamInfo<Situation>& info)
{
    return nomSituation (info.param);
}

[[maybe_unused]] void PrintTo (const Situation& situation, std::ostream* sortie)
{
    *sortie << nomSituation (situation);
}

// A transport that rolls (or stands) on the host's audio thread, and changes
// the test slips into its next block.
class Transport
{
public:
    Transport (hotesdk::Hote& h, bool enLecture) : hote (h)
    {
        hote.lancer ([this, enLecture] (hotesdk::Bloc& bloc, uint64_t) {
            bloc.contexte.state = enLecture ? Vst::ProcessContext::kPlaying : 0;
            {
                const std::lock_guard<std::mutex> garde (verrou);
                for (const auto& [id, valeur] : enAttente)
                    bloc.changements.ajouter (id, { valeur });
                enAttente.clear();
            }
            // A pause between blocks, so that the audio thread leaves the
            // machine to the other tests running beside it.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        });
        attendreBlocs (3);
    }

    ~Transport() { hote.arreter(); }

    // The change goes into the next block; returns once that block and one
    // more have been processed.
    void poser (ParamID id, double valeur)
    {
        {
            const std::lock_guard<std::mutex> garde (verrou);
            enAttente.push_back ({ id, valeur });
        }
        attendreBlocs (2);
    }

private:
    // One block more than asked: the block under way when the change came
    // had taken its changes already. A failure when they do not come, since
    // the change would then not have reached the module.
    void attendreBlocs (uint64_t nombre)
    {
        const auto depart = blocs();
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (blocs() < depart + nombre + 1 && std::chrono::steady_clock::now() < fin)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        if (blocs() < depart + nombre + 1)
            ADD_FAILURE() << "the host's audio thread processed " << blocs() - depart << " blocks in 30 s, "
                          << nombre + 1 << " were waited for";
    }

    uint64_t blocs() { return hote.nombreBlocs(); }

    hotesdk::Hote& hote;
    std::mutex verrou;
    std::vector<std::pair<ParamID, double>> enAttente;
};
} // namespace

class NonFinis : public ::testing::TestWithParam<Situation>
{
};

TEST_P (NonFinis, LHoteLitToujoursLaValeurGardee)
{
    // A host's NaN (by the controller, or among process's changes where an
    // infinity also counts) left the controller holding NaN (for good while
    // the transport rolled), its text "nan", the host's Bypass off in the
    // saved state, and the kept value re-announced from the plug-in's own
    // message thread while the host used the controller on its own. Nothing
    // non-finite may be stored: every value the host reads stays the one it
    // had, at once and afterwards, the plug-in has nothing to announce back,
    // and the state saves what the plug-in held.
    const auto situation = GetParam();
    auto hote = ouvrirVelmora();
    ASSERT_TRUE (hote->pret());
    ASSERT_EQ (hote->preparer (48000.0, 512, 2), kResultOk);
    // Until it has come, it would fall among the calls the NaN causes.
    std::string vu;
    ASSERT_TRUE (attendreLatenceAnnoncee (*hote, vu))
        << "the latency prepare set (" << hote->processeur().getLatencySamples()
        << " samples) was not announced (restartComponent with kLatencyChanged) within 30 s; calls:" << vu;
    reglerDepart (*hote);

    const auto ids = hote->identifiants();
    ASSERT_EQ (ids.size(), 9u);
    Transport transport (*hote, situation.enLecture);

    std::vector<double> valeursHote;
    for (auto id : ids)
        valeursHote.push_back (hote->valeur (id));

    // True when every value the host reads, and its text, is the one it had.
    const auto toutGarde = [&] (std::string& ecart) {
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const auto v = hote->valeur (ids[i]);
            const auto t = hote->texte (ids[i], v);
            if (! std::isfinite (v) || std::abs (v - valeursHote[i]) > 1e-6 || ditNanOuInf (t))
            {
                ecart = hote->titre (ids[i]) + " reads " + ecrire (v) + " \"" + t + "\"";
                return false;
            }
        }
        return true;
    };

    // By the controller, an infinity is refused as NaN is; among process's
    // changes, so is a value beyond float's range.
    const auto valeurs = situation.voie == Voie::controleur
                             ? std::vector<double> { nonNombre, infini, -infini }
                             : std::vector<double> { nonNombre, infini, -infini, 1e300, -1e300 };
    for (const auto id : ids)
        for (const auto valeur : valeurs)
        {
            SCOPED_TRACE (hote->titre (id) + " = " + ecrire (valeur));
            const auto etatAvant = hote->lireEtat();
            hote->gestionnaire().effacer();

            if (situation.voie == Voie::controleur)
                hote->regler (id, valeur);
            else
                transport.poser (id, valeur);

            std::string ecart;
            EXPECT_TRUE (toutGarde (ecart)) << "at once: " << ecart;
            // And for a while after, whatever the plug-in's own threads do.
            const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds (100);
            bool garde = true;
            while (garde && std::chrono::steady_clock::now() < fin)
            {
                garde = toutGarde (ecart);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            EXPECT_TRUE (garde) << "later: " << ecart;

            // Nothing to announce: the host made the change. A host that sent
            // the value to the controller is asked to read the values again,
            // on its own thread, within its call.
            const auto appels = hote->gestionnaire().appels();
            EXPECT_EQ (nombreEditions (appels), 0) << "calls:" << decrire (appels, *hote);
            for (const auto& a : appels)
                EXPECT_EQ (a.fil, std::this_thread::get_id())
                    << "a call not on the host's thread: " << decrire (a, *hote) << "; all the calls:" << decrire (appels, *hote);
            if (situation.voie == Voie::controleur)
            {
                EXPECT_TRUE (std::any_of (appels.begin(), appels.end(), [] (const Appel& a) {
                    return a.genre == Appel::Genre::redemarrage && (a.drapeaux & Vst::kParamValuesChanged) != 0;
                })) << "no restartComponent (kParamValuesChanged); calls:" << decrire (appels, *hote);
            }

            const auto etat = hote->lireEtat();
            for (const auto& t : textesDesValeurs (etat))
                EXPECT_TRUE (std::isfinite (std::strtod (t.c_str(), nullptr))) << t;
            EXPECT_EQ (etat, etatAvant);
        }
}

INSTANTIATE_TEST_SUITE_P (Voies, NonFinis,
                          ::testing::Values (Situation { Voie::controleur, false }, Situation { Voie::controleur, true },
                                             Situation { Voie::process, false }, Situation { Voie::process, true }),
                          nommer);

namespace
{
// The largest gap between the output and the input delayed by the module's
// latency, over the blocks after the first latency's worth: 0 when bypassed.
// The transport stands, so that the controller hands the host's later
// changes on to the processor.
float ecartAuContournement (hotesdk::Hote& hote)
{
    const auto latence = (size_t) hote.processeur().getLatencySamples();
    std::vector<float> entree, sortie;
    for (int b = 0; b < 8; ++b)
    {
        hotesdk::Bloc bloc;
        bloc.entree.assign (2, std::vector<float> (512));
        for (int i = 0; i < 512; ++i)
            bloc.entree[0][(size_t) i] = bloc.entree[1][(size_t) i]
                = 0.5f * (float) std::sin (2.0 * M_PI * 220.0 * (b * 512 + i) / 48000.0);
        EXPECT_EQ (hote.traiter (bloc), kResultOk);
        entree.insert (entree.end(), bloc.entree[0].begin(), bloc.entree[0].end());
        sortie.insert (sortie.end(), bloc.sortie[0].begin(), bloc.sortie[0].end());
    }
    float ecart = 0;
    for (size_t i = 512 + latence; i < sortie.size(); ++i)
        ecart = std::max (ecart, std::abs (sortie[i] - entree[i - latence]));
    return ecart;
}
} // namespace

TEST_P (NonFinis, LeBypassResteApresSauvegardeEtRechargement)
{
    // The host's Bypass took the NaN: the saved state then said "not
    // bypassed", and a reopened project played the effect.
    const auto situation = GetParam();
    auto hote = ouvrirVelmora();
    ASSERT_TRUE (hote->pret());
    ASSERT_EQ (hote->preparer (48000.0, 512, 2), kResultOk);
    reglerDepart (*hote);
    const auto bypass = hote->identifiantBypass();
    ASSERT_NE (bypass, Vst::kNoParamId);
    ASSERT_EQ (ecartAuContournement (*hote), 0.0f);
    {
        Transport transport (*hote, situation.enLecture);
        if (situation.voie == Voie::controleur)
            hote->regler (bypass, nonNombre);
        else
            transport.poser (bypass, nonNombre);
    }
    EXPECT_EQ (hote->valeur (bypass), 1.0);
    EXPECT_EQ (ecartAuContournement (*hote), 0.0f) << "the audio is no longer bypassed";
    const auto etat = hote->lireEtat();

    auto rouvert = std::make_unique<hotesdk::Hote> (hote->module());
    ASSERT_TRUE (rouvert->pret()) << rouvert->erreur();
    ASSERT_EQ (rouvert->restaurer (etat), kResultOk);
    ASSERT_EQ (rouvert->preparer (48000.0, 512, 2), kResultOk);
    EXPECT_EQ (rouvert->valeur (bypass), 1.0);
    EXPECT_EQ (rouvert->texte (bypass, rouvert->valeur (bypass)), "On");
    EXPECT_EQ (ecartAuContournement (*rouvert), 0.0f) << "the reopened project is not bypassed";
    // And the effect itself still plays when the host takes the bypass off.
    rouvert->regler (bypass, 0.0);
    EXPECT_GT (ecartAuContournement (*rouvert), 0.05f);
}

TEST (TextesNonFinis, NeDonnentJamaisDeValeurNonFinie)
{
    // getParamValueByString (id, "nan") answered kResultOk with NaN. A text
    // that reads as NaN is refused (the host keeps its value); an infinity or
    // a number beyond the range goes to the range's end.
    auto hote = ouvrirVelmora();
    ASSERT_TRUE (hote->pret());
    const char* textes[] = { "nan", "NaN", "-nan", "NAN", "nan(1)", "inf", "-inf", "+inf", "Infinity",
                             "-infinity", "1e999", "-1e999", "1e39", " nan", "nan %" };
    for (const auto id : hote->identifiants())
        for (const char* texte : textes)
        {
            SCOPED_TRACE (hote->titre (id) + " \"" + texte + "\"");
            const double avant = hote->valeur (id);
            double lu = 0.25;
            const auto resultat = hote->valeurDuTexte (id, texte, lu);
            if (resultat == kResultOk)
                EXPECT_TRUE (std::isfinite (lu) && lu >= 0.0 && lu <= 1.0) << "reads " << lu;
            else
                EXPECT_EQ (lu, 0.25) << "a refusal leaves the host's variable alone";
            EXPECT_EQ (hote->valeur (id), avant);
        }

    // Texts that read still read, and out-of-range numbers go to the ends.
    const std::tuple<const char*, const char*, double> lisibles[] = {
        { "Drive", "80.0", 0.8 }, { "Drive", "1e30", 1.0 }, { "Drive", "-1e30", 0.0 }, { "Output", "-3.0", 15.0 / 36.0 },
        { "Low Cut", "1000", 1.0 }, { "Style", "Tape", 0.4 }, { "Auto Gain", "Off", 0.0 },
    };
    for (const auto& [titre, texte, attendu] : lisibles)
    {
        double lu = -1;
        EXPECT_EQ (hote->valeurDuTexte (hote->identifiant (titre), texte, lu), kResultOk) << titre << " " << texte;
        EXPECT_NEAR (lu, attendu, 1e-6) << titre << " " << texte;
    }
}
