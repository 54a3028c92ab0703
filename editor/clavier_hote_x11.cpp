// JUCE's own way in to its X layer (its X11 table and window system), before
// anything includes its GUI module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "clavier_hote.h"

#include <algorithm>
#include <vector>

namespace {

using DemandeFocus = juce::X11Symbols::XSetInputFocus;

struct Filtre
{
    std::vector<juce::Component*> fenetres; // every open window of this module
    DemandeFocus suivante = nullptr;        // the entry point the filter replaced
};

Filtre& filtre()
{
    static Filtre f;
    return f;
}

// The X window JUCE focuses for a component is its peer's own: the desktop
// window the component sits in (the VST3 wrapper's, inside the host's window).
bool estUneFenetre (::Window cible)
{
    for (auto* c : filtre().fenetres)
        if (auto* pair = c->getPeer())
            if ((::Window) (juce::pointer_sized_uint) pair->getNativeHandle() == cible)
                return true;
    return false;
}

void demanderFocus (::Display* affichage, ::Window cible, int retour, ::Time instant)
{
    if (! estUneFenetre (cible) && filtre().suivante != nullptr)
        filtre().suivante (affichage, cible, retour, instant);
}

} // namespace

ClavierHote::ClavierHote (juce::Component& f) : fenetre (f)
{
    // JUCE's X layer fills its table when it starts: start it first, or it
    // would write over the filter afterwards.
    juce::XWindowSystem::getInstance();
    auto* x = juce::X11Symbols::getInstance();
    auto& etat = filtre();
    if (x->xSetInputFocus != &demanderFocus)
    {
        etat.suivante = x->xSetInputFocus;
        x->xSetInputFocus = &demanderFocus;
    }
    etat.fenetres.push_back (&fenetre);
}

ClavierHote::~ClavierHote()
{
    auto& etat = filtre();
    etat.fenetres.erase (std::remove (etat.fenetres.begin(), etat.fenetres.end(), &fenetre), etat.fenetres.end());
    // The last window gone, JUCE gets its own entry point back.
    if (etat.fenetres.empty())
        if (auto* x = juce::X11Symbols::getInstanceWithoutCreating())
            if (x->xSetInputFocus == &demanderFocus)
                x->xSetInputFocus = etat.suivante;
}
