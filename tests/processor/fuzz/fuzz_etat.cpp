// libFuzzer target for the restore path of the saved state: the bytes a host
// hands back from a project or a preset, through the processor's own
// setStateInformation, then getStateInformation. Each input is given twice:
// as the whole block, and as the XML text inside a well-formed block (so that
// mutations of a text seed are not lost to a broken length field). After each,
// every parameter must hold a finite value inside its range, and the state the
// processor writes must load back to the same values: it is what the host
// will store, so it must stay inside what the restore path accepts.
//
// One processor serves the whole run, as one plug-in instance lives through
// many project loads in a host. It is built at the first input (its network
// member on test ports, its measurement thread, its timers on a message
// manager that is never dispatched: nothing on this path needs it) and taken
// down at exit, threads stopped before the message manager goes.

#include <parametres.h>
#include <velmora_processor.h>

#include "../../commun/ports_essai.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace
{
constexpr int nombreParametres = 8;
using Valeurs = std::array<float, nombreParametres>;

std::string decrire (const Valeurs& v)
{
    std::string texte;
    for (int i = 0; i < nombreParametres; ++i)
        texte += std::string (parametres::identifiants[i]) + "=" + std::to_string (v[(size_t) i]) + " ";
    return texte;
}

// Bytes as printable text, the others as \xNN.
std::string lisible (const juce::MemoryBlock& octets)
{
    std::string texte;
    for (size_t i = 0; i < octets.getSize(); ++i)
    {
        const auto c = (unsigned char) octets[i];
        if (c >= 32 && c < 127 && c != '\\')
        {
            texte += (char) c;
            continue;
        }
        char code[8];
        std::snprintf (code, sizeof code, "\\x%02X", (unsigned) c);
        texte += code;
    }
    return texte;
}

[[noreturn]] void echec (const char* raison, const std::string& detail)
{
    std::fprintf (stderr, "fuzz_etat: %s\n%s\n", raison, detail.c_str());
    std::abort();
}

// The plain values the audio thread and the editor read, each checked against
// its parameter's range, with the normalised value the host reads.
Valeurs lireValeurs (VelmoraProcessor& p, const char* moment)
{
    Valeurs v {};
    for (int i = 0; i < nombreParametres; ++i)
    {
        const auto* parametre = p.arbreParametres.getParameter (parametres::identifiants[i]);
        const auto plage = parametre->getNormalisableRange();
        const float brute = p.valeursParametres[(size_t) i]->load();
        const float normalisee = parametre->getValue();
        v[(size_t) i] = brute;

        if (! std::isfinite (brute) || brute < plage.start || brute > plage.end
            || ! std::isfinite (normalisee) || normalisee < 0.0f || normalisee > 1.0f)
            echec ("a parameter is non-finite or outside its range",
                   std::string (moment) + ": " + parametres::identifiants[i] + " plain " + std::to_string (brute)
                       + " normalised " + std::to_string (normalisee));
    }
    return v;
}

void poser (VelmoraProcessor& p, const juce::MemoryBlock& bloc)
{
    p.setStateInformation (bloc.getData(), (int) bloc.getSize());
}

struct Banc
{
    Banc()
    {
        // Before the member's first look at its base port.
        choisirPortsEssai();
        processeur = std::make_unique<VelmoraProcessor>();

        // Two states that differ in every value, so that a written state that
        // does not load (or loads only in part) cannot pass for one that does.
        processeur->getStateInformation (etatDefauts);
        for (auto* p : processeur->getParameters())
            p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
        processeur->getStateInformation (etatAutre);
    }

    ~Banc() { processeur.reset(); }

    // The same start for every input, so that a failure replays from its
    // input alone: every value away from its default and already written out
    // once, as in a host whose parameter state's timer has run.
    void partir()
    {
        poser (*processeur, etatAutre);
        juce::MemoryBlock ecrit;
        processeur->getStateInformation (ecrit);
    }

    // The state the processor wrote while it held these values, loaded after
    // each of the two reference states.
    void relire (const juce::MemoryBlock& ecrit, const Valeurs& valeurs)
    {
        for (const auto* reference : { &etatDefauts, &etatAutre })
        {
            poser (*processeur, *reference);
            poser (*processeur, ecrit);

            if (lireValeurs (*processeur, "after the written state") != valeurs)
                echec ("the written state does not load back to the same values",
                       "held: " + decrire (valeurs) + "\nreloaded: " + decrire (lireValeurs (*processeur, ""))
                           + "\nwritten: " + lisible (ecrit));
        }
    }

    void verifier (const void* donnees, std::size_t taille)
    {
        partir();
        processeur->setStateInformation (donnees, (int) taille);
        const auto valeurs = lireValeurs (*processeur, "after the restore");

        juce::MemoryBlock ecrit;
        processeur->getStateInformation (ecrit);

        // Most inputs change nothing, and what the start writes is known to
        // load back (checked once, below): the reloads would find the same.
        if (valeursDepart.has_value() && ecrit == ecritDepart && valeurs == *valeursDepart)
            return;

        relire (ecrit, valeurs);

        if (! valeursDepart.has_value())
        {
            ecritDepart = ecrit;
            valeursDepart = valeurs;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<VelmoraProcessor> processeur;
    juce::MemoryBlock etatDefauts, etatAutre;
    juce::MemoryBlock ecritDepart;
    std::optional<Valeurs> valeursDepart;
};

Banc& banc()
{
    static Banc b;
    static const bool departVerifie = [] { b.verifier (b.etatAutre.getData(), b.etatAutre.getSize()); return true; }();
    (void) departVerifie;
    return b;
}

// "VC2!", the length on four bytes (little-endian), the bytes, a zero byte:
// the framing getStateInformation writes around its text.
std::string dansUnBloc (const std::uint8_t* texte, std::size_t taille)
{
    std::string bloc = "VC2!";
    for (int k = 0; k < 4; ++k)
        bloc += (char) ((taille >> (8 * k)) & 0xff);
    bloc.append ((const char*) texte, taille);
    return bloc + '\0';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* donnees, std::size_t taille)
{
    // setStateInformation takes an int size; libFuzzer's inputs are far smaller.
    if (taille > (1u << 24))
        return 0;

    auto& b = banc();
    b.verifier (donnees, taille);
    const auto bloc = dansUnBloc (donnees, taille);
    b.verifier (bloc.data(), bloc.size());
    return 0;
}
