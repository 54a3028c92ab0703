// Writes the seed corpus of fuzz_etat: the module's own states (as the
// processor writes them, and as the VST3 wrapper ends them), the framing's
// edge cases, and the crafted texts that once got past the restore path's
// guard or into a parameter. Blocks are given whole; texts are given alone,
// and the target puts them in a block itself. Usage: graines_etat FOLDER LIST
// writes one file per seed into FOLDER and their paths, separated by commas,
// into LIST (libFuzzer's -seed_inputs=@LIST).

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const std::string entete = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

struct Valeur
{
    const char* id;
    const char* valeur;
};

// The processor's text: its children in the order the parameter state keeps
// them (by identifier), each value as the framework writes a float.
std::string texteModule (const std::vector<Valeur>& valeurs)
{
    std::string texte = entete + "<VELMORA>";
    for (const auto& v : valeurs)
        texte += std::string ("<PARAM id=\"") + v.id + "\" value=\"" + v.valeur + "\"/>";
    return texte + "</VELMORA>";
}

const std::vector<Valeur> defauts = { { "autoGain", "1.0" }, { "caractere", "0.0" }, { "coupeBas", "10.0" },
                                      { "drive", "25.0" },   { "mix", "100.0" },     { "sortie", "0.0" },
                                      { "style", "0.0" },    { "ton", "0.0" } };

const std::vector<Valeur> changees = { { "autoGain", "0.0" }, { "caractere", "12.0" }, { "coupeBas", "250.0" },
                                       { "drive", "80.0" },   { "mix", "60.0" },       { "sortie", "-3.0" },
                                       { "style", "2.0" },    { "ton", "-7.0" } };

std::string mot (std::uint32_t n)
{
    std::string octets;
    for (int k = 0; k < 4; ++k)
        octets += (char) ((n >> (8 * k)) & 0xff);
    return octets;
}

// "VC2!", the length field (the text's own unless given), the text, a zero byte.
std::string bloc (const std::string& texte, std::int64_t longueur = -1)
{
    return "VC2!" + mot ((std::uint32_t) (longueur < 0 ? (std::int64_t) texte.size() : longueur)) + texte + '\0';
}

// The VST3 wrapper's own section in ValueTree's binary form: a tree of type
// JUCEPrivateData, one property (its name, then a value: its size, its kind,
// here a boolean), no child; counts as OutputStream::writeCompressedInt
// writes them (a byte count, then the bytes).
const std::string type ("JUCEPrivateData\0", 16), uneFois ("\x01\x01", 2), bypass ("Bypass\0", 7);
const std::string section = type + uneFois + bypass + uneFois + '\x03' + '\0';
const std::string sectionContournee = type + uneFois + bypass + uneFois + '\x02' + '\0';

std::string compte (std::uint32_t n)
{
    std::string octets (1, '\x04');
    for (int k = 0; k < 4; ++k)
        octets += (char) ((n >> (8 * k)) & 0xff);
    return octets;
}

// What the wrapper appends to the processor's state: eight zero bytes, its
// section, the section's size on eight bytes, its mark.
std::string avecSectionPrivee (const std::string& etat, std::uint64_t tailleAnnoncee, const std::string& contenu = section)
{
    std::string octets = etat + std::string (8, '\0') + contenu;
    for (int k = 0; k < 8; ++k)
        octets += (char) ((tailleAnnoncee >> (8 * k)) & 0xff);
    return octets + "JUCEPrivateData";
}

std::string avecSection (const std::string& etat, const std::string& contenu)
{
    return avecSectionPrivee (etat, contenu.size(), contenu);
}

std::string repeter (const std::string& motif, int fois)
{
    std::string r;
    for (int i = 0; i < fois; ++i)
        r += motif;
    return r;
}

