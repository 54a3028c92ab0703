// libFuzzer target for the restore path of the saved state as a host takes
// it: the bytes a host hands back from a project or a preset go to the
// module's own VST3 component (IComponent::setState: JUCE's wrapper and its
// private section, then the processor's setStateInformation) and then, the
// same bytes, to its edit controller (setComponentState), as a DAW opening a
// project does; then IComponent::getState. Each input is given twice: as the
// whole state, and as the XML text inside a well-formed block (so that
// mutations of a text seed are not lost to a broken length field). After each,
// every parameter the controller shows the host (the wrapper's Bypass
// included) must read a finite normalised value in [0, 1], every parameter of
// the processor a finite plain value inside its range, and the state the
// component writes must load back to the same values: it is what the host
// will store, so it must stay inside what the restore path accepts.
//
// The module is in this program: the patched wrapper, the processor and JUCE,
// compiled with clang. The factory is its own GetPluginFactory; the component
// and the controller are created, initialised and connected through it as a
// host does. The processor behind the component is the one the wrapper asks
// createPluginFilter for, kept by a link-time wrap of that function.
//
// One component and one controller serve the whole run, as one plug-in
// instance lives through many project loads in a host. They are built at the
// first input. This thread then drives JUCE's events, as a host that runs
// JUCE's message loop itself, and never dispatches them: nothing on this path
// needs it, and no other thread runs the plug-in's callbacks meanwhile.

// JUCE's message thread of a plug-in on Linux (juce_LinuxMessageThread.h,
// below) needs the X11 part of juce_gui_basics, which it only declares when
// asked before its first inclusion.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <parametres.h>
#include <velmora_processor.h>

#include "../../commun/composant_vst3.h"
#include "../../commun/ports_essai.h"
#include "../../commun/sans_affichage.h"

#include <public.sdk/source/vst/hosting/hostclasses.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
VelmoraProcessor* processeurCree = nullptr;
} // namespace

// The wrapper's call for the processor (createPluginFilter, by its linker
// name), wrapped at link time (-Wl,--wrap).
extern "C" juce::AudioProcessor* __real__Z18createPluginFilterv();
extern "C" juce::AudioProcessor* __wrap__Z18createPluginFilterv()
{
    auto* p = __real__Z18createPluginFilterv();
    processeurCree = dynamic_cast<VelmoraProcessor*> (p);
    return p;
}

namespace
{
using namespace Steinberg;

constexpr int nombreParametres = 8;

// The processor's plain values in layout order, and the text the host shows
// for every parameter of the controller, in its order (its normalised value
// is checked as it is read: a switch keeps whatever normalised value the
// host gave it, 0.1 as well as 0, and reads the same after a reload only as
// a text).
struct Valeurs
{
    std::vector<float> brutes;
    std::vector<std::u16string> textes;

