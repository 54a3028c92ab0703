// The module's window as Windows shows it, under Wine on a private X server
// (the CTest fixture starts it): the editor opened as a host opens it, the
// screen read back through GDI. Wine never reports the vertical blank on which
// JUCE 7.0.5 repaints on Windows, so the test asks for the repaints itself
// (hote::redessiner), as the vertical blank would on Windows.
#include "module_windows.h"

#include "ecran_windows.h"

#include <set>

namespace
{
juce::Image lirePeinte (juce::AudioProcessorEditor& editeur, const std::function<bool (const juce::Image&)>& prete)
{
    // Painted through Wine's X11 driver: a busy machine may take many seconds.
    juce::Image ecran;
    const auto limite = juce::Time::getMillisecondCounter() + 60000;
    while (! (ecran.isValid() && prete (ecran)) && juce::Time::getMillisecondCounter() < limite)
    {
        hote::pomper (50);
        hote::redessiner (editeur);
        hote::pomper (50);
        ecran = hote::lireEcran (editeur.getScreenBounds());
    }
    return ecran;
}

int pixelsDifferents (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> zone)
{
    int n = 0;
    for (int y = zone.getY(); y < zone.getBottom(); ++y)
        for (int x = zone.getX(); x < zone.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

void enregistrer (const juce::Image& image, const juce::String& nom)
{
    hote::enregistrerPng (image, juce::File (juce::String (VELMORA_DOSSIER_IMAGES)).getChildFile (nom));
}
} // namespace

TEST (FenetreWindows, OuverteEtPeinteEtRepeinteApresUnChangement)
{
    ASSERT_NE (::getenv ("DISPLAY"), nullptr) << "no X server for Wine: the CTest fixture starts one";
    auto instance = chargerWindows();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (instance->hasEditor());
    hote::ecarterPointeur();
    auto editeur = hote::ouvrirEditeur (*instance, { 60, 40 });
    ASSERT_NE (editeur, nullptr);
    EXPECT_EQ (editeur->getWidth(), 1020);
    EXPECT_EQ (editeur->getHeight(), 640);

    const auto carteClaire = [] (const juce::Image& i) { return i.getPixelAt (280, 540).getBrightness() > 0.9f; };
    const auto ecran = lirePeinte (*editeur, carteClaire);
    ASSERT_TRUE (ecran.isValid());
    ASSERT_EQ (ecran.getWidth(), 1020);
    enregistrer (ecran, "fenetre_wine.png");

    // The editor's own pixels, as on Linux: the light knob card, the dark
    // background under the status line, the dark cap of the Drive knob, and
    // many colours.
    EXPECT_GT (ecran.getPixelAt (280, 540).getBrightness(), 0.9f) << "knob card";
    EXPECT_LT (ecran.getPixelAt (6, 610).getBrightness(), 0.3f) << "background";
    EXPECT_LT (ecran.getPixelAt (153, 420).getBrightness(), 0.3f) << "Drive's cap";
    std::set<juce::uint32> couleurs;
    for (int y = 0; y < 640; y += 4)
        for (int x = 0; x < 1020; x += 4)
            couleurs.insert (ecran.getPixelAt (x, y).getARGB());
    EXPECT_GT (couleurs.size(), 200u);

    // The host moves Drive: the knob and its value are painted anew, and
    // nothing far from it changes (the timer repaints only what changed).
    const juce::Rectangle<int> zoneDrive (60, 340, 200, 200), zoneStyle (320, 340, 660, 50);
    ASSERT_TRUE (hote::reglerTexte (*instance, "Drive", "90.0"));
    const auto apres = lirePeinte (*editeur, [&] (const juce::Image& i) { return pixelsDifferents (i, ecran, zoneDrive) > 500; });
    ASSERT_TRUE (apres.isValid());
    enregistrer (apres, "fenetre_wine_drive.png");
    EXPECT_GT (pixelsDifferents (apres, ecran, zoneDrive), 500) << "Drive's knob repainted";
    EXPECT_EQ (pixelsDifferents (apres, ecran, zoneStyle), 0) << "the style selector left alone";

    editeur.reset();
    hote::pomper (50);
    instance->releaseResources();
}
