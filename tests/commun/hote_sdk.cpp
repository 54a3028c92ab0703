/*
 * Hosts a VST3 module through the SDK's interfaces alone. Module turns a bundle folder into its
 * shared library, opens it, runs ModuleEntry, keeps the factory and finds the first audio-effect
 * class. Hote creates the component and gets or creates its edit controller. It gives the
 * controller the recording Gestionnaire, connects the two when they are separate objects and
 * copies the component's state to the controller. Process calls run on FilAudio, one worker thread
 * that runs either one task and waits, or a loop until it is stopped. fermer calls suspendre, then
 * undoes creer guided by the same flags.
 */
#include "hote_sdk.h"

// Header-only: the factory reader's UTF-16 reading serves this host too.
#include "../../tools/fabrique/texte_utf16.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstattributes.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

// The SDK's sources define the interface IDs of its base and Vst headers
// (coreiids.cpp, vstinitiids.cpp, compiled into this library); those of the
// editor's view are defined here, for the hosts that open one.
namespace Steinberg
{
// Defines the storage of the view interfaces' IDs, which their headers only declare.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (IPlugViewContentScaleSupport)
namespace Linux
{
DEF_CLASS_IID (IRunLoop)
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
} // namespace Linux
} // namespace Steinberg

using namespace Steinberg;