    bool operator== (const Valeurs& autres) const { return brutes == autres.brutes && textes == autres.textes; }
    bool operator!= (const Valeurs& autres) const { return ! (*this == autres); }
};

std::string decrire (const Valeurs& v)
{
    std::string texte;
    for (float x : v.brutes)
        texte += std::to_string (x) + " ";
    for (const auto& t : v.textes)
    {
        texte += "\"";
        for (char16_t c : t)
            texte += c < 128 ? (char) c : '?';
        texte += "\" ";
    }
    return texte;
}

// Bytes as printable text, the others as \xNN.
std::string lisible (const std::vector<char>& octets)
{
    std::string texte;
    for (const char o : octets)
    {
        const auto c = (unsigned char) o;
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

// The component's class, from the factory's list.
bool trouverClasse (IPluginFactory& fabrique, const char* categorie, TUID classe)
{
    for (int32 i = 0; i < fabrique.countClasses(); ++i)
    {
        PClassInfo info {};
        if (fabrique.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, categorie) == 0)
        {
            std::memcpy (classe, info.cid, sizeof (TUID));
            return true;
        }
    }
    return false;
}

template <typename Interface>
Interface* interfaceDe (FUnknown* objet)
{
    Interface* i = nullptr;
    if (objet == nullptr || objet->queryInterface (Interface::iid, (void**) &i) != kResultOk)
        return nullptr;
    return i;
}

struct Banc
{
    Banc()
    {
        // Before JUCE's first look at the display and the member's first
        // look at its base port.
        sansAffichage();
        choisirPortsEssai();

        fabrique = GetPluginFactory();
        TUID classe {};
        if (fabrique == nullptr || ! trouverClasse (*fabrique, kVstAudioEffectClass, classe)
            || fabrique->createInstance (classe, Vst::IComponent::iid, (void**) &composant) != kResultOk
            || composant == nullptr || composant->initialize (&hote) != kResultOk
            || composant->getControllerClassId (classe) != kResultOk
            || fabrique->createInstance (classe, Vst::IEditController::iid, (void**) &controleur) != kResultOk
            || controleur == nullptr || controleur->initialize (&hote) != kResultOk || processeurCree == nullptr)
            echec ("the module's factory did not give a component and a controller", "");

        connexionComposant = interfaceDe<Vst::IConnectionPoint> (composant);
        connexionControleur = interfaceDe<Vst::IConnectionPoint> (controleur);
        if (connexionComposant == nullptr || connexionControleur == nullptr)
            echec ("the component and the controller cannot be connected", "");
        connexionComposant->connect (connexionControleur);
        connexionControleur->connect (connexionComposant);

        boucle = std::make_unique<juce::HostDrivenEventLoop>();

        // The host's first look at the controller, from the component's state.
        poser (lireEtat());

        // Two states that differ in every value, the host's Bypass included,
        // so that a written state that does not load (or loads only in part)
        // cannot pass for one that does.
        etatDefauts = lireEtat();
        for (int32 i = 0; i < controleur->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controleur->getParameterInfo (i, info);
            controleur->setParamNormalized (info.id, info.defaultNormalizedValue < 0.5 ? 0.9 : 0.1);
        }
        etatAutre = lireEtat();
        if (etatAutre == etatDefauts)
            echec ("the controller's values do not reach the component's state", lisible (etatAutre));
    }

    ~Banc()
    {
        connexionControleur->disconnect (connexionComposant);
        connexionComposant->disconnect (connexionControleur);
        connexionControleur->release();
        connexionComposant->release();
        controleur->terminate();
        composant->terminate();
        controleur->release();
        composant->release();
        boucle.reset();
        fabrique->release();
    }

    std::vector<char> lireEtat()
    {
        essai::FluxOctets flux;
        composant->getState (&flux);
        return flux.contenu();
    }

    void poser (const void* donnees, std::size_t taille)
    {
        essai::FluxOctets pourComposant (donnees, taille);
        composant->setState (&pourComposant);
        essai::FluxOctets pourControleur (donnees, taille);
        controleur->setComponentState (&pourControleur);
    }

    void poser (const std::vector<char>& octets) { poser (octets.data(), octets.size()); }

    // The plain values the audio thread and the editor read, each checked
    // against its parameter's range, then what the host reads of every
    // parameter through the controller.
    Valeurs lireValeurs (const char* moment)
    {
        Valeurs v;
        auto& p = *processeurCree;
        for (int i = 0; i < nombreParametres; ++i)
        {
            const auto* parametre = p.arbreParametres.getParameter (parametres::identifiants[i]);
            const auto plage = parametre->getNormalisableRange();
            const float brute = p.valeursParametres[(size_t) i]->load();
            const float normalisee = parametre->getValue();
            v.brutes.push_back (brute);

            if (! std::isfinite (brute) || brute < plage.start || brute > plage.end
                || ! std::isfinite (normalisee) || normalisee < 0.0f || normalisee > 1.0f)
                echec ("a parameter is non-finite or outside its range",
                       std::string (moment) + ": " + parametres::identifiants[i] + " plain " + std::to_string (brute)
                           + " normalised " + std::to_string (normalisee));
        }

        for (int32 i = 0; i < controleur->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            controleur->getParameterInfo (i, info);
            const double hote = controleur->getParamNormalized (info.id);
            if (! std::isfinite (hote) || hote < 0.0 || hote > 1.0)
                echec ("the host reads a non-finite or out-of-range value",
                       std::string (moment) + ": parameter " + std::to_string (info.id) + " reads " + std::to_string (hote));

            Vst::String128 texte {};
            controleur->getParamStringByValue (info.id, hote, texte);
            v.textes.emplace_back (reinterpret_cast<const char16_t*> (texte));
        }
        return v;
    }

    // The same start for every input, so that a failure replays from its
    // input alone: every value away from its default and already written out
    // once, as in a host whose parameter state's timer has run.
    void partir()
    {
        poser (etatAutre);
        lireEtat();
    }

    // The state the component wrote while it held these values, loaded
    // after each of the two reference states.
    void relire (const std::vector<char>& ecrit, const Valeurs& valeurs)
    {
        for (const auto* reference : { &etatDefauts, &etatAutre })
        {
            poser (*reference);
            poser (ecrit);

            if (lireValeurs ("after the written state") != valeurs)
                echec ("the written state does not load back to the same values",
                       "held: " + decrire (valeurs) + "\nreloaded: " + decrire (lireValeurs ("")) + "\nwritten: "
                           + lisible (ecrit));
        }
    }

    void verifier (const void* donnees, std::size_t taille)
    {
        partir();
        poser (donnees, taille);
        const auto valeurs = lireValeurs ("after the restore");
        const auto ecrit = lireEtat();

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

    Vst::HostApplication hote;
    IPluginFactory* fabrique = nullptr;
    Vst::IComponent* composant = nullptr;
    Vst::IEditController* controleur = nullptr;
    Vst::IConnectionPoint* connexionComposant = nullptr;
    Vst::IConnectionPoint* connexionControleur = nullptr;
    std::unique_ptr<juce::HostDrivenEventLoop> boucle;
    std::vector<char> etatDefauts, etatAutre;
    std::vector<char> ecritDepart;
    std::optional<Valeurs> valeursDepart;
};

Banc& banc()
{
    static Banc b;
    static const bool departVerifie = [] { b.verifier (b.etatAutre.data(), b.etatAutre.size()); return true; }();
    (void) departVerifie;
    return b;
}

// "VC2!", the length on four bytes (little-endian), the bytes, a zero byte:
// the framing the processor writes around its text.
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
    // The stream's read takes an int32 count; libFuzzer's inputs are far smaller.
    if (taille > (1u << 24))
        return 0;

    auto& b = banc();
    b.verifier (donnees, taille);
    const auto bloc = dansUnBloc (donnees, taille);
    b.verifier (bloc.data(), bloc.size());
    return 0;
}
