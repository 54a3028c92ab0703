#pragma once

// A plug-in's editor opened as a Linux DAW opens it: the controller's view
// (IPlugView) attached to a top-level X window of the host's own, made with
// Xlib on the test's X server, with the host's frame (IPlugFrame), which
// hands the view the host's run loop. Closed as the host closes it: removed,
// the frame taken back, the view released, then the window destroyed.
//
// Threads: everything on the host's message thread, the one that turns the
// run loop. No JUCE here, and no Xlib header (its macros clash with other
// headers' names).

#include "boucle_hote.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <string>
#include <vector>

struct _XDisplay;

namespace hotesdk
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class VueHote : public Steinberg::IPlugFrame
{
public:
    // Creates the editor and its window at (x, y) on the display, and
    // attaches the one to the other; see ouverte() and erreur().
    VueHote (Steinberg::Vst::IEditController& controleur, BoucleHote& boucle, const std::string& affichage, int x,
             int y);
    virtual ~VueHote();

    bool ouverte() const { return vue != nullptr && erreur_.empty(); }
    const std::string& erreur() const { return erreur_; }

    // Where the window lies on the screen and its size now.
    int x() const { return x_; }
    int y() const { return y_; }
    int largeur() const { return largeur_; }
    int hauteur() const { return hauteur_; }
    unsigned long fenetre() const { return fenetre_; }

    // removed, setFrame (nullptr), release, then the window goes. Nothing
    // when already closed.
    void fermer();

    // A host that follows the SDK to the letter (as Windows hosts do when a
    // window moves between screens): after every resizeView it calls onSize
    // with the size asked, even when getSize already reports it.
    void suivreSdk (bool oui) { onSizeToujours = oui; }
    // The sizes the view asked through resizeView, in order.
    const std::vector<Steinberg::ViewRect>& demandes() const { return demandes_; }
    // IPlugViewContentScaleSupport::setContentScaleFactor; kNoInterface when
    // the view has no such interface.
    Steinberg::tresult echelle (float facteur);
    // The host's onSize with a size of its own, the window left as it is.
    Steinberg::tresult imposerTaille (int largeur, int hauteur);
    // IPlugView::getSize.
    Steinberg::ViewRect taille() const;

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* vue, Steinberg::ViewRect* taille) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID demande, void** obj) override;
    // Owned by the test: a release never deletes it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    VueHote (const VueHote&) = delete;
    VueHote& operator= (const VueHote&) = delete;

private:
    BoucleHote& boucle;
    Steinberg::IPlugView* vue = nullptr;
    _XDisplay* d = nullptr;
    unsigned long fenetre_ = 0;
    int x_ = 0, y_ = 0, largeur_ = 0, hauteur_ = 0;
    std::string erreur_;
    bool onSizeToujours = false;
    std::vector<Steinberg::ViewRect> demandes_;
};

#pragma GCC diagnostic pop
} // namespace hotesdk
