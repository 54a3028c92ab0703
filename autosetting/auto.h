#pragma once

// The object behind the editor's Auto button. It listens to the track's input
// for up to six seconds, hands the audible part it captured to an analysis
// function on a worker thread of its own, applies the values that come back
// (each through the parameter's change gesture, so the host records them),
// keeps the values it replaced for one level of undo, and publishes a one-line
// French status text for the editor.
//
// Who calls what:
// - prepareToPlay: `preparer` (reserves the capture's six seconds, which take
//   memory only from `demarrer` on, and go back once they are copied);
// - the host's audio thread: `capturer` with every input block (no lock, no allocation);
// - the button (message thread): `demarrer`, `arreter`, `annuler`, `echouer`
//   with `raisonPasPret()`, and reads `etat`, `captes()`, `capacite()`;
// - the editor timer: `lireMessage()` (or `message` under `verrou`);
// - its own 100 ms timer: `timerCallback`, which moves the state machine on.
// Destroying it (or stopping it) raises `arretDemande()`, which the analysis
// function reads to stop within a few milliseconds, whatever stage it is in:
// the result would be thrown away. Destruction then waits for the worker.
//
// The end of the plug-in's life comes from the host's thread, which is not
// always the one the timer ticks on: with no editor open, JUCE's VST3 wrapper
// runs a message thread of its own. The owner calls `suspendre` when the host
// deactivates the plug-in (no result is applied until `reprendre`) and
// `terminer` when its destruction begins (no tick runs any more); both wait
// for a tick in progress, so that nothing reaches the host once they return,
// and the worker is joined by one thread only.

#include "capture.h"
#include "resultat.h"
#include "vue_audio.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dovrane::autoreglage {

enum EtatAuto : int
{
    repos = 0,    // idle; a click starts listening
    ecoute = 1,   // listening: capture on, timer running
    calcul = 2,   // the worker computes on the captured copy
    applique = 3, // a result was applied; a click puts the previous values back
    echec = 4     // the last attempt failed; the reason is in the message
};

// The view of a buffer that the JUCE-free analyses read (for the analysis function).
inline VueAudio vueDe (const juce::AudioBuffer<float>& b) noexcept
{
    return { b.getArrayOfReadPointers(), b.getNumChannels(), b.getNumSamples() };
}

class Auto : public juce::Timer
{
public:
    // Turns the captured audio and its sample rate into settings; runs on the
    // worker thread. Installed once by the owner; an exception becomes
    // "le calcul a échoué".
    using FonctionAnalyse = std::function<Resultat (const juce::AudioBuffer<float>&, double)>;

    static constexpr int periodeMs = 100;
    static constexpr double limiteEcouteSecondes = 25.0;
    static constexpr double minimumSecondes = 2.0;

    Auto() = default;
    ~Auto() override;

    FonctionAnalyse analyse;

    // Where the identifiers of a Reglage are looked up; set by the button.
    juce::AudioProcessorValueTreeState* parametres = nullptr;

    // An EtatAuto, read by the button.
    std::atomic<int> etat { repos };

    // Guards `message`; nothing is called out while it is held.
    std::mutex verrou;
    juce::String message;

    void preparer (double frequence, int nombreCanaux);
    void capturer (const juce::AudioBuffer<float>& bloc) noexcept;

    bool estPret() const;
    void demarrer();
    void arreter();
    void annuler();
    void timerCallback() override;

    void appliquer (const std::vector<Reglage>& liste);
    void echouer (const juce::String& raison);
    void publier (const juce::String& texte);

    juce::String lireMessage();

    // The host deactivated the plug-in: from the return of this call on, no
    // result is applied until `reprendre`. A result that arrives meanwhile
    // waits for it, the state staying calcul; a destruction drops it. Waits for
    // a tick in progress on another thread.
    void suspendre();
    void reprendre() noexcept;

    // The owner's destruction begins: raises arretDemande(), stops the timer
    // for good and waits for a tick in progress, whatever thread calls it, so
    // that no tick runs afterwards; the destructor then joins the worker.
    // The destructor calls it too.
    void terminer();

    // True once the running analysis's result will be thrown away (the Auto is
    // being destroyed, or was stopped): the analysis may stop early. Cleared
    // before the next analysis starts.
    const std::atomic<bool>& arretDemande() const noexcept { return arret; }

    // Raises arretDemande() and changes nothing else: for an owner about to
    // destroy this object that has other threads to stop first, so that the
    // analysis ends meanwhile instead of after them.
    void demanderArret() noexcept { arret.exchange (true); }

    int captes() const noexcept { return capture.nombreCaptes(); }
    int capacite() const noexcept { return capture.capacite(); }
    double frequence() const noexcept { return capture.frequence(); }
    bool enEcoute() const noexcept { return capture.estEnEcoute(); }

    // The reasons of failure, framed by `echouer` as "Auto : " + reason + ".".
    static juce::String raisonPasPret();
    static juce::String raisonRienEntendu();
    static juce::String raisonCalculEchoue();

protected:
    // Millisecond clock of the listening time limit.
    virtual double maintenant() const;
    // Starts `travailleur` on `travailler`; throws when no thread can be made.
    virtual void lancerTravailleur (double frequenceCopie);

    void travailler (double frequenceCopie);

    std::thread travailleur;

private:
    Capture capture;
    juce::AudioBuffer<float> copie;
    double debutEcoute = 0.0;
    std::atomic<bool> resultatPret { false };
    std::atomic<bool> arret { false };
    std::atomic<bool> suspendu { false };
    std::atomic<bool> termine { false };
    // Held by every tick for its whole length: suspendre and terminer take it
    // to wait for one in progress. Recursive, so that a host deactivating the
    // plug-in from inside the change a tick sends it does not lock itself out.
    std::recursive_mutex verrouTic;
    bool calculEchoue = false; // written by the worker before resultatPret
    Resultat resultat;
    std::vector<Reglage> avant;

    void terminerEcoute();
    void prendreResultat();

    JUCE_DECLARE_NON_COPYABLE (Auto)
};

} // namespace dovrane::autoreglage