namespace hotesdk
{
namespace
{
std::string nomDuFil()
{
    // The buffer starts zeroed, so a failing call leaves an empty name; Linux thread names are
    // shorter than 64 bytes.
    char nom[64] = {};
    pthread_getname_np (pthread_self(), nom, sizeof (nom));
    return nom;
}

// A regular file or a missing path comes back unchanged, so dlopen reports the error on it.
std::string cheminBibliotheque (const std::string& chemin)
{
    struct stat s {};
    if (stat (chemin.c_str(), &s) != 0 || ! S_ISDIR (s.st_mode))
        return chemin;
    // A bundle: Name.vst3/Contents/x86_64-linux/Name.so
    std::string dossier = chemin;
    // Trailing slashes are dropped so that the last component is the bundle's name; the size test
    // keeps a lone '/'.
    while (dossier.size() > 1 && dossier.back() == '/')
        dossier.pop_back();
    // A path such as build/…/VST3/Velmora.vst3/Contents/x86_64-linux/../.. names the bundle too.
    if (char* reel = realpath (dossier.c_str(), nullptr))
    {
        dossier = reel;
        free (reel);
    }
    const auto barre = dossier.find_last_of ('/');
    std::string nom = dossier.substr (barre == std::string::npos ? 0 : barre + 1);
    // E.g. /x/Foo.vst3/ gives /x/Foo.vst3/Contents/x86_64-linux/Foo.so; a folder without the .vst3
    // suffix keeps its whole name.
    if (nom.size() > 5 && nom.compare (nom.size() - 5, 5, ".vst3") == 0)
        nom.resize (nom.size() - 5);
    return dossier + "/Contents/x86_64-linux/" + nom + ".so";
}

// Returns the interface with the reference that queryInterface adds under the COM rule, for the
// caller to drop with relacher; null for a null object or an unsupported ID.
template <typename Interface>
Interface* demander (FUnknown* objet)
{
    void* resultat = nullptr;
    if (objet != nullptr && objet->queryInterface (Interface::iid, &resultat) == kResultOk)
        return static_cast<Interface*> (resultat);
    return nullptr;
}

// The pointer is taken by reference and nulled, so a second call on it does nothing.
template <typename Interface>
void relacher (Interface*& objet)
{
    if (objet != nullptr)
        objet->release();
    objet = nullptr;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Reference counting for the objects the host makes on the plug-in's request.
template <typename Base>
class Compte : public Base
{
public:
    virtual ~Compte() = default;
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override
    {
        const auto reste = --references;
        if (reste == 0)
            delete this;
        return reste;
    }

private:
    // Starts at 1, the creator's reference: createInstance hands the object out already owned, and
    // the last release deletes it.
    std::atomic<uint32> references { 1 };
};

class ListeAttributs : public Compte<Vst::IAttributeList>
{
public:
    tresult PLUGIN_API setInt (AttrID id, int64 valeur) override { entiers[id] = valeur; return kResultOk; }
    tresult PLUGIN_API getInt (AttrID id, int64& valeur) override { return lire (entiers, id, valeur); }
    tresult PLUGIN_API setFloat (AttrID id, double valeur) override { reels[id] = valeur; return kResultOk; }
    tresult PLUGIN_API getFloat (AttrID id, double& valeur) override { return lire (reels, id, valeur); }

    tresult PLUGIN_API setString (AttrID id, const Vst::TChar* texte) override
    {
        std::u16string t;
        for (; texte != nullptr && *texte != 0; ++texte)
            t += (char16_t) *texte;
        textes[id] = t;
        return kResultOk;
    }

    // tailleOctets counts bytes, and one TChar is kept for the terminator: 10 bytes hold 5 TChars,
    // so at most 4 characters plus the zero; fewer than 2 bytes fails.
    tresult PLUGIN_API getString (AttrID id, Vst::TChar* texte, uint32 tailleOctets) override
    {
        const auto i = textes.find (id);
        if (i == textes.end() || tailleOctets < sizeof (Vst::TChar))
            return kResultFalse;
        const auto n = std::min<size_t> (i->second.size(), tailleOctets / sizeof (Vst::TChar) - 1);
        for (size_t k = 0; k < n; ++k)
            texte[k] = (Vst::TChar) i->second[k];
        texte[n] = 0;
        return kResultOk;
    }

    // Copied, so the caller's buffer need not outlive the call.
    tresult PLUGIN_API setBinary (AttrID id, const void* donnees, uint32 taille) override
    {
        const auto* octets = static_cast<const char*> (donnees);
        binaires[id].assign (octets, octets + taille);
        return kResultOk;
    }

    // The pointer handed out stays valid only until this ID is set again or the list is destroyed.
    tresult PLUGIN_API getBinary (AttrID id, const void*& donnees, uint32& taille) override
    {
        const auto i = binaires.find (id);
        if (i == binaires.end())
            return kResultFalse;
        donnees = i->second.data();
        taille = (uint32) i->second.size();
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID demande, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (demande, Vst::IAttributeList::iid) || FUnknownPrivate::iidEqual (demande, FUnknown::iid))
        {
            // These counted objects add a reference on a successful query, because a later release
            // may delete them.
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

private:
    template <typename Table, typename Valeur>
    static tresult lire (const Table& table, AttrID id, Valeur& valeur)
    {
        const auto i = table.find (id);
        if (i == table.end())
            return kResultFalse;
        valeur = i->second;
        return kResultOk;
    }

    std::map<std::string, int64> entiers;
    std::map<std::string, double> reels;
    std::map<std::string, std::u16string> textes;
    std::map<std::string, std::vector<char>> binaires;
};

class Message : public Compte<Vst::IMessage>
{
public:
    // The message owns its list from construction, and the list's initial count of 1 is that
    // reference.
    ~Message() override { attributs->release(); }

    FIDString PLUGIN_API getMessageID() override { return identifiant.c_str(); }
    void PLUGIN_API setMessageID (FIDString id) override { identifiant = id != nullptr ? id : ""; }
    // No reference is added: the caller borrows the list for as long as the message lives.
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributs; }

    tresult PLUGIN_API queryInterface (const TUID demande, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (demande, Vst::IMessage::iid) || FUnknownPrivate::iidEqual (demande, FUnknown::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

private:
    std::string identifiant;
    ListeAttributs* attributs = new ListeAttributs();
};

#pragma GCC diagnostic pop
} // namespace

//==============================================================================
std::string versUtf8 (const Vst::TChar* texte, size_t taille)
{
    return fabrique::versUtf8 (texte, taille);
}

// Decodes by lead byte: 0xF0 and above starts 4 bytes, 0xE0 3, 0xC0 2, anything else 1, and each
// following byte adds 6 bits; code points from 0x10000 become a surrogate pair.
std::u16string versUtf16 (const std::string& texte)
{
    std::u16string sortie;
    for (size_t i = 0; i < texte.size();)
    {
        const auto o = (unsigned char) texte[i];
        uint32_t c = o;
        size_t n = 1;
        if (o >= 0xF0)
            c = o & 0x07, n = 4;
        else if (o >= 0xE0)
            c = o & 0x0F, n = 3;
        else if (o >= 0xC0)
            c = o & 0x1F, n = 2;
        // A sequence cut short by the end of the string keeps only the bits read so far.
        for (size_t k = 1; k < n && i + k < texte.size(); ++k)
            c = (c << 6) | ((unsigned char) texte[i + k] & 0x3F);
        i += n;
        if (c >= 0x10000)
        {
            // E.g. U+1F600: minus 0x10000 gives 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D
            // and the low one is 0xDC00 + 0x200 = 0xDE00.
            c -= 0x10000;
            sortie += (char16_t) (0xD800 + (c >> 10));
            sortie += (char16_t) (0xDC00 + (c & 0x3FF));
        }
        else
            sortie += (char16_t) c;
    }
    return sortie;
}

//==============================================================================
Module::Module (const std::string& chemin)
{
    const auto fichier = cheminBibliotheque (chemin);
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here with dlerror's
    // text; RTLD_LOCAL keeps the module's symbols out of the global namespace.
    bibliotheque = dlopen (fichier.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (bibliotheque == nullptr)
    {
        erreur_ = std::string ("dlopen: ") + dlerror();
        return;
    }
    using Entree = bool (*) (void*);
    using Fabrique = IPluginFactory* (PLUGIN_API*) ();
    auto entree = reinterpret_cast<Entree> (dlsym (bibliotheque, "ModuleEntry"));
    auto fabrique = reinterpret_cast<Fabrique> (dlsym (bibliotheque, "GetPluginFactory"));
    if (entree == nullptr || fabrique == nullptr)
    {
        erreur_ = "ModuleEntry or GetPluginFactory is not exported";
        return;
    }
    // ModuleEntry receives the library handle and must succeed before the factory is asked for.
    if (! entree (bibliotheque))
    {
        erreur_ = "ModuleEntry failed";
        return;
    }
    // Looked up only after a successful entry, so the destructor calls ModuleExit only when
    // ModuleEntry ran; a module without it simply skips the call.
    sortie = reinterpret_cast<bool (*)()> (dlsym (bibliotheque, "ModuleExit"));
    // Held until the destructor releases it.
    fabrique_ = fabrique();
    if (fabrique_ == nullptr)
        erreur_ = "GetPluginFactory returned null";
}

Module::~Module()
{
    // The order matters: the factory is released while the module's code is still mapped, then
    // ModuleExit runs, then dlclose unloads the library.
    relacher (fabrique_);
    if (sortie != nullptr)
        sortie();
    if (bibliotheque != nullptr)
        dlclose (bibliotheque);
}

bool Module::classeEffet (TUID classe) const
{
    if (fabrique_ == nullptr)
        return false;
    // The first class whose category is kVstAudioEffectClass wins; strncmp is bounded by the fixed
    // category field, which need not be zero-terminated.
    for (int32 i = 0; i < fabrique_->countClasses(); ++i)
    {
        PClassInfo info {};
        if (fabrique_->getClassInfo (i, &info) == kResultOk
            && std::strncmp (info.category, kVstAudioEffectClass, sizeof (info.category)) == 0)
        {
            std::memcpy (classe, info.cid, sizeof (TUID));
            return true;
        }
    }
    return false;
}

//==============================================================================
void Gestionnaire::noter (Appel appel)
{
    // The thread's ID and name are taken on the calling thread, before the lock, so a test can
    // tell which thread each call came from.
    appel.fil = std::this_thread::get_id();
    appel.nomFil = nomDuFil();
    const std::lock_guard<std::mutex> garde (verrou);
    liste.push_back (std::move (appel));
}

std::vector<Appel> Gestionnaire::appels() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    // A copy made under the lock, which the caller can read while the plug-in goes on calling.
    return liste;
}

size_t Gestionnaire::nombre() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return liste.size();
}

void Gestionnaire::effacer()
{
    const std::lock_guard<std::mutex> garde (verrou);
    liste.clear();
}

tresult PLUGIN_API Gestionnaire::beginEdit (ParamID id)
{
    noter ({ Appel::Genre::debutEdition, id });
    return kResultOk;
}

tresult PLUGIN_API Gestionnaire::performEdit (ParamID id, ParamValue valeur)
{
    noter ({ Appel::Genre::edition, id, valeur });
    return kResultOk;
}

tresult PLUGIN_API Gestionnaire::endEdit (ParamID id)
{
    noter ({ Appel::Genre::finEdition, id });
    return kResultOk;
}

tresult PLUGIN_API Gestionnaire::restartComponent (int32 drapeaux)
{
    // The ID and value are 0, and the flags go in the field after them.
    noter ({ Appel::Genre::redemarrage, 0, 0, drapeaux });
    // The hook runs on the plug-in's calling thread, after the call has been recorded.
    if (reactionRedemarrage)
        reactionRedemarrage (drapeaux);
    return kResultOk;
}

tresult PLUGIN_API Gestionnaire::queryInterface (const TUID demande, void** obj)
{
    // No reference is added here: the handler is a member of Hote and lives exactly as long as it.
    if (FUnknownPrivate::iidEqual (demande, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (demande, FUnknown::iid))
    {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
tresult PLUGIN_API ApplicationHote::getName (Vst::String128 nom)
{
    const std::u16string& texte = nom_;
    // Zeroed first, so the name is always terminated; at most 127 units fit, so a 200-character
    // name is cut to 127.
    std::memset (nom, 0, sizeof (Vst::String128));
    for (size_t i = 0; i < texte.size() && i < 127; ++i)
        nom[i] = (Vst::TChar) texte[i];
    return kResultOk;
}

tresult PLUGIN_API ApplicationHote::createInstance (TUID classe, TUID interface, void** obj)
{
    // The class ID and the interface ID must both name the same interface; any other request gets
    // kResultFalse with a null *obj.
    const auto est = [&] (const TUID id) { return FUnknownPrivate::iidEqual (classe, id) && FUnknownPrivate::iidEqual (interface, id); };
    if (est (Vst::IMessage::iid))
    {
        *obj = static_cast<Vst::IMessage*> (new Message());
        return kResultOk;
    }
    if (est (Vst::IAttributeList::iid))
    {
        *obj = static_cast<Vst::IAttributeList*> (new ListeAttributs());
        return kResultOk;
    }
    *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API ApplicationHote::queryInterface (const TUID demande, void** obj)
{
    if (FUnknownPrivate::iidEqual (demande, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (demande, FUnknown::iid))
    {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
FilAudio::FilAudio()
{
    // Named so that Gestionnaire records the plug-in's calls made on it under "Hote audio".
    fil = std::thread ([this] {
        pthread_setname_np (pthread_self(), "Hote audio");
        tourner();
    });
}

FilAudio::~FilAudio()
{
    // Any running loop is stopped first, so the worker is idle when fin is set and it is joined.
    arreter();
    {
        const std::lock_guard<std::mutex> garde (verrou);
        fin = true;
    }
    signal.notify_all();
    fil.join();
}

void FilAudio::tourner()
{
    std::unique_lock<std::mutex> garde (verrou);
    for (;;)
    {
        // Wakes for a pending task (tacheFaite false) or for shutdown; fin is tested first, so a
        // task still pending at shutdown is dropped.
        signal.wait (garde, [this] { return fin || ! tacheFaite; });
        if (fin)
            return;
        auto travail = std::move (tache);
        // The lock is released while the task runs, so the waits in executer and arreter do not
        // block it.
        garde.unlock();
        travail();
        garde.lock();
        // Set under the lock and broadcast, waking whoever waits for this task to finish.
        tacheFaite = true;
        signal.notify_all();
    }
}

// Synchronous: stops any loop, hands over the task and blocks until the worker marks it done, so
// the caller's locals captured by reference stay valid throughout.
void FilAudio::executer (std::function<void()> travail)
{
    arreter();
    std::unique_lock<std::mutex> garde (verrou);
    tache = std::move (travail);
    tacheFaite = false;
    signal.notify_all();
    signal.wait (garde, [this] { return tacheFaite; });
}

// Returns at once while the worker repeats travail until arreter sets arretBoucle; boucle is set
// before the task is queued, so arreter knows it has something to wait for.
void FilAudio::boucler (std::function<void()> travail)
{
    arreter();
    arretBoucle = false;
    boucle = true;
    const std::lock_guard<std::mutex> garde (verrou);
    tache = [this, travail = std::move (travail)] {
        while (! arretBoucle.load())
            travail();
    };
    tacheFaite = false;
    signal.notify_all();
}

void FilAudio::arreter()
{
    // Returns at once when no loop was started.
    if (! boucle.load())
        return;
    arretBoucle = true;
    std::unique_lock<std::mutex> garde (verrou);
    // Once this wait ends, no loop iteration is running and the caller may touch the processor.
    signal.wait (garde, [this] { return tacheFaite; });
    boucle = false;
}

//==============================================================================
Hote::Hote (std::shared_ptr<Module> module) : module_ (std::move (module))
{
    creer();
}

Hote::Hote (std::shared_ptr<Module> module, std::u16string nomHote)
    : module_ (std::move (module)), application_ (std::move (nomHote))
{
    creer();
}

// Makes a Module of its own from the bundle path.
Hote::Hote (const std::string& bundle) : Hote (std::make_shared<Module> (bundle)) {}

Hote::~Hote()
{
    fermer();
}

void Hote::creer()
{
    // Each failure below records erreur_ and returns; fermer later undoes whatever was acquired,
    // guided by the flags and the non-null pointers.
    if (module_ == nullptr || ! module_->charge())
    {
        erreur_ = module_ == nullptr ? "no module" : module_->erreur();
        return;
    }
    auto* fabrique = module_->fabrique();
    TUID classe {};
    if (! module_->classeEffet (classe))
    {
        erreur_ = "no audio effect class in the factory";
        return;
    }
    // On failure the pointer is reset, so fermer releases nothing.
    if (fabrique->createInstance (classe, Vst::IComponent::iid, (void**) &composant_) != kResultOk || composant_ == nullptr)
    {
        composant_ = nullptr;
        erreur_ = "the factory made no component";
        return;
    }
    // The host application is the context; composantInitialise records that a terminate call is
    // owed.
    if (composant_->initialize (&application_) != kResultOk)
    {
        erreur_ = "IComponent::initialize failed";
        return;
    }
    composantInitialise = true;

    processeur_ = demander<Vst::IAudioProcessor> (composant_);
    if (processeur_ == nullptr)
    {
        erreur_ = "the component is no IAudioProcessor";
        return;
    }

    // One object for both, or a separate controller class.
    controleur_ = demander<Vst::IEditController> (composant_);
    if (controleur_ == nullptr)
    {
        TUID classeControleur {};
        if (composant_->getControllerClassId (classeControleur) != kResultOk
            || fabrique->createInstance (classeControleur, Vst::IEditController::iid, (void**) &controleur_) != kResultOk
            || controleur_ == nullptr)
        {
            controleur_ = nullptr;
            erreur_ = "the factory made no edit controller";
            return;
        }
        // Only a separate controller needs connection points and its own terminate; for a single
        // object controleurInitialise stays false, so terminate runs once, through the component.
        controleurSepare = true;
        if (controleur_->initialize (&application_) != kResultOk)
        {
            erreur_ = "IEditController::initialize failed";
            return;
        }
        controleurInitialise = true;
    }

    // Set before the state transfer below, so edits and restarts the controller reports from then
    // on are recorded.
    controleur_->setComponentHandler (&gestionnaire_);

    if (controleurSepare)
    {
        pointComposant = demander<Vst::IConnectionPoint> (composant_);
        pointControleur = demander<Vst::IConnectionPoint> (controleur_);
        if (pointComposant == nullptr || pointControleur == nullptr)
        {
            erreur_ = "component or controller is no IConnectionPoint";
            return;
        }
        // Each side gets the other's point, so messages can flow both ways.
        pointComposant->connect (pointControleur);
        pointControleur->connect (pointComposant);
    }

    // The controller learns the component's state, as after creating an insert.
    essai::FluxOctets flux;
    // getState leaves the position at the end, so the stream is rewound before the controller
    // reads it; when getState fails, the controller keeps its defaults.
    if (composant_->getState (&flux) == kResultOk)
    {
        flux.seek (0, IBStream::kIBSeekSet, nullptr);
        controleur_->setComponentState (&flux);
    }
}

void Hote::fermer (Ordre ordre, const std::function<void()>& entreLesDeux)
{
    // Processing stops before anything is released, since the worker thread may still be inside
    // process.
    suspendre();
    if (pointComposant != nullptr && pointControleur != nullptr)
    {
        pointComposant->disconnect (pointControleur);
        pointControleur->disconnect (pointComposant);
    }
    relacher (pointComposant);
    relacher (pointControleur);
    // composantDAbord terminates and drops the component while the controller still lives, then
    // runs entreLesDeux; otherwise the controller is terminated first.
    if (ordre == Ordre::composantDAbord)
    {
        if (composantInitialise)
            composant_->terminate();
        composantInitialise = false;
        relacher (processeur_);
        relacher (composant_);
        if (entreLesDeux)
            entreLesDeux();
    }
    // The handler is withdrawn before terminate, so the controller keeps no pointer to
    // gestionnaire_.
    if (controleur_ != nullptr)
        controleur_->setComponentHandler (nullptr);
    if (controleurInitialise)
        controleur_->terminate();
    controleurInitialise = false;
    if (composantInitialise)
        composant_->terminate();
    composantInitialise = false;
    relacher (controleur_);
    relacher (processeur_);
    relacher (composant_);
    // Released last, after every interface it produced: the final reference runs ModuleExit and
    // dlclose.
    module_.reset();
}

//==============================================================================
std::vector<Hote::ListeProgrammes> Hote::listesProgrammes() const
{
    std::vector<ListeProgrammes> listes;
    // IUnitInfo is optional; a controller without it yields an empty list.
    auto* unites = demander<Vst::IUnitInfo> (controleur_);
    if (unites == nullptr)
        return listes;
    for (int32 i = 0; i < unites->getProgramListCount(); ++i)
    {
        Vst::ProgramListInfo info {};
        if (unites->getProgramListInfo (i, info) != kResultOk)
            continue;
        ListeProgrammes liste;
        liste.id = info.id;
        liste.nom = versUtf8 (info.name, 128);
        for (int32 p = 0; p < info.programCount; ++p)
        {
            Vst::String128 nom {};
            // The result is ignored, so a failing call leaves the zeroed name and gives an empty
            // string.
            unites->getProgramName (info.id, p, nom);
            liste.programmes.push_back (versUtf8 (nom, 128));
        }
        listes.push_back (std::move (liste));
    }
    relacher (unites);
    return listes;
}

int32 Hote::nombreParametres() const
{
    // 0 when creation stopped before a controller existed, so the lookups below run no iteration.
    return controleur_ != nullptr ? controleur_->getParameterCount() : 0;
}

Vst::ParameterInfo Hote::infoParametre (int32 index) const
{
    Vst::ParameterInfo info {};
    if (controleur_ != nullptr)
        controleur_->getParameterInfo (index, info);
    return info;
}

std::vector<ParamID> Hote::identifiants() const
{
    std::vector<ParamID> ids;
    for (int32 i = 0; i < nombreParametres(); ++i)
        ids.push_back (infoParametre (i).id);
    return ids;
}

ParamID Hote::identifiant (const std::string& titreCherche) const
{
    for (int32 i = 0; i < nombreParametres(); ++i)
    {
        const auto info = infoParametre (i);
        // Exact match on the UTF-8 title; the first match wins, and kNoParamId comes back when
        // none matches.
        if (versUtf8 (info.title, 128) == titreCherche)
            return info.id;
    }
    return Vst::kNoParamId;
}

ParamID Hote::identifiantBypass() const
{
    for (int32 i = 0; i < nombreParametres(); ++i)
    {
        const auto info = infoParametre (i);
        // The first parameter flagged as bypass, or kNoParamId when the plug-in declares none.
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;
    }
    return Vst::kNoParamId;
}

std::string Hote::titre (ParamID id) const
{
    for (int32 i = 0; i < nombreParametres(); ++i)
    {
        const auto info = infoParametre (i);
        if (info.id == id)
            return versUtf8 (info.title, 128);
    }
    return {};
}

ParamValue Hote::valeur (ParamID id) const
{
    // Requires controleur_ to exist; it is used without a test.
    return controleur_->getParamNormalized (id);
}

tresult Hote::regler (ParamID id, ParamValue normalise)
{
    return controleur_->setParamNormalized (id, normalise);
}

std::string Hote::texte (ParamID id, ParamValue normalise) const
{
    Vst::String128 t {};
    // An empty string both when the call fails and when the text really is empty.
    if (controleur_->getParamStringByValue (id, normalise, t) != kResultOk)
        return {};
    return versUtf8 (t, 128);
}

tresult Hote::valeurDuTexte (ParamID id, const std::string& texteDonne, ParamValue& normalise) const
{
    // Converted and zero-terminated, because the controller reads a terminated TChar string.
    auto t = versUtf16 (texteDonne);
    std::vector<Vst::TChar> tampon (t.begin(), t.end());
    tampon.push_back (0);
    return controleur_->getParamValueByString (id, tampon.data(), normalise);
}

//==============================================================================
std::vector<char> Hote::lireEtat() const
{
    essai::FluxOctets flux;
    // The result is ignored: whatever getState wrote, possibly nothing, comes back.
    composant_->getState (&flux);
    return flux.contenu();
}

tresult Hote::poserEtat (const std::vector<char>& octets)
{
    // A stream over a copy of the bytes, positioned at 0.
    essai::FluxOctets flux (octets);
    return composant_->setState (&flux);
}

tresult Hote::poserEtatControleur (const std::vector<char>& octets)
{
    essai::FluxOctets flux (octets);
    return controleur_->setComponentState (&flux);
}

tresult Hote::restaurer (const std::vector<char>& octets)
{
    // What the component answers: many controllers answer kNotImplemented to
    // setComponentState even when they took the state (the SDK's base class
    // does), so a DAW opening a project goes by the component's answer.
    const auto resultat = poserEtat (octets);
    // The controller gets the state only when the component accepted it, and its own answer is not
    // returned.
    if (resultat == kResultOk)
        poserEtatControleur (octets);
    return resultat;
}

//==============================================================================
tresult Hote::preparer (double frequence, int32 tailleMax, int32 canaux)
{
    if (! pret())
        return kResultFalse;
    // Any earlier activation is undone first, so preparer can run again with other settings.
    suspendre();
    frequence_ = frequence;
    tailleMax_ = tailleMax;
    canaux_ = canaux;

    // One bus each way, mono for one channel and stereo otherwise, so canaux = 6 still asks for
    // stereo.
    Vst::SpeakerArrangement disposition = canaux == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement entree = disposition, sortie = disposition;
    if (processeur_->setBusArrangements (&entree, 1, &sortie, 1) != kResultTrue)
        return kResultFalse;
    composant_->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    composant_->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    Vst::ProcessSetup reglage {};
    reglage.processMode = Vst::kRealtime;
    reglage.symbolicSampleSize = Vst::kSample32;
    reglage.maxSamplesPerBlock = tailleMax;
    reglage.sampleRate = frequence;
    // Arrangement and buses come first, then setupProcessing, setActive and setProcessing; actif
    // and enTraitement record each step, so suspendre undoes only what was done.
    if (processeur_->setupProcessing (reglage) != kResultOk)
        return kResultFalse;
    if (composant_->setActive (true) != kResultOk)
        return kResultFalse;
    actif = true;
    // Its answer is not checked.
    processeur_->setProcessing (true);
    enTraitement = true;
    // The transport position starts again at sample 0.
    position = 0;
    return kResultOk;
}

void Hote::suspendre()
{
    // A running loop stops first, so no process call overlaps setProcessing(false).
    audio.arreter();
    if (enTraitement)
        processeur_->setProcessing (false);
    enTraitement = false;
    if (actif)
        composant_->setActive (false);
    actif = false;
}

tresult Hote::traiterSurLeFil (Bloc& bloc)
{
    // Missing buffers are filled in: an empty list gets canaux_ silent channels of n samples, and
    // a short channel is padded with zeros, e.g. a 64-sample channel in a 128-sample block gains
    // 64 zeros.
    const auto n = bloc.echantillons;
    for (auto* canaux : { &bloc.entree, &bloc.sortie })
    {
        if (canaux->empty())
            canaux->assign ((size_t) canaux_, std::vector<float> ((size_t) n, 0.0f));
        for (auto& canal : *canaux)
            if (canal.size() < (size_t) n)
                canal.resize ((size_t) n, 0.0f);
    }
    // Pointers are taken only after all resizing, since a resize can move a channel's data.
    std::vector<float*> pointeursEntree, pointeursSortie;
    for (auto& c : bloc.entree)
        pointeursEntree.push_back (c.data());
    for (auto& c : bloc.sortie)
        pointeursSortie.push_back (c.data());

    Vst::AudioBusBuffers busEntree {}, busSortie {};
    busEntree.numChannels = (int32) pointeursEntree.size();
    busEntree.channelBuffers32 = pointeursEntree.data();
    busSortie.numChannels = (int32) pointeursSortie.size();
    busSortie.channelBuffers32 = pointeursSortie.data();

    Vst::ProcessData donnees;
    donnees.processMode = Vst::kRealtime;
    donnees.symbolicSampleSize = Vst::kSample32;
    donnees.numSamples = n;
    donnees.numInputs = 1;
    donnees.numOutputs = 1;
    donnees.inputs = &busEntree;
    donnees.outputs = &busSortie;
    donnees.inputParameterChanges = &bloc.changements;
    // Without a context the plug-in receives none; with one, the host overwrites its sample rate
    // and position, so the block sets only the rest.
    if (bloc.avecContexte)
    {
        bloc.contexte.sampleRate = frequence_;
        bloc.contexte.projectTimeSamples = position;
        donnees.processContext = &bloc.contexte;
    }
    rusage avant {}, apres {};
    // Counts the minor page faults of this thread alone, around process together with the
    // autourProcess hooks.
    getrusage (RUSAGE_THREAD, &avant);
    if (autourProcess)
        autourProcess (true);
    const auto resultat = processeur_->process (donnees);
    if (autourProcess)
        autourProcess (false);
    getrusage (RUSAGE_THREAD, &apres);
    bloc.fautesMineures = apres.ru_minflt - avant.ru_minflt;
    // The position advances only while the context says the transport is playing: two playing
    // 512-sample blocks put the next one at 1024.
    if (bloc.avecContexte && (bloc.contexte.state & Vst::ProcessContext::kPlaying) != 0)
        position += n;
    return resultat;
}

tresult Hote::traiter (Bloc& bloc)
{
    tresult resultat = kResultFalse;
    // resultat is captured by reference, which holds because executer blocks until the task has
    // run.
    audio.executer ([&] { resultat = traiterSurLeFil (bloc); });
    return resultat;
}

tresult Hote::traiterALaSuite (std::vector<Bloc>& blocs)
{
    tresult resultat = kResultOk;
    audio.executer ([&] {
        // Stops at the first block not answered with kResultOk and returns that code; the later
        // blocks are not processed.
        for (auto& bloc : blocs)
            if ((resultat = traiterSurLeFil (bloc)) != kResultOk)
                return;
    });
    return resultat;
}

void Hote::lancer (std::function<void (Bloc&, uint64_t)> avant, int32 echantillons)
{
    // Any earlier loop stops before the counter is reset.
    audio.arreter();
    blocsBoucle = 0;
    audio.boucler ([this, avant = std::move (avant), echantillons] {
        // A fresh block every iteration; traiterSurLeFil fills it with silence unless avant
        // supplies buffers.
        Bloc bloc;
        bloc.echantillons = echantillons;
        // numero counts the blocks finished so far, 0 for the first; it is stored back only after
        // process returns, so the count covers finished blocks only.
        const auto numero = blocsBoucle.load();
        if (avant)
            avant (bloc, numero);
        traiterSurLeFil (bloc);
        blocsBoucle = numero + 1;
    });
}

uint64_t Hote::arreter()
{
    // Once stopped, no iteration is running, so the count is final.
    audio.arreter();
    return blocsBoucle.load();
}
} // namespace hotesdk
