// The WAV tool, run as a program on files written here.

#include "mesureur.h"
#include "signaux.h"
#include "wav_essai.h"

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

// Each test gets its own temporary directory named from the process id and the test name, so
// concurrent runs don't share files. TearDown removes the directory with everything written into
// it, even after a failed ASSERT.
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
        // The temporary ofstream is destroyed at the end of this statement, which closes and
        // flushes the file before the tool is started on it.
        std::ofstream (p, std::ios::binary).write (octets.data(), static_cast<std::streamsize> (octets.size()));
        return p.string();
    }

    // Runs the tool; the arguments are put in single quotes (the tests' names hold none).
    static std::string lancer (const std::vector<std::string>& arguments, int& statut)
    {
        // VELMORA_ANALYSE_WAV must be a string literal, joined to the quotes at compile time;
        // without it the whole file compiles to nothing. Standard error is discarded, so only the
        // JSON on standard output is captured.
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
        // pclose gives the wait status. A process ended by a signal maps to −1, which no exit code
        // equals, so a crash fails every status check.
        statut = WIFEXITED (s) ? WEXITSTATUS (s) : -1;
        return sortie;
    }
};

// The text of a key's value up to the next ',' or '}' (enough for numbers, booleans and null).
std::string valeur (const std::string& json, const std::string& cle)
{
    // Only the first occurrence counts, and only in the form "key": followed by one space, as the
    // tool writes it. A missing key yields "<absent>", which no expected value matches. String
    // values keep their quotes, hence the comparisons with "\"Bass\"".
    const std::string motif = "\"" + cle + "\": ";
    const size_t p = json.find (motif);
    if (p == std::string::npos)
        return "<absent>";
    const size_t debut = p + motif.size();
    return json.substr (debut, json.find_first_of (",}", debut) - debut);
}

double nombre (const std::string& json, const std::string& cle)
{
    // strtod converts nothing from "null" or "<absent>" and returns 0.0.
    return std::strtod (valeur (json, cle).c_str(), nullptr);
}
} // namespace

// nom is both the file name and the value expected for "format" in the JSON.
struct CasFormat
{
    Codage codage;
    const char* nom;
    int canaux;
    unsigned taux;
};

// Lets googletest print each parameter readably in failure messages.
void PrintTo (const CasFormat& c, std::ostream* os) { *os << c.nom << ", " << c.canaux << " canal(aux), " << c.taux << " Hz"; }

class OutilFormats : public OutilAnalyse, public ::testing::WithParamInterface<CasFormat> {};

TEST_P (OutilFormats, LitLeFormatEtMesureCommeLAnalyse)
{
    const auto c = GetParam();
    // 0.6 s: enough for loudness and for a decision, short enough for the sanitizers.
    Enregistrement e = sinus (c.canaux, 997.0, c.taux, -12.0, 0.6, 0.4);
    // The expected loudness is the in-process analysis of the same samples, so the tool must match
    // it within 0.01.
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

// The extensible float encoding also reports "float32", and it is tested at 22050 Hz, a rate the
// analysis resamples.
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
    // Only the start of the summary is matched; the Drive value after it comes from the search.
    // Settings are counted by the number of objects opening with {"id":.
    EXPECT_NE (json.find ("\"resume\": \"Basse \xE2\x86\x92 Tube, Drive "), std::string::npos);
    size_t reglages = 0;
    for (size_t p = json.find ("{\"id\": "); p != std::string::npos; p = json.find ("{\"id\": ", p + 1))
        ++reglages;
    EXPECT_EQ (reglages, 8u);

    // Too short for a decision: the error text, no settings.
    Enregistrement court = sinus (1, 55.0, 48000.0, -6.0, 0.25);
    const std::string refus = lancer ({ ecrire ("court.wav", fichierWav (court, 48000, Codage::pcm16)) }, statut);
    // A refused decision still exits with 0: unlike the unreadable files below, which exit with 1,
    // the file was read.
    ASSERT_EQ (statut, 0);
    EXPECT_EQ (valeur (refus, "erreur"), "\"je n'ai pas assez entendu : relance la lecture\"");
    EXPECT_NE (refus.find ("\"reglages\": []"), std::string::npos);
}

TEST_F (OutilAnalyse, FichiersRefusesOuTronques)
{
    // 0.2 s: too short for a decision, so no render slows the sanitizer pass.
    Enregistrement e = sinus (1, 997.0, 48000.0, -12.0, 0.2);
    int statut = 0;

    // A data chunk that claims more than the file holds is read as far as it goes.
    std::string json = lancer ({ ecrire ("coupe.wav", fichierWav (e, 48000, Codage::pcm16, 0x7FFFFFF0)) }, statut);
    EXPECT_EQ (statut, 0) << json;
    // 48000 × 0.2 = 9600 samples, so the oversized claim is cut back to the bytes actually
    // present.
    EXPECT_EQ (nombre (json, "echantillons"), 9600.0) << json;

    const std::string pasWav = ecrire ("texte.wav", "bonjour, ceci n'est pas un son");
    json = lancer ({ pasWav }, statut);
    EXPECT_EQ (statut, 1);
    EXPECT_EQ (valeur (json, "erreur"), "\"ce n'est pas un fichier WAV (RIFF/WAVE)\"");

    json = lancer ({ ecrire ("huit.wav", fichierWav (e, 48000, Codage::pcm8)) }, statut);
    EXPECT_EQ (statut, 1);
    EXPECT_NE (json.find ("format d'\xC3\xA9" "chantillons non lu"), std::string::npos) << json;

    // Only the exit status is checked here, not the error text.
    std::string tronque = fichierWav (e, 48000, Codage::pcm16).substr (0, 30); // inside the format chunk
    json = lancer ({ ecrire ("tronque.wav", tronque) }, statut);
    EXPECT_EQ (statut, 1) << json;

    // A path inside the test's directory that was never written.
    json = lancer ({ (dossier / "absent.wav").string() }, statut);
    EXPECT_EQ (statut, 1);
    EXPECT_EQ (valeur (json, "erreur"), "\"impossible d'ouvrir le fichier\"");

    // No argument at all gives exit code 2, distinct from the 1 for files that cannot be read.
    lancer ({}, statut);
    EXPECT_EQ (statut, 2);
}

#endif
