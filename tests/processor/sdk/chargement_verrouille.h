#pragma once

// A DAW's side of a preset load, for the tests of the SDK-only host: the
// component's setState, then the controller's setComponentState with the same
// bytes, on the host's thread, by a host that keeps the values it read (as
// DAWs do) and may hold its own lock around the whole load. Ardour 7.3 holds
// one that is not recursive, and its restartComponent takes it again: a
// plug-in that asks it to restart from within the load froze it for good.
// Here the restart waits two seconds at most, so that such a call fails the
// test instead of hanging it.

#include "hote_sdk.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace hotesdk
{
// A host's lock that is not recursive: taking it on the thread that holds it
// waits, as a plain mutex would, but only up to the time-out.
class VerrouHote
{
public:
    bool prendre (std::chrono::milliseconds delai)
    {
        std::unique_lock<std::mutex> garde (m);
        if (! libere.wait_for (garde, delai, [this] { return ! pris; }))
            return false;
        pris = true;
        return true;
    }

    void rendre()
    {
        {
            std::lock_guard<std::mutex> garde (m);
            pris = false;
        }
        libere.notify_all();
    }

private:
    std::mutex m;
    std::condition_variable libere;
    bool pris = false;
};

// What the host knows of the values. Made after the Hote and gone before it:
// it answers the plug-in's restartComponent (kParamValuesChanged) by reading
// every value again, under the host's lock when it holds one.
class MemoireHote
{
public:
    struct Maniere
    {
        bool verrouAutourDuChargement;  // its restartComponent takes the same lock
        bool relitSiAccepte;            // reads every value again when setComponentState answers kResultOk
    };

    MemoireHote (Hote& hoteDonne, Maniere maniereDonnee) : hote (hoteDonne), maniere (maniereDonnee)
    {
        lireTout();
        hote.gestionnaire().surRedemarrage ([this] (int32 drapeaux) {
            if ((drapeaux & Steinberg::Vst::kParamValuesChanged) == 0)
                return;
            if (maniere.verrouAutourDuChargement && ! verrou.prendre (std::chrono::seconds (2)))
            {
                bloque = true;
                return;
            }
            lireTout();
            if (maniere.verrouAutourDuChargement)
                verrou.rendre();
        });
    }

    ~MemoireHote() { hote.gestionnaire().surRedemarrage ({}); }

    // The preset's load as the host makes it; setComponentState's answer.
    tresult charger (const std::vector<char>& etat)
    {
        if (maniere.verrouAutourDuChargement)
            verrou.prendre (std::chrono::milliseconds (0));
        etatAccepte = hote.poserEtat (etat) == Steinberg::kResultOk;
        const auto reponse = hote.poserEtatControleur (etat);
        if (maniere.verrouAutourDuChargement)
            verrou.rendre();
        if (maniere.relitSiAccepte && reponse == Steinberg::kResultOk)
            lireTout();
        return reponse;
    }

    void lireTout()
    {
        for (const auto id : hote.identifiants())
            lues[id] = hote.valeur (id);
    }

    double lue (ParamID id) const
    {
        const auto v = lues.find (id);
        return v == lues.end() ? -1.0 : v->second;
    }
    // A restart asked while the host held its lock: Ardour 7.3 would never return.
    bool redemarrageBloque() const { return bloque; }
    bool composantAccepte() const { return etatAccepte; }

    MemoireHote (const MemoireHote&) = delete;
    MemoireHote& operator= (const MemoireHote&) = delete;

private:
    Hote& hote;
    Maniere maniere;
    VerrouHote verrou;
    std::map<ParamID, double> lues;
    bool bloque = false, etatAccepte = false;
};

// The two kinds of host a preset's load is tried with: the name the host
// gives in its context, and how it learns the values.
struct HoteQuiCharge
{
    const char16_t* nom;
    MemoireHote::Maniere maniere;
    const char* quoi;
};

inline const HoteQuiCharge hotesQuiChargent[] = {
    { u"Ardour", { true, true }, "Ardour 7.3" },
    // JUCE's hosting, Qtractor: they read a preset's values only when asked.
    { u"Velmora SDK test host", { false, false }, "a host that reads the values again only when asked" },
};
} // namespace hotesdk
