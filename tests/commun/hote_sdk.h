#pragma once

// A VST3 host written against the SDK's interfaces alone (no JUCE on the host
// side), for tests that must see the module exactly as a DAW does and that
// build cheaply with ThreadSanitizer or AddressSanitizer against a sanitizer
// build of the module: the host's own code adds nothing JUCE could hide.
//
// It loads the bundle (dlopen, ModuleEntry, GetPluginFactory), creates the
// component and its controller through the factory, initialises both with a
// host context, connects them through IConnectionPoint, gives the controller a
// component handler that records every call with its thread, syncs the
// controller with the component's state, and tears everything down in the
// order a DAW does (setProcessing(false), setActive(false), disconnect,
// terminate, release, ModuleExit).
//
// Threads: the thread that creates a Hote is the host's message thread; every
// call on the component and the controller but process is made on the caller's
// thread. process runs on the host's own audio thread ("Hote audio").

#include "flux_vst3.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hotesdk
{
using Steinberg::int32;
using Steinberg::tresult;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

// The SDK's interfaces have no virtual destructor by design (COM-style release).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A loaded module: the library, its entry and its factory. Shared by the
// instances made from it; ModuleExit and dlclose come when the last goes.
class Module
{
public:
    // A bundle folder (Name.vst3) or the shared library itself.
    explicit Module (const std::string& chemin);
    ~Module();

    bool charge() const { return fabrique_ != nullptr; }
    const std::string& erreur() const { return erreur_; }
    Steinberg::IPluginFactory* fabrique() const { return fabrique_; }

    // The first class of the audio-effect category, false when there is none.
    bool classeEffet (Steinberg::TUID classe) const;

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

private:
    void* bibliotheque = nullptr;
    bool (*sortie)() = nullptr;
    Steinberg::IPluginFactory* fabrique_ = nullptr;
    std::string erreur_;
};

// One call of the plug-in on the host's component handler.
struct Appel
{
    enum class Genre { debutEdition, edition, finEdition, redemarrage };

    Genre genre;
    ParamID id = 0;          // edits only
    ParamValue valeur = 0;   // performEdit only
    int32 drapeaux = 0;      // restartComponent only
    std::thread::id fil;
    std::string nomFil;      // as pthread_getname_np gives it
};

// The component handler: records every call, from any thread.
class Gestionnaire : public Steinberg::Vst::IComponentHandler
{
public:
    virtual ~Gestionnaire() = default;

    std::vector<Appel> appels() const;
    size_t nombre() const;
    void effacer();

    // What the host does when the plug-in asks it to restart, after the call
    // is recorded, on the calling thread (a DAW reads values there, and may
    // take its own locks). Set it while the plug-in makes no calls.
    void surRedemarrage (std::function<void (int32 drapeaux)> reaction) { reactionRedemarrage = std::move (reaction); }

    tresult PLUGIN_API beginEdit (ParamID id) override;
    tresult PLUGIN_API performEdit (ParamID id, ParamValue valeur) override;
    tresult PLUGIN_API endEdit (ParamID id) override;
    tresult PLUGIN_API restartComponent (int32 drapeaux) override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID demande, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    void noter (Appel appel);

    mutable std::mutex verrou;
    std::vector<Appel> liste;
    std::function<void (int32)> reactionRedemarrage;
};

// The host context handed to initialize: a name, and the messages and
// attribute lists a plug-in may ask the host to make.
class ApplicationHote : public Steinberg::Vst::IHostApplication
{
public:
    explicit ApplicationHote (std::u16string nomDonne = u"Velmora SDK test host") : nom_ (std::move (nomDonne)) {}
    virtual ~ApplicationHote() = default;

    tresult PLUGIN_API getName (Steinberg::Vst::String128 nom) override;
    tresult PLUGIN_API createInstance (Steinberg::TUID classe, Steinberg::TUID interface, void** obj) override;

    tresult PLUGIN_API queryInterface (const Steinberg::TUID demande, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::u16string nom_;
};

#pragma GCC diagnostic pop

// One process call: the audio (channels × samples, sized by the host when
// left empty), the transport and the parameter changes the test fills.
struct Bloc
{
    int32 echantillons = 512;
    std::vector<std::vector<float>> entree, sortie;
    // Handed to process unless avecContexte is false. The host fills in the
    // sample rate and the position; the test sets the state flags
    // (ProcessContext::kPlaying) and anything else it wants.
    bool avecContexte = true;
    Steinberg::Vst::ProcessContext contexte {};
    essai::ChangementsParametres changements;
    // Set by the host: the minor page faults the audio thread took inside
    // this block's process call (getrusage, RUSAGE_THREAD).
    long fautesMineures = -1;
};

// The host's audio thread: runs one job at a time, or one job over and over.
class FilAudio
{
public:
    FilAudio();
    ~FilAudio();

    // Runs the job on the audio thread and waits for it.
    void executer (std::function<void()> travail);
    // Runs the job on the audio thread again and again until arreter
    // (which waits for the last round to end).
    void boucler (std::function<void()> travail);
    void arreter();
    bool enBoucle() const { return boucle.load(); }

    std::thread::id identifiant() const { return fil.get_id(); }

private:
    void tourner();

    std::mutex verrou;
    std::condition_variable signal;
    std::function<void()> tache;
    bool tacheFaite = true, fin = false;
    std::atomic<bool> boucle { false }, arretBoucle { false };
    std::thread fil;
};

// One instance of the module's effect, hosted as a DAW hosts it.
class Hote
{
public:
    explicit Hote (std::shared_ptr<Module> module);
    explicit Hote (const std::string& bundle);
    // A host that gives the plug-in this name (IHostApplication::getName).
    Hote (std::shared_ptr<Module> module, std::u16string nomHote);
    ~Hote();

    bool pret() const { return erreur_.empty(); }
    const std::string& erreur() const { return erreur_; }

    Steinberg::Vst::IComponent& composant() const { return *composant_; }
    Steinberg::Vst::IAudioProcessor& processeur() const { return *processeur_; }
    Steinberg::Vst::IEditController& controleur() const { return *controleur_; }
    Gestionnaire& gestionnaire() { return gestionnaire_; }
    ApplicationHote& application() { return application_; }
    const std::shared_ptr<Module>& module() const { return module_; }
    FilAudio& filAudio() { return audio; }
    const FilAudio& filAudio() const { return audio; }

    // The controller's program lists (IUnitInfo), each program by its name as
    // a host that lists programs shows it; none when it has no IUnitInfo.
    struct ListeProgrammes
    {
        Steinberg::Vst::ProgramListID id = Steinberg::Vst::kNoProgramListId;
        std::string nom;
        std::vector<std::string> programmes;
    };
    std::vector<ListeProgrammes> listesProgrammes() const;

    // Called on the audio thread right before (true) and right after (false)
    // every process call, with none of the host's own work in between: for
    // counters a test arms around the module's work alone. Set it while no
    // block runs.
    void autourDeProcess (std::function<void (bool avant)> appel) { autourProcess = std::move (appel); }

    // The controller's parameters, on the caller's thread.
    int32 nombreParametres() const;
    Steinberg::Vst::ParameterInfo infoParametre (int32 index) const;
    std::vector<ParamID> identifiants() const;
    // The ID of the parameter with this title, or kNoParamId.
    ParamID identifiant (const std::string& titre) const;
    // The ID of the parameter flagged kIsBypass, or kNoParamId.
    ParamID identifiantBypass() const;
    std::string titre (ParamID id) const;
    ParamValue valeur (ParamID id) const;
    tresult regler (ParamID id, ParamValue normalise);
    // getParamStringByValue, as UTF-8.
    std::string texte (ParamID id, ParamValue normalise) const;
    // getParamValueByString from UTF-8.
    tresult valeurDuTexte (ParamID id, const std::string& texte, ParamValue& normalise) const;

    // States as a project file holds them.
    std::vector<char> lireEtat() const;                            // IComponent::getState
    tresult poserEtat (const std::vector<char>& octets);          // IComponent::setState
    tresult poserEtatControleur (const std::vector<char>& octets); // IEditController::setComponentState
    // A DAW opening a project: the component's setState, then the
    // controller's setComponentState with the same bytes; the component's answer.
    tresult restaurer (const std::vector<char>& octets);

    // setBusArrangements (canaux in, canaux out), the main buses activated,
    // setupProcessing (realtime, 32-bit), setActive(true), setProcessing(true).
    tresult preparer (double frequence = 48000.0, int32 tailleMax = 512, int32 canaux = 2);
    // setProcessing(false), setActive(false); the loop is stopped first.
    void suspendre();
    bool prepare() const { return actif; }

    // One process call on the audio thread; waits for it.
    tresult traiter (Bloc& bloc);
    // Process calls one after the other in one job of the audio thread (no
    // hand-over between them), up to the first the module refuses; its answer.
    tresult traiterALaSuite (std::vector<Bloc>& blocs);
    // Blocks over and over on the audio thread, as a playing transport does:
    // avant fills each block (on the audio thread) before it is processed,
    // with the block's number from 0. The blocks' position follows on.
    void lancer (std::function<void (Bloc&, uint64_t numero)> avant, int32 echantillons = 512);
    // Stops the loop and waits for its last block; the number of blocks processed.
    uint64_t arreter();
    // The blocks the loop has processed so far.
    uint64_t nombreBlocs() const { return blocsBoucle.load(); }

    // Which half a DAW lets go of first. The controller first is the common
    // order; with the component first, the controller's terminate drops the
    // plug-in's last reference, on the host's thread, and the controller
    // keeps its component handler until then.
    enum class Ordre { controleurDAbord, composantDAbord };

    // Everything torn down in a DAW's order; the destructor does it too. With
    // the component first, entreLesDeux runs once it is gone.
    void fermer (Ordre ordre = Ordre::controleurDAbord, const std::function<void()>& entreLesDeux = {});

    Hote (const Hote&) = delete;
    Hote& operator= (const Hote&) = delete;

private:
    void creer();
    tresult traiterSurLeFil (Bloc& bloc);

    std::shared_ptr<Module> module_;
    ApplicationHote application_;
    Gestionnaire gestionnaire_;
    Steinberg::Vst::IComponent* composant_ = nullptr;
    Steinberg::Vst::IAudioProcessor* processeur_ = nullptr;
    Steinberg::Vst::IEditController* controleur_ = nullptr;
    Steinberg::Vst::IConnectionPoint* pointComposant = nullptr;
    Steinberg::Vst::IConnectionPoint* pointControleur = nullptr;
    bool composantInitialise = false, controleurInitialise = false, controleurSepare = false;
    bool actif = false, enTraitement = false;
    double frequence_ = 48000.0;
    int32 tailleMax_ = 512, canaux_ = 2;
    int64_t position = 0;          // audio thread only
    std::atomic<uint64_t> blocsBoucle { 0 };
    std::function<void (bool)> autourProcess;
    std::string erreur_;
    FilAudio audio;
};

// UTF-16 of the SDK's strings to UTF-8 and back.
std::string versUtf8 (const Steinberg::Vst::TChar* texte, size_t taille);
std::u16string versUtf16 (const std::string& texte);
} // namespace hotesdk
