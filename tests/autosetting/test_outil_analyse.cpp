// The WAV tool, run as a program on files written here.

#include "mesureur.h"
#include "signaux.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace dovrane::autoreglage;
using namespace dovrane::autoreglage::essais;

#ifdef VELMORA_ANALYSE_WAV

namespace
{
namespace fs = std::filesystem;

void ecrire16 (std::string& o, unsigned v) { o += static_cast<char> (v & 0xFF); o += static_cast<char> ((v >> 8) & 0xFF); }
void ecrire32 (std::string& o, std::uint32_t v) { ecrire16 (o, v & 0xFFFF); ecrire16 (o, v >> 16); }

enum class Codage { pcm16, pcm24, pcm32, flottant32, flottant32Etendu, pcm8 };

// A WAV file of the recording; tailleAnnoncee overrides the data chunk's size field.
std::string fichierWav (const Enregistrement& e, unsigned taux, Codage codage, std::int64_t tailleAnnoncee = -1)
{
    const unsigned bits = codage == Codage::pcm16 ? 16 : codage == Codage::pcm24 ? 24 : codage == Codage::pcm8 ? 8 : 32;
    const unsigned canaux = static_cast<unsigned> (e.canaux.size());
    const unsigned alignement = canaux * bits / 8;
    std::string donnees;
    for (size_t i = 0; i < e.longueur(); ++i)
        for (unsigned c = 0; c < canaux; ++c)
        {
            const double x = e.canaux[c][i];
            switch (codage)
            {
                case Codage::pcm8: donnees += static_cast<char> (128 + static_cast<int> (x * 127.0)); break;
                case Codage::pcm16: ecrire16 (donnees, static_cast<unsigned> (static_cast<std::int16_t> (std::lround (x * 32767.0)))); break;
                case Codage::pcm24:
                {
                    const auto v = static_cast<std::uint32_t> (static_cast<std::int32_t> (std::lround (x * 8388607.0)));
                    donnees += static_cast<char> (v & 0xFF);
                    donnees += static_cast<char> ((v >> 8) & 0xFF);
                    donnees += static_cast<char> ((v >> 16) & 0xFF);
                    break;
                }
                case Codage::pcm32: ecrire32 (donnees, static_cast<std::uint32_t> (static_cast<std::int32_t> (std::llround (x * 2147483647.0)))); break;
                case Codage::flottant32:
                case Codage::flottant32Etendu:
                {
                    const float f = static_cast<float> (x);
                    std::uint32_t u;
                    std::memcpy (&u, &f, 4);
                    ecrire32 (donnees, u);
                    break;
                }
            }
        }
    const bool etendu = codage == Codage::flottant32Etendu;
    std::string fmt;
    ecrire16 (fmt, etendu ? 0xFFFE : (codage == Codage::flottant32 ? 3 : 1));
    ecrire16 (fmt, canaux);
    ecrire32 (fmt, taux);
    ecrire32 (fmt, taux * alignement);
    ecrire16 (fmt, alignement);
    ecrire16 (fmt, bits);
    if (etendu)
    {
        ecrire16 (fmt, 22);
        ecrire16 (fmt, bits);
        ecrire32 (fmt, canaux == 2 ? 3 : 4);
        ecrire16 (fmt, 3); // IEEE float sub-format
        fmt += std::string ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string o = "RIFF";
    ecrire32 (o, static_cast<std::uint32_t> (4 + 8 + fmt.size() + 8 + 6 + 8 + donnees.size()));
    o += "WAVE";
    o += "fmt ";
    ecrire32 (o, static_cast<std::uint32_t> (fmt.size()));
    o += fmt;
    o += "LIST"; // an odd-sized chunk to skip, padded to even
    ecrire32 (o, 5);
    o += std::string ("INFO\x01\x00", 6);
    o += "data";
    ecrire32 (o, static_cast<std::uint32_t> (tailleAnnoncee >= 0 ? tailleAnnoncee : static_cast<std::int64_t> (donnees.size())));
    return o + donnees;
}

class OutilAnalyse : public ::testing::Test
{
protected:
    fs::path dossier;

    void SetUp() override
    {
        dossier = fs::temp_directory_path() / ("velmora_outil_" + std::to_string (::getpid()) + "_"
                                               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories (dossier);
    }
    void TearDown() override { fs::remove_all (dossier); }

    std::string ecrire (const std::string& nom, const std::string& octets)
    {
        const fs::path p = dossier / nom;
        std::ofstream (p, std::ios::binary).write (octets.data(), static_cast<std::streamsize> (octets.size()));
        return p.string();
    }

    // Runs the tool; the arguments are put in single quotes (the tests' names hold none).
    static std::string lancer (const std::vector<std::string>& arguments, int& statut)
    {
        std::string commande = "'" VELMORA_ANALYSE_WAV "'";
        for (const auto& a : arguments)
            commande += " '" + a + "'";
        commande += " 2>/dev/null";
        FILE* f = ::popen (commande.c_str(), "r");
        std::string sortie;
        if (f == nullptr)
        {
            statut = -1;
            return sortie;
        }
        char tampon[4096];
        size_t n;
        while ((n = std::fread (tampon, 1, sizeof tampon, f)) > 0)
            sortie.append (tampon, n);
        const int s = ::pclose (f);
        statut = WIFEXITED (s) ? WEXITSTATUS (s) : -1;
        return sortie;
    }
};

// The text of a key's value up to the next ',' or '}' (enough for numbers, booleans and null).
std::string valeur (const std::string& json, const std::string& cle)
{
    const std::string motif = "\"" + cle + "\": ";
    const size_t p = json.find (motif);
    if (p == std::string::npos)
        return "<absent>";
    const size_t debut = p + motif.size();
    return json.substr (debut, json.find_first_of (",}", debut) - debut);
}

double nombre (const std::string& json, const std::string& cle)
{
    return std::strtod (valeur (json, cle).c_str(), nullptr);
}
} // namespace

struct CasFormat
{
    Codage codage;
    const char* nom;
    int canaux;
    unsigned taux;
};

class OutilFormats : public OutilAnalyse, public ::testing::WithParamInterface<CasFormat> {};

TEST_P (OutilFormats, LitLeFormatEtMesureCommeLAnalyse)
{
    const auto c = GetParam();
    // 0.6 s: enough for loudness and for a decision, short enough for the sanitizers.
    Enregistrement e = sinus (c.canaux, 997.0, c.taux, -12.0, 0.6, 0.4);
    const double attendu = analyserEcoute (e.vue(), c.taux).sonieIntegree;
    int statut = 0;
    const std::string json = lancer ({ ecrire (std::string (c.nom) + ".wav", fichierWav (e, c.taux, c.codage)) }, statut);
    SCOPED_TRACE (json);
    ASSERT_EQ (statut, 0);
    EXPECT_EQ (valeur (json, "format"), std::string ("\"") + c.nom + "\"");
    EXPECT_EQ (nombre (json, "frequence"), c.taux);
    EXPECT_EQ (nombre (json, "canaux"), c.canaux);
    EXPECT_EQ (nombre (json, "echantillons"), static_cast<double> (e.longueur()));
    EXPECT_EQ (valeur (json, "valide"), "true");
    EXPECT_NEAR (nombre (json, "sonieIntegree"), attendu, 0.01);
    EXPECT_EQ (valeur (json, "plageSonie"), "null"); // too short for a loudness range
}

INSTANTIATE_TEST_SUITE_P (Formats, OutilFormats,
                          ::testing::Values (CasFormat { Codage::pcm16, "pcm16", 2, 48000 }, CasFormat { Codage::pcm24, "pcm24", 1, 44100 },
                                             CasFormat { Codage::pcm32, "pcm32", 2, 96000 },
                                             CasFormat { Codage::flottant32, "float32", 1, 48000 },
                                             CasFormat { Codage::flottant32Etendu, "float32", 2, 22050 }));

TEST_F (OutilAnalyse, DecisionEtNomDePiste)
{
    Enregistrement e = sinus (2, 55.0, 48000.0, -6.0, 0.6);
    int statut = 0;
    const std::string json = lancer ({ ecrire ("basse.wav", fichierWav (e, 48000, Codage::pcm16)), "Bass" }, statut);
    SCOPED_TRACE (json);
    ASSERT_EQ (statut, 0);
    EXPECT_EQ (valeur (json, "nomPiste"), "\"Bass\"");
    EXPECT_EQ (valeur (json, "erreur"), "\"\"");
    EXPECT_NE (json.find ("\"resume\": \"Basse \xE2\x86\x92 Tube, Drive "), std::string::npos);
    size_t reglages = 0;
    for (size_t p = json.find ("{\"id\": "); p != std::string::npos; p = json.find ("{\"id\": ", p + 1))
        ++reglages;
    EXPECT_EQ (reglages, 8u);

    // Too short for a decision: the error text, no settings.
    Enregistrement court = sinus (1, 55.0, 48000.0, -6.0, 0.25);
    const std::string refus = lancer ({ ecrire ("court.wav", fichierWav (court, 48000, Codage::pcm16)) }, statut);
    ASSERT_EQ (statut, 0);
    EXPECT_EQ (valeur (refus, "erreur"), "\"je n'ai pas assez entendu : relance la lecture\"");
    EXPECT_NE (refus.find ("\"reglages\": []"), std::string::npos);
}

TEST_F (OutilAnalyse, FichiersRefusesOuTronques)
{
    Enregistrement e = sinus (1, 997.0, 48000.0, -12.0, 0.5);
    int statut = 0;

    // A data chunk that claims more than the file holds is read as far as it goes.
    std::string json = lancer ({ ecrire ("coupe.wav", fichierWav (e, 48000, Codage::pcm16, 0x7FFFFFF0)) }, statut);
    EXPECT_EQ (statut, 0) << json;
    EXPECT_EQ (nombre (json, "echantillons"), 24000.0) << json;

    const std::string pasWav = ecrire ("texte.wav", "bonjour, ceci n'est pas un son");
    json = lancer ({ pasWav }, statut);
    EXPECT_EQ (statut, 1);
    EXPECT_EQ (valeur (json, "erreur"), "\"ce n'est pas un fichier WAV (RIFF/WAVE)\"");

    json = lancer ({ ecrire ("huit.wav", fichierWav (e, 48000, Codage::pcm8)) }, statut);
    EXPECT_EQ (statut, 1);
    EXPECT_NE (json.find ("format d'\xC3\xA9" "chantillons non lu"), std::string::npos) << json;

    std::string tronque = fichierWav (e, 48000, Codage::pcm16).substr (0, 30); // inside the format chunk
    json = lancer ({ ecrire ("tronque.wav", tronque) }, statut);
    EXPECT_EQ (statut, 1) << json;

    json = lancer ({ (dossier / "absent.wav").string() }, statut);
    EXPECT_EQ (statut, 1);
    EXPECT_EQ (valeur (json, "erreur"), "\"impossible d'ouvrir le fichier\"");

    lancer ({}, statut);
    EXPECT_EQ (statut, 2);
}

#endif
