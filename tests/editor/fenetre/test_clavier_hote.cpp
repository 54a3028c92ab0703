// The guard that keeps the host's keyboard, in process on the private X
// server: editors built from the module's sources, shown as desktop windows,
// and the very call JUCE's press handler makes on a window (bring it to front
// with the focus), while several editors are open, after one of them closed,
// and after all of them did. A window of the host's own takes the focus all
// along: only the editors' windows are kept off it.

#include "gestes_x.h"
#include "outils_fenetre.h"

#include <velmora_processor.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Fenetre = GestesX::Fenetre;

Fenetre fenetreDe (juce::Component& c)
{
    return c.getPeer() != nullptr ? (Fenetre) (juce::pointer_sized_uint) c.getPeer()->getNativeHandle() : 0;
}

// A desktop window that waits until the server shows it.
void montrer (juce::Component& c, GestesX& x, juce::Point<int> position)
{
    c.setTopLeftPosition (position);
    c.addToDesktop (0);
    c.setVisible (true);
    EXPECT_TRUE (attendre ([&] { return x.visible (fenetreDe (c)); }, 5000));
}

struct EditeurEnProcessus
{
    std::unique_ptr<VelmoraProcessor> processeur = std::make_unique<VelmoraProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editeur { processeur->createEditorIfNeeded() };
};

} // namespace

TEST (ClavierHote, LesFenetresDeLEditeurNePrennentJamaisLeFocus)
{
    GestesX x (affichageEssai);
    ASSERT_TRUE (x.pret());

    // The host's window takes the focus as usual.
    juce::Component hoteFenetre;
    hoteFenetre.setSize (200, 100);
    montrer (hoteFenetre, x, { 1000, 600 });
    auto rendreAuHote = [&]
    {
        hoteFenetre.getPeer()->grabFocus();
        return attendre ([&] { return x.focus() == fenetreDe (hoteFenetre); }, 3000);
    };
    ASSERT_TRUE (rendreAuHote());

    // What a press does to the window under the pointer.
    auto presser = [&] (juce::Component& c)
    {
        c.getPeer()->toFront (true);
        hote::pomper (50);
        return x.focus();
    };

    auto a = std::make_unique<EditeurEnProcessus>();
    auto b = std::make_unique<EditeurEnProcessus>();
    montrer (*a->editeur, x, { 20, 20 });
    montrer (*b->editeur, x, { 120, 80 });
    EXPECT_EQ (presser (*a->editeur), fenetreDe (hoteFenetre)) << "first window";
    EXPECT_EQ (presser (*b->editeur), fenetreDe (hoteFenetre)) << "second window";

    // Requests for other windows still go through while editors are open.
    juce::Component autre;
    autre.setSize (100, 100);
    montrer (autre, x, { 1100, 650 });
    EXPECT_EQ (presser (autre), fenetreDe (autre)) << "a window of the host's own";
    ASSERT_TRUE (rendreAuHote());

    b.reset();
    hote::pomper (50);
    EXPECT_EQ (presser (*a->editeur), fenetreDe (hoteFenetre)) << "first window, once the second closed";

    // All closed, then a new one.
    a.reset();
    hote::pomper (50);
    EXPECT_EQ (presser (autre), fenetreDe (autre)) << "a window of the host's own, with no editor open";
    ASSERT_TRUE (rendreAuHote());
    auto c = std::make_unique<EditeurEnProcessus>();
    montrer (*c->editeur, x, { 40, 40 });
    EXPECT_EQ (presser (*c->editeur), fenetreDe (hoteFenetre)) << "a window opened after all had closed";
    c.reset();
    hote::pomper (50);
}
