/*
 * Opens a plug-in's editor the way a Linux host does, and serves as its IPlugFrame. The
 * constructor takes the view from the controller and checks that it embeds in an X11 window. It
 * then opens its own Xlib connection, makes and maps a top-level window sized from getSize, waits
 * until the server shows it, hands the view this frame and attaches it. Any failure stops the
 * constructor there and leaves a reason in erreur_. fermer undoes these steps in reverse order and
 * also runs from the destructor; echelle, imposerTaille and taille let a test act as the host.
 */
#include "vue_hote.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

using namespace Steinberg;

namespace hotesdk
{
VueHote::VueHote (Vst::IEditController& controleur, BoucleHote& boucleHote, const std::string& affichage, int x, int y)
    : boucle (boucleHote), x_ (x), y_ (y)
{
    vue = controleur.createView (Vst::ViewType::kEditor);
    if (vue == nullptr)
    {
        erreur_ = "the controller made no editor";
        return;
    }
    if (vue->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        erreur_ = "the editor does not take an X11 window";
        return;
    }
    ViewRect taille {};
    vue->getSize (&taille);
    // X refuses a window with zero width or height, so an editor that reports an empty rect still
    // gets a 1 x 1 window.
    largeur_ = std::max (1, taille.getWidth());
    hauteur_ = std::max (1, taille.getHeight());

    d = XOpenDisplay (affichage.c_str());
    if (d == nullptr)
    {
        erreur_ = "cannot reach the X server " + affichage;
        return;
    }
    fenetre_ = XCreateSimpleWindow (d, DefaultRootWindow (d), x, y, (unsigned) largeur_, (unsigned) hauteur_, 0,
                                    BlackPixel (d, DefaultScreen (d)), BlackPixel (d, DefaultScreen (d)));
    XStoreName (d, fenetre_, "Hote SDK");
    XMapWindow (d, fenetre_);
    XSync (d, False);
    // The view is attached to a window the server shows already, as a host
    // does; a window manager on a busy machine may take its time to show it.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    // Polls every 5 ms; on timeout the window and the connection stay open, and fermer closes
    // them.
    for (XWindowAttributes a {};; std::this_thread::sleep_for (std::chrono::milliseconds (5)))
    {
        if (XGetWindowAttributes (d, fenetre_, &a) && a.map_state == IsViewable)
            break;
        if (std::chrono::steady_clock::now() > limite)
        {
            erreur_ = "the host's window on " + affichage + " was not shown within 30 s";
            return;
        }
    }

    vue->setFrame (this);
    // The X window id travels as the pointer value, widened through uintptr_t.
    if (vue->attached (reinterpret_cast<void*> (static_cast<std::uintptr_t> (fenetre_)), kPlatformTypeX11EmbedWindowID)
        != kResultTrue)
        erreur_ = "IPlugView::attached failed";
}

VueHote::~VueHote()
{
    fermer();
}

void VueHote::fermer()
{
    if (vue != nullptr)
    {
        // removed only follows a successful attached; a view whose construction stopped with a
        // reason is only unhooked and released.
        if (erreur_.empty())
            vue->removed();
        vue->setFrame (nullptr);
        vue->release();
        vue = nullptr;
    }
    if (d != nullptr)
    {
        if (fenetre_ != 0)
            XDestroyWindow (d, fenetre_);
        XCloseDisplay (d);
        d = nullptr;
        fenetre_ = 0;
    }
}

tresult PLUGIN_API VueHote::resizeView (IPlugView* vueDemandee, ViewRect* taille)
{
    if (vueDemandee == nullptr || vueDemandee != vue || taille == nullptr || d == nullptr)
        return kInvalidArgument;
    demandes_.push_back (*taille);
    largeur_ = std::max (1, taille->getWidth());
    hauteur_ = std::max (1, taille->getHeight());
    XResizeWindow (d, fenetre_, (unsigned) largeur_, (unsigned) hauteur_);
    XSync (d, False);
    // The view learns its new size from the host, unless it has it already.
    ViewRect actuelle {};
    vue->getSize (&actuelle);
    // Example: the view asks for 800 x 600 and getSize already reports 800 x 600, so onSize is
    // skipped unless suivreSdk (true) was set.
    if (onSizeToujours || actuelle.getWidth() != taille->getWidth() || actuelle.getHeight() != taille->getHeight())
    {
        // onSize gets a copy, so whatever the view writes into it leaves the caller's rect as it
        // was.
        ViewRect copie = *taille;
        vue->onSize (&copie);
    }
    return kResultTrue;
}

tresult VueHote::echelle (float facteur)
{
    if (vue == nullptr)
        return kInvalidArgument;
    IPlugViewContentScaleSupport* echelle = nullptr;
    // queryInterface hands back a counted reference, which is released once the factor is set.
    if (vue->queryInterface (IPlugViewContentScaleSupport::iid, reinterpret_cast<void**> (&echelle)) != kResultOk
        || echelle == nullptr)
        return kNoInterface;
    const tresult r = echelle->setContentScaleFactor (facteur);
    echelle->release();
    return r;
}

tresult VueHote::imposerTaille (int largeur, int hauteur)
{
    if (vue == nullptr)
        return kInvalidArgument;
    ViewRect rect (0, 0, largeur, hauteur);
    return vue->onSize (&rect);
}

ViewRect VueHote::taille() const
{
    ViewRect rect {};
    if (vue != nullptr)
        vue->getSize (&rect);
    return rect;
}

tresult PLUGIN_API VueHote::queryInterface (const TUID demande, void** obj)
{
    // No reference is taken, since addRef and release do nothing on this object the test owns.
    if (FUnknownPrivate::iidEqual (demande, IPlugFrame::iid) || FUnknownPrivate::iidEqual (demande, FUnknown::iid))
    {
        *obj = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }
    // Every view of this host gets the same run loop.
    if (FUnknownPrivate::iidEqual (demande, Linux::IRunLoop::iid))
        return boucle.queryInterface (demande, obj);
    *obj = nullptr;
    return kNoInterface;
}
} // namespace hotesdk
