#pragma once

// The module's window as Windows shows it, for the Windows host and tests.
//
// JUCE 7.0.5 repaints a window on Windows when the display's vertical blank
// comes (through DXGI). Wine's DXGI never reports one, so under Wine a window
// paints when it is shown and then waits forever: redessiner asks Windows to
// repaint the whole window at once, which JUCE answers with a full paint. On
// Windows itself the vertical blank does this; the call changes nothing there.

#include <juce_gui_basics/juce_gui_basics.h>

namespace hote
{
/** Invalidates the component's desktop window and its children (the module's
    own window) and has them painted now. */
void redessiner (juce::Component& fenetre);

/** Puts the mouse pointer in the screen's last corner, off the window, so
    that no tooltip or hover shows in what is read back. */
void ecarterPointeur();

/** What the screen shows in that rectangle (physical pixels), read through
    GDI; an invalid image when the screen cannot be read. */
juce::Image lireEcran (juce::Rectangle<int> zone);
} // namespace hote
