// velmora_analyse_wav: the automatic setting's analysis of a WAV file, as JSON.
//
//     velmora_analyse_wav fichier.wav [nom de piste]
//
// Prints one JSON object: the file's format, the listening analysis ("bilan")
// and the decision ("resultat": the settings and the summary, or the error
// text) that the Auto button would apply for that track name. Values that are
// not finite (−∞ loudness of silence, NaN ranges) are written as null.
// Exit status: 0 after an analysis, 1 when the file cannot be read, 2 for a usage error.

#include "decision.h"
#include "lecteur_wav.h"
#include "mesureur.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace dovrane;

namespace
{
// Valid UTF-8 passes as it is, control characters are escaped, any invalid
// byte becomes U+FFFD: the output stays JSON whatever the name's bytes.
std::string texteJson (const std::string& s)
{
    std::string r = "\"";
    const size_t n = s.size();
    for (size_t i = 0; i < n;)
    {
        const auto c = static_cast<unsigned char> (s[i]);
        if (c == '"' || c == '\\')
        {
            r += '\\';
            r += static_cast<char> (c);
            ++i;
        }
        else if (c < 0x20)
        {
            char u[8];
            std::snprintf (u, sizeof u, "\\u%04x", c);
            r += u;
            ++i;
        }
        else if (c < 0x80)
        {
            r += static_cast<char> (c);
            ++i;
        }
        else
        {
            const int suite = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c <= 0xDF ? 1 : -1;
            // The continuation bytes i + 1 .. i + suite must exist and be 10xxxxxx.
            bool bon = suite > 0 && i + static_cast<size_t> (suite) < n;
            for (int k = 1; bon && k <= suite; ++k)
                bon = (static_cast<unsigned char> (s[i + static_cast<size_t> (k)]) & 0xC0) == 0x80;
            if (bon && suite == 2)
            {
                const auto c1 = static_cast<unsigned char> (s[i + 1]);
                bon = ! (c == 0xE0 && c1 < 0xA0) && ! (c == 0xED && c1 >= 0xA0); // no overlong form, no surrogate
            }
            if (bon && suite == 3)
            {
                const auto c1 = static_cast<unsigned char> (s[i + 1]);
                bon = ! (c == 0xF0 && c1 < 0x90) && ! (c == 0xF4 && c1 >= 0x90);
            }
            if (bon)
            {
                r.append (s, i, static_cast<size_t> (suite) + 1);
                i += static_cast<size_t> (suite) + 1;
            }
            else
            {
                r += "\xEF\xBF\xBD";
                ++i;
            }
        }
    }
    return r + "\"";
}

std::string nombreJson (double v)
{
    if (! std::isfinite (v))
        return "null";
    char t[40];
    std::snprintf (t, sizeof t, "%.10g", v);
    return t;
}

std::string boolJson (bool b) { return b ? "true" : "false"; }

std::string tableauJson (const double* v, int n)
{
    std::string r = "[";
    for (int k = 0; k < n; ++k)
        r += (k > 0 ? ", " : "") + nombreJson (v[k]);
    return r + "]";
}

std::string bilanJson (const autoreglage::Bilan& b)
{
    std::string r = "{";
    r += "\"valide\": " + boolJson (b.valide);
    r += ", \"duree\": " + nombreJson (b.duree);
    r += ", \"stereoValide\": " + boolJson (b.stereoValide);
    r += ", \"sonieIntegree\": " + nombreJson (b.sonieIntegree);
    r += ", \"sonieCourte\": " + nombreJson (b.sonieCourte);
    r += ", \"sonieMomentanee\": " + nombreJson (b.sonieMomentanee);
    r += ", \"creteVraie\": " + nombreJson (b.creteVraie);
    r += ", \"ecartCreteSonie\": " + nombreJson (b.ecartCreteSonie);
    r += ", \"plageSonie\": " + nombreJson (b.plageSonie);
    r += ", \"coteMilieu\": " + nombreJson (b.coteMilieu);
    r += ", \"correlation\": " + nombreJson (b.correlation);
    r += ", \"spectreValide\": " + boolJson (b.spectreValide);
    r += ", \"bandes\": " + tableauJson (b.bandes, 6);
    r += ", \"totalValide\": " + boolJson (b.totalValide);
    r += ", \"coteMilieuGraves\": " + nombreJson (b.coteMilieuGraves);
    r += ", \"partBasMedium\": " + nombreJson (b.partBasMedium);
    r += ", \"partPresence\": " + nombreJson (b.partPresence);
    r += ", \"bandesStereoValide\": " + boolJson (b.bandesStereoValide);
    r += ", \"coteMilieuBandes\": " + tableauJson (b.coteMilieuBandes, 6);
    return r + "}";
}

std::string resultatJson (const autoreglage::Resultat& resultat)
{
    std::string r = "{\"reglages\": [";
    for (size_t i = 0; i < resultat.reglages.size(); ++i)
        r += std::string (i > 0 ? ", " : "") + "{\"id\": " + texteJson (resultat.reglages[i].id)
             + ", \"valeur\": " + nombreJson (resultat.reglages[i].valeur) + "}";
    r += "], \"resume\": " + texteJson (resultat.resume);
    r += ", \"erreur\": " + texteJson (resultat.erreur);
    return r + "}";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage : velmora_analyse_wav fichier.wav [nom de piste]\n");
        return 2;
    }
    const std::string chemin = argv[1];
    const std::string nomPiste = argc == 3 ? argv[2] : "";

    outils::SonWav son;
    const std::string erreur = outils::lireWav (chemin, son);
    if (! erreur.empty())
    {
        std::printf ("{\"fichier\": %s, \"erreur\": %s}\n", texteJson (chemin).c_str(), texteJson (erreur).c_str());
        return 1;
    }

    std::vector<const float*> pointeurs;
    for (const auto& c : son.canaux)
        pointeurs.push_back (c.data());
    const autoreglage::VueAudio vue { pointeurs.data(), static_cast<int> (son.canaux.size()),
                                      son.canaux.empty() ? 0 : static_cast<int> (son.canaux[0].size()) };

    std::string sortie = "{";
    sortie += "\"fichier\": " + texteJson (chemin);
    sortie += ", \"frequence\": " + nombreJson (son.frequence);
    sortie += ", \"canaux\": " + std::to_string (vue.nombreCanaux);
    sortie += ", \"echantillons\": " + std::to_string (vue.nombreEchantillons);
    sortie += ", \"format\": " + texteJson ((son.flottant ? "float" : "pcm") + std::to_string (son.bits));
    sortie += ", \"nomPiste\": " + texteJson (nomPiste);
    sortie += ", \"bilan\": " + bilanJson (autoreglage::analyserEcoute (vue, son.frequence));
    sortie += ", \"resultat\": " + resultatJson (autoreglage::calculer (vue, son.frequence, nomPiste));
    sortie += "}\n";
    std::fputs (sortie.c_str(), stdout);
    return 0;
}
