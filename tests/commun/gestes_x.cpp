/*
 * Drives the test's X server over an Xlib connection of its own. The constructor opens the
 * connection, checks for XTest, interns the active-window atom and subscribes to the root window's
 * substructure events. Each gesture injects fake pointer or key events and calls XSync, so the
 * server has handled them before the method returns. The queries read focus, window attributes,
 * the window tree, the root's active-window property and screen pixels. activationsVues drains the
 * queued events that the constructor's subscription brings in. The other methods use d without
 * testing it, so callers check pret() first.
 */
#include "gestes_x.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

GestesX::GestesX (const std::string& affichage)
{
    d = XOpenDisplay (affichage.c_str());
    // On failure d stays null and xtest false, so pret() reports false and the destructor closes
    // nothing.
    if (d == nullptr)
        return;
    int evenement = 0, erreur = 0, majeure = 0, mineure = 0;
    // Only whether XTest exists is kept; the event base, error base and version it returns go
    // unused.
    xtest = XTestQueryExtension (d, &evenement, &erreur, &majeure, &mineure) == True;
    // Interned once and reused by demanderActivation, fenetreActive and activationsVues; False
    // lets the server create the atom if no client has done so yet.
    atomeActive = XInternAtom (d, "_NET_ACTIVE_WINDOW", False);
    // Activation requests go to the root window's substructure: a client
    // that watches it sees them too.
    XSelectInput (d, DefaultRootWindow (d), SubstructureNotifyMask);
    // The sync makes the root-window selection take effect before the constructor returns, so a
    // request sent just afterwards is counted.
    XSync (d, False);
}

GestesX::~GestesX()
{
    if (d != nullptr)
        XCloseDisplay (d);
}

void GestesX::deplacer (int x, int y)
{
    // Absolute motion on the default screen; CurrentTime lets the server stamp the event with its
    // own time.
    XTestFakeMotionEvent (d, DefaultScreen (d), x, y, CurrentTime);
    XSync (d, False);
}

void GestesX::appuyer (unsigned bouton)
{
    XTestFakeButtonEvent (d, bouton, True, CurrentTime);
    XSync (d, False);
}

void GestesX::relacher (unsigned bouton)
{
    XTestFakeButtonEvent (d, bouton, False, CurrentTime);
    XSync (d, False);
}

void GestesX::cliquer (int x, int y, unsigned bouton)
{
    // Each step syncs, so the press lands on the window under the new pointer position and not the
    // old one.
    deplacer (x, y);
    appuyer (bouton);
    relacher (bouton);
}

void GestesX::doubleCliquer (int x, int y)
{
    // What makes a double-click is the server's timestamps, a few milliseconds
    // apart here, not how fast the message loops read the events afterwards.
    deplacer (x, y);
    // Button 1 by default, pressed and released twice.
    appuyer();
    relacher();
    appuyer();
    relacher();
}

void GestesX::cliquerAvecAlt (int x, int y)
{
    // The keycode comes from the server's current keyboard map for the left Alt keysym.
    const KeyCode alt = XKeysymToKeycode (d, XK_Alt_L);
    deplacer (x, y);
    // Alt is held across both button events, so the server reports the click with Alt down.
    XTestFakeKeyEvent (d, alt, True, CurrentTime);
    appuyer();
    relacher();
    // Alt goes up after the release, then a single sync covers both key events.
    XTestFakeKeyEvent (d, alt, False, CurrentTime);
    XSync (d, False);
}

void GestesX::glisser (int x, int y, int dx, int dy)
{
    deplacer (x, y);
    appuyer();
    // Integer steps along the way: point i is (x + dx*i/24, y + dy*i/24), e.g. dx = 48 moves 2
    // pixels per step and step 24 lands exactly on x + dx.
    const int pas = 24;
    for (int i = 1; i <= pas; ++i)
        deplacer (x + dx * i / pas, y + dy * i / pas);
    relacher();
}

void GestesX::toucheEspace()
{
    const KeyCode code = XKeysymToKeycode (d, XK_space);
    // Press and release are sent back to back, then one sync covers both.
    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    XSync (d, False);
}

GestesX::Fenetre GestesX::focus()
{
    Window f = None;
    int retour = 0;
    // retour receives the focus revert mode and is dropped; f may also hold X's PointerRoot or
    // None.
    XGetInputFocus (d, &f, &retour);
    return f;
}

void GestesX::donnerFocus (Fenetre fenetre)
{
    // RevertToParent: if this window later becomes unviewable, the focus passes to its nearest
    // viewable ancestor.
    XSetInputFocus (d, fenetre, RevertToParent, CurrentTime);
    XSync (d, False);
}