std::string valeurDe (const char* id, const char* valeur)
{
    return entete + "<VELMORA><PARAM id=\"" + id + "\" value=\"" + valeur + "\"/></VELMORA>";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: graines_etat FOLDER LIST\n");
        return 2;
    }

    const std::string dossier = argv[1];
    const std::string racineDrive3 = entete + "<VELMORA><PARAM id=\"drive\" value=\"3.0\"/>";
    const std::string moduleDefauts = bloc (texteModule (defauts));

    struct Graine
    {
        std::string nom;
        std::string octets;
    };
    std::vector<Graine> graines = {
        // The module's own states.
        { "module_defauts", moduleDefauts },
        { "module_changees", bloc (texteModule (changees)) },
        { "module_texte", texteModule (changees) },
        { "vst3_section", avecSectionPrivee (moduleDefauts, section.size()) },
        // The wrapper ignores a section larger than what is in front of it
        // and hands the processor every byte, its own included.
        { "vst3_section_trop_longue", avecSectionPrivee (moduleDefauts, 0x7fffffffu) },
        { "vst3_section_tout", avecSectionPrivee (moduleDefauts, moduleDefauts.size() + 60) },
        { "vst3_section_contournee", avecSection (moduleDefauts, sectionContournee) },
        // Sections whose counts ValueTree's reader trusted: it allocated
        // gigabytes, or looped for minutes, on a few bytes.
        { "vst3_tableau_67108864", avecSection (moduleDefauts, type + uneFois + bypass + uneFois + '\x07' + compte (67108864)) },
        { "vst3_tableau_2p31", avecSection (moduleDefauts, type + uneFois + bypass + uneFois + '\x07' + compte (0x7fffffff)) },
        { "vst3_enfants_1_4e9", avecSection (moduleDefauts, type + '\0' + compte (1400000000) + std::string ("a\0\0\0", 4)) },
        { "vst3_proprietes_2p31", avecSection (moduleDefauts, type + compte (0x7fffffff)) },
        { "vst3_binaire_2p31", avecSection (moduleDefauts, type + uneFois + bypass + compte (0x7fffffff) + '\x08') },
        { "vst3_bypass_entier", avecSection (moduleDefauts, type + uneFois + bypass + std::string ("\x01\x05\x01\x01\0\0\0\0", 8)) },

        // The framing.
        { "huit_octets", moduleDefauts.substr (0, 8) },
        { "coupe", moduleDefauts.substr (0, moduleDefauts.size() / 2) },
        { "longueur_nulle", bloc (racineDrive3 + "</VELMORA>", 0) },
        { "longueur_negative", bloc (racineDrive3 + "</VELMORA>", 0xfffffffb) },
        { "longueur_trop_grande", bloc (racineDrive3 + "</VELMORA>", 100000) },
        { "longueur_trop_courte", bloc (racineDrive3 + "</VELMORA>", 40) },

        // What a host or another version may hold.
        { "racine_minuscules", entete + "<velmora><PARAM id=\"drive\" value=\"42.0\"/><PARAM id=\"style\" value=\"4.0\"/></velmora>" },
        { "autre_plugin", entete + "<AUTRE><PARAM id=\"drive\" value=\"3.0\"/></AUTRE>" },
        { "hors_plage", entete + "<VELMORA><PARAM id=\"drive\" value=\"1000\"/><PARAM id=\"ton\" value=\"-1e9\"/>"
                                 "<PARAM id=\"style\" value=\"7\"/><PARAM id=\"autoGain\" value=\"0.3\"/></VELMORA>" },
        { "textuelles", entete + "<VELMORA><PARAM id=\"mix\" value=\"moitie\"/><PARAM id=\"sortie\" value=\"\"/></VELMORA>" },
        { "doublons", entete + "<VELMORA><PARAM id=\"drive\" value=\"10\"/><PARAM id=\"drive\" value=\"90\"/></VELMORA>" },
        { "incomplet", entete + "<VELMORA><PARAM id=\"style\" value=\"3.0\"/><PARAM id=\"coupeBas\"/></VELMORA>" },
        { "version_future", entete + "<VELMORA version=\"2\"><PARAM id=\"drive\" value=\"50.0\"/><PARAM id=\"nouveau\" value=\"1\"/>"
                                     "<EXTRA><a b=\"c\"/></EXTRA></VELMORA>" },
        { "non_ascii", entete + "<VELMORA><PARAM id=\"drive\" value=\"42.0\"/><inconnu nom=\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8\">"
                                "caf\xC3\xA9</inconnu></VELMORA>" },
        { "references", entete + "<VELMORA><PARAM id=\"drive\" value=\"&#52;&#x32;\"/><a b=\"&amp;&lt;&gt;&quot;&apos;\"/></VELMORA>" },
        { "seize_niveaux", racineDrive3 + repeter ("<a b=\"/>\">", 15) + repeter ("</a>", 15) + "</VELMORA>" },
        { "dix_sept_niveaux", racineDrive3 + repeter ("<a b=\"/>\">", 16) + repeter ("</a>", 16) + "</VELMORA>" },
        { "doctype", entete + "<!DOCTYPE VELMORA [<!ENTITY p \"<PARAM id='drive' value='3.0'/>\">]><VELMORA>&p;</VELMORA>" },

        // Texts that JUCE's reader splits otherwise than the guard's count.
        { "surlong_chevron", racineDrive3 + repeter ("\xC0\xBC" "a>", 19) + repeter ("\xC0\xBC" "/a>", 19) + "</VELMORA>" },
        { "octet_de_tete_commentaire", racineDrive3 + "\xC2<!--" + repeter ("<a>", 20) + "-->" + "</VELMORA>" },
        { "octet_de_tete_seul_avant_nul", racineDrive3 + "\xF1" },
        { "octet_de_tete_seul_bloc", bloc (racineDrive3 + "\xF1") },
        { "octet_de_tete_avant_nul_interne", racineDrive3 + "\xE1\x80" + std::string (1, '\0') + "</VELMORA>" },
        { "surrogat", racineDrive3 + "<a b=\"\xED\xA0\x80\"/></VELMORA>" },
        { "au_dela_10ffff", racineDrive3 + "<a b=\"\xF4\x90\x80\x80\"/></VELMORA>" },
        { "entite_sur_commentaire", racineDrive3 + "&x<!--;" + repeter ("<a>", 20) + "-->" + "</VELMORA>" },
        { "reference_sur_guillemet", entete + "<VELMORA b=\"&#1\"xxxxxxxxxxy\">" + repeter ("<a>", 20) + "\">"
                                         + "<PARAM id=\"drive\" value=\"3.0\"/></VELMORA>" },
        { "reference_coupee", racineDrive3 + "&#x" },

        // What this target found: an attribute named twice, read one way and
        // written the other; a processing instruction followed by text, on
        // which the reader never returns; malformed tags, whose rest the
        // reader reads as content.
        { "valeur_en_double", entete + "<VELMORA><PARAM id=\"style\" value=\"3.0\" value=\"4.0\"/></VELMORA>" },
        { "identifiant_en_double", entete + "<VELMORA><PARAM id=\"drive\" id=\"mix\" value=\"5.0\"/></VELMORA>" },
        { "instruction_puis_texte", racineDrive3 + "<?x?>a</VELMORA>" },
        { "instruction_derriere_guillemet", racineDrive3 + "<d\"<?\"?>R</VELMORA>" },
        { "guillemet_egare", racineDrive3 + "<a \"" + repeter ("<b>", 20) + "\"></VELMORA>" },
        { "fermante_guillemets", racineDrive3 + "<a></a b=\">" + repeter ("<b>", 20) + "\"></VELMORA>" },
        { "valeur_sans_guillemets", racineDrive3 + "<a b=x \"" + repeter ("<b>", 20) + "\"></VELMORA>" },
    };

    // Large states: references, on which JUCE's reader takes time that grows
    // faster than the text, and text beyond ASCII in an attribute, which the
    // module wrote back three times longer; one beyond what the wrapper reads.
    const auto attribut = [&racineDrive3] (const std::string& motif, std::size_t taille)
    { return bloc (racineDrive3 + "<a b=\"" + repeter (motif, (int) (taille / motif.size())) + "\"/></VELMORA>"); };
    graines.push_back ({ "references_2_mo", attribut ("&amp;&#x1F600;", 2 << 20) });
    graines.push_back ({ "references_1_mo", attribut ("&amp;&#x1F600;", (1 << 20) - 100) });
    graines.push_back ({ "references_256_kio", attribut ("&amp;&#x1F600;", 1 << 18) });
    graines.push_back ({ "e_aigu_256_kio", attribut ("\xC3\xA9", 1 << 18) });
    graines.push_back ({ "e_aigu_8_kio", attribut ("\xC3\xA9", 1 << 13) });
    graines.push_back ({ "e_aigu_4_kio", attribut ("\xC3\xA9", 1 << 12) });

    // Non-finite values, one parameter each.
    for (const char* id : { "drive", "ton", "caractere", "coupeBas", "mix", "sortie", "style", "autoGain" })
        graines.push_back ({ std::string ("nan_") + id, valeurDe (id, "nan") });
    graines.push_back ({ "inf_drive", valeurDe ("drive", "inf") });
    graines.push_back ({ "moins_inf_sortie", valeurDe ("sortie", "-inf") });
    graines.push_back ({ "trop_grand_mix", valeurDe ("mix", "1e39") });

    std::string liste;
    for (const auto& g : graines)
    {
        const auto chemin = dossier + "/" + g.nom;
        std::ofstream fichier (chemin, std::ios::binary);
        fichier.write (g.octets.data(), (std::streamsize) g.octets.size());
        if (! fichier)
        {
            std::fprintf (stderr, "graines_etat: cannot write %s\n", chemin.c_str());
            return 1;
        }
        liste += (liste.empty() ? "" : ",") + chemin;
    }

    std::ofstream fichierListe (argv[2], std::ios::binary);
    fichierListe << liste;
    return fichierListe ? 0 : 1;
}
