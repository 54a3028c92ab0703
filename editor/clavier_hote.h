#pragma once

// The host's keyboard. The window has no text entry: every key belongs to the
// host (a DAW's space bar and shortcuts). JUCE on X11 nonetheless moves the X
// input focus to a plug-in's window on every mouse press (its press handler
// brings the window to front with the focus, and the VST3 wrapper's content
// asks the same), and from then on the host's keys land in a window that has
// no use for them, until the musician clicks the host again.
//
// While a ClavierHote lives, the focus requests that this copy of JUCE makes
// for the window's own X window are dropped, at the one place they all pass
// through (JUCE's table of Xlib entry points), so the focus stays where the
// host and the window manager put it: as when a window manager merely
// activates the window. Everything else a press does (bringing to front, the
// mouse events, the server's implicit pointer grab) is untouched, and requests
// for any other window go through unchanged (clavier_hote_x11.cpp). Elsewhere
// than on X11 it does nothing (windows/clavier_hote_windows.cpp).
//
// Message thread only, like the focus requests themselves.

#include <juce_gui_basics/juce_gui_basics.h>

class ClavierHote
{
public:
    explicit ClavierHote (juce::Component& fenetre);
    ~ClavierHote();

private:
    juce::Component& fenetre;

    JUCE_DECLARE_NON_COPYABLE (ClavierHote)
};