bool GestesX::visible (Fenetre fenetre)
{
    XWindowAttributes a;
    // A failed attribute request returns false; IsViewable holds only when the window and every
    // ancestor are mapped.
    return XGetWindowAttributes (d, fenetre, &a) && a.map_state == IsViewable;
}

bool GestesX::origine (Fenetre fenetre, int& x, int& y)
{
    Window enfant = None;
    // The window's (0, 0) translated into root coordinates gives its screen origin; enfant
    // receives the root's child under that point and is dropped.
    return XTranslateCoordinates (d, fenetre, DefaultRootWindow (d), 0, 0, &x, &y, &enfant) == True;
}

GestesX::Fenetre GestesX::enfantSansImage (Fenetre fenetre)
{
    Window racine = None, parent = None, *enfants = nullptr;
    unsigned nombre = 0;
    Window trouvee = None;
    // XQueryTree lists children from bottom to top of the stacking order, so when several are
    // input-only the topmost is kept.
    if (XQueryTree (d, fenetre, &racine, &parent, &enfants, &nombre))
    {
        for (unsigned i = 0; i < nombre; ++i)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes (d, enfants[i], &a) && a.c_class == InputOnly)
                trouvee = enfants[i];
        }
        // Xlib allocates the child array, which must go back through XFree; it may be null when
        // there are no children.
        if (enfants != nullptr)
            XFree (enfants);
    }
    return trouvee;
}

bool GestesX::contient (Fenetre ancetre, Fenetre fenetre)
{
    Window w = fenetre;
    // The walk starts at fenetre's parent, so a window never counts as containing itself.
    while (w != None)
    {
        Window racine = None, parent = None, *enfants = nullptr;
        unsigned nombre = 0;
        // A failed query, for example on a destroyed window, ends the walk with false.
        if (! XQueryTree (d, w, &racine, &parent, &enfants, &nombre))
            return false;
        if (enfants != nullptr)
            XFree (enfants);
        if (parent == ancetre)
            return true;
        // The root has already been compared just above, so reaching it ends the walk.
        w = parent == racine ? None : parent;
    }
    return false;
}

void GestesX::demanderActivation (Fenetre fenetre)
{
    // Zero-initialised, so the unused data words are 0; format 32 makes data.l a set of longs.
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = fenetre;
    e.xclient.message_type = atomeActive;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2; // from a pager or a user's action
    // Both masks: the window manager holding redirect on the root receives the request, and this
    // connection's own SubstructureNotify selection delivers it back too, which is why
    // activationsVues takes a window to leave out.
    XSendEvent (d, DefaultRootWindow (d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync (d, False);
}

GestesX::Fenetre GestesX::fenetreActive()
{
    Atom type = None;
    int format = 0;
    unsigned long nombre = 0, reste = 0;
    unsigned char* donnees = nullptr;
    Window w = None;
    // One item of type WINDOW; Xlib returns format-32 data as an array of long, hence the unsigned
    // long read.
    if (XGetWindowProperty (d, DefaultRootWindow (d), atomeActive, 0, 1, False, XA_WINDOW, &type, &format, &nombre,
                            &reste, &donnees) == Success
        && donnees != nullptr && nombre == 1)
        w = (Window) *reinterpret_cast<unsigned long*> (donnees);
    // Freed even when the type or the count did not match.
    if (donnees != nullptr)
        XFree (donnees);
    return w;
}

std::vector<uint32_t> GestesX::lireEcran (int x, int y, int largeur, int hauteur)
{
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) largeur, (unsigned) hauteur, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve ((size_t) largeur * (size_t) hauteur);
    for (int j = 0; j < hauteur; ++j)
        for (int i = 0; i < largeur; ++i)
            pixels.push_back ((uint32_t) (XGetPixel (image, i, j) & 0xFFFFFF));
    XDestroyImage (image);
    return pixels;
}

int GestesX::activationsVues (Fenetre sauf)
{
    // The sync first brings every event the server has sent so far, including echoes of this
    // connection's own requests, into the queue before it is drained.
    XSync (d, False);
    while (XPending (d) > 0)
    {
        XEvent e;
        XNextEvent (d, &e);
        // Only active-window client messages count, and all other queued events are discarded; the
        // count carries over between calls, so the result is cumulative.
        if (e.type == ClientMessage && e.xclient.message_type == atomeActive && e.xclient.window != sauf)
            ++activations;
    }
    return activations;
}
