/*
 * Builds the plug-in window, lays it out and keeps it current. The constructor creates the
 * children, binds each knob, the selector and the switch to their parameter in the processor's
 * tree, and gives each one a tooltip. It then applies the palette, records what the status line
 * starts with and starts the timer. Each tick polls values that other threads write (link flag,
 * factor, latency, rate, the Auto's message) and repaints only the status strip or the display
 * when one of them moved.
 */
#include "velmora_editor.h"

#include "bouton.h"
#include "bouton_auto.h"
#include "ecran.h"
#include "selecteur.h"

#include <velmora_processor.h>

namespace {

// Looks a parameter up by ID; the assertion stops a debug build on an ID the tree does not hold.
juce::RangedAudioParameter& parametreDe (juce::AudioProcessorValueTreeState& arbre, const char* id)
{
    auto* p = arbre.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

const char* const infobulleDrive =
    "Drive : combien le son est pouss\xc3\xa9 dans la courbe. \xc3\x80 0 %, presque rien (transparent) ; \xc3\xa0 100 %, "
    "le maximum du style. Avec Auto Gain, le volume ne monte pas : tu entends la couleur, pas un son plus fort.";
const char* const infobulleTon =
    "Tone : la couleur de la sortie, une pente autour de 1 kHz. DARK adoucit l'aigu (et monte un peu le grave), "
    "BRIGHT fait l'inverse \xe2\x80\x94 jusqu'\xc3\xa0 6 dB \xc3\xa0 chaque bout.";
const char* const infobulleCaractere =
    "Character : l'\xc3\xa9quilibre des harmoniques. Vers ODD, des impaires (plus dur, plus pr\xc3\xa9sent, le son se "
    "\xc2\xab carre \xc2\xbb) ; vers EVEN, des paires (plus chaud, plus rond). Au milieu : celui du style. En Bit : "
    "\xc3\xa0 gauche, que les bits ; \xc3\xa0 droite, que la fr\xc3\xa9quence.";
const char* const infobulleCoupeBas =
    "Low Cut : le grave sous cette fr\xc3\xa9quence n'est PAS satur\xc3\xa9 \xe2\x80\x94 il contourne la saturation "
    "et se rajoute apr\xc3\xa8s, intact. Pour garder un sub propre, ou ne saturer que le haut d'une voix. Off : tout "
    "est satur\xc3\xa9.";
const char* const infobulleMix =
    "Mix : le m\xc3\xa9lange avec le son d'origine (saturation parall\xc3\xa8le). DRY = sans saturation, WET = tout "
    "satur\xc3\xa9. \xc3\x80 0 %, le son ressort identique.";
const char* const infobulleSortie = "Output : le volume de sortie.";
// UTF-8 byte literals. Some are split, as in "\xc3\xa7" "a", so that a following letter that is
// also a hex digit does not extend the escape.
const char* const infobulleSelecteur =
    "Style : la courbe et sa couleur. WARM : doux, presque que la 2e harmonique (chaleur). TUBE : une lampe, 2e et "
    "3e, qui \xc2\xab fleurit \xc2\xbb quand \xc3\xa7" "a pousse. TAPE : une bande, douce et compress\xc3\xa9" "e, "
    "l'aigu arrondi, la bosse dans le grave. CRUNCH : un transistor, net puis \xc3\xa7" "a mord. FUZZ : \xc3\xa9" "cr"
    "\xc3\xaa" "tage fort. BIT : lo-fi, moins de bits et une fr\xc3\xa9quence plus basse.";
const char* const infobulleInterrupteur =
    "Auto Gain : la sortie garde le m\xc3\xaame volume que l'entr\xc3\xa9" "e (mesur\xc3\xa9 comme les LUFS), quel "
    "que soit le Drive \xe2\x80\x94 pour juger la couleur, pas le volume (plus fort para\xc3\xaet toujours "
    "\xc2\xab mieux \xc2\xbb). \xc3\x89teint : un son fort, \xc3\xa9" "cr\xc3\xaat\xc3\xa9, sort moins fort.";
const char* const infobulleAuto =
    "Auto : lance la lecture et clique. Il \xc3\xa9" "coute ta piste 6 secondes, puis r\xc3\xa8gle les boutons "
    "d'apr\xc3\xa8s le son. Clique encore pour revenir aux r\xc3\xa9glages d'avant.";

} // namespace

// Tooltips appear after 500 ms. suivi's callback ignores the flag it receives and reinstalls the
// light palette.
VelmoraEditor::VelmoraEditor (VelmoraProcessor& p)
    : juce::AudioProcessorEditor (p),
      processeur (p),
      infobulles (this, 500),
      suivi ([this] (bool) { appliquerPalette(); })
{
    // Before any child exists, so that nothing paints in the load-time palette.
    paletteActive = &paletteClaire;

    // Created before any child, because setSize below runs resized, which writes the card
    // rectangles into it.
    fond = std::make_unique<Fond>();
    fond->jpeg = donneesFond();
    fond->taille = tailleDonneesFond();

    ecran = std::make_unique<Ecran> (processeur);
    addAndMakeVisible (*ecran);

    auto& arbre = processeur.arbreParametres;
    boutonDrive = std::make_unique<Bouton> (arbre, "drive", "DRIVE", true, 0, formaterDrive, "0", "100",
                                            "plus haut : plus de saturation");
    boutonTon = std::make_unique<Bouton> (arbre, "ton", "TONE", false, 0, formaterTon, "DARK", "BRIGHT", nullptr);
    boutonCaractere = std::make_unique<Bouton> (arbre, "caractere", "CHARACTER", false, 0, formaterCaractere,
                                                "ODD", "EVEN", nullptr);
    boutonCoupeBas = std::make_unique<Bouton> (arbre, "coupeBas", "LOW CUT", false, 0, formaterCoupeBas, "OFF",
                                               "1k", nullptr);
    boutonMix = std::make_unique<Bouton> (arbre, "mix", "MIX", false, 0, formaterMix, "DRY", "WET", nullptr);
    boutonSortie = std::make_unique<Bouton> (arbre, "sortie", "OUTPUT", false, 1, formaterSortie,
                                             "\xe2\x88\x92" "18", "+18", nullptr);

    boutonDrive->setTooltip (convertirTexte (infobulleDrive));
    boutonTon->setTooltip (convertirTexte (infobulleTon));
    boutonCaractere->setTooltip (convertirTexte (infobulleCaractere));
    boutonCoupeBas->setTooltip (convertirTexte (infobulleCoupeBas));
    boutonMix->setTooltip (convertirTexte (infobulleMix));
    boutonSortie->setTooltip (convertirTexte (infobulleSortie));

    for (auto* b : { boutonDrive.get(), boutonTon.get(), boutonCaractere.get(), boutonCoupeBas.get(),
                     boutonMix.get(), boutonSortie.get() })
        addAndMakeVisible (*b);

    selecteur = std::make_unique<Selecteur> (parametreDe (arbre, "style"));
    selecteur->setTooltip (convertirTexte (infobulleSelecteur));
    interrupteur = std::make_unique<Interrupteur> (parametreDe (arbre, "autoGain"));
    interrupteur->setTooltip (convertirTexte (infobulleInterrupteur));
    addAndMakeVisible (*selecteur);
    addAndMakeVisible (*interrupteur);

    boutonAuto = std::make_unique<BoutonAuto> (processeur);
    boutonAuto->setTooltip (convertirTexte (infobulleAuto));
    // The button reads the Auto's state now, so it is right before the first tick. A click
    // repaints the status strip, which shows the Auto.
    boutonAuto->rafraichir();
    boutonAuto->auClic = [this] { repaint (zonePied); };
    addAndMakeVisible (*boutonAuto);

    // The knobs, the selector and the switch change only with their parameter:
    // each keeps its last picture, so a repaint of the whole window copies them
    // instead of drawing them again (their own repaints refresh the picture).
    for (juce::Component* c : { (juce::Component*) boutonDrive.get(), (juce::Component*) boutonTon.get(),
                                (juce::Component*) boutonCaractere.get(), (juce::Component*) boutonCoupeBas.get(),
                                (juce::Component*) boutonMix.get(), (juce::Component*) boutonSortie.get(),
                                (juce::Component*) selecteur.get(), (juce::Component*) interrupteur.get() })
        c->setBufferedToImage (true);

    setSize (largeurFenetre, hauteurFenetre);

    // The tooltip window gets its own look-and-feel, so the colours appliquerPalette sets reach
    // tooltips only.
    if (&infobulles.getLookAndFeel() != &apparence)
        infobulles.setLookAndFeel (&apparence);

    appliquerPalette();
    // Called here only to record the starting factor, latency and rate; the return value is
    // dropped.
    reglagesPiedChanges();
    startTimer (periodeMs);
}

VelmoraEditor::~VelmoraEditor()
{
    // Stopping the timer comes first, so no tick runs on members being torn down. apparence is
    // detached so it is no longer in use when members are destroyed.
    stopTimer();
    infobulles.setLookAndFeel (nullptr);
}

void VelmoraEditor::appliquerPalette()
{
    // The light palette whatever the system says: the window is designed on it,
    // and the parts on the dark picture keep the dark palette by themselves.
    paletteActive = &paletteClaire;
    const auto& p = lirePaletteActive();
    apparence.setColour (juce::TooltipWindow::backgroundColourId, p.fondInfobulle);
    apparence.setColour (juce::TooltipWindow::textColourId, p.textePrincipal);
    apparence.setColour (juce::TooltipWindow::outlineColourId, p.bordZone);
    // Without this call the tooltip window keeps the colours it already has.
    infobulles.sendLookAndFeelChange();
    // The background's cache carries the knob card, drawn in the palette's colours.
    if (fond != nullptr)
        fond->cache = juce::Image();
    // The children that keep their last picture must draw it again too.
    for (auto* enfant : getChildren())
        enfant->repaint();
    repaint();
}

void VelmoraEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    juce::ignoreUnused (H);
    zoneEntete = { 16, 12, W - 32, 36 };
    zoneEcran = { 16, 56, W - 32, 240 };
    zoneCarte = { 16, 306, W - 32, 252 };
    zonePied = { 22, 564, W - 44, 18 };

    // The zones are set even before the children exist, so paint can use them.
    if (ecran == nullptr)
        return;

    const int ex = zoneEntete.getX(), ey = zoneEntete.getY(), ew = zoneEntete.getWidth(), eh = zoneEntete.getHeight();
    const int kx = zoneCarte.getX(), ky = zoneCarte.getY(), kw = zoneCarte.getWidth();

    // At 1020 wide, the header is 988 px wide from x 16, so the Auto button sits at x 808, y 14,
    // flush right and centred in the 36 px header.
    boutonAuto->setBounds (ex + ew - 196, ey + eh / 2 - 16, 196, 32);
    ecran->setBounds (zoneEcran);
    boutonDrive->setBounds (kx + 24, ky + 10, 226, 236);
    // At 1020 wide, x0 = 316. The small knobs start at 316, 424, 532, 640 and 748, each 108 wide,
    // and the selector spans 316 to 984.
    const int x0 = kx + 300;
    selecteur->setBounds (x0, ky + 12, (kx + kw - 20) - x0, 72);
    Bouton* const petits[] = { boutonTon.get(), boutonCaractere.get(), boutonCoupeBas.get(), boutonMix.get(),
                               boutonSortie.get() };
    for (int i = 0; i < 5; ++i)
        petits[i]->setBounds (x0 + 108 * i, ky + 112, 108, 128);
    const int xs = x0 + 4 * 108;
    // With xs = 748 the switch starts at 862 and is 122 wide, so it ends at 984 like the selector.
    interrupteur->setBounds (xs + 114, ky + 120, (kx + kw - 26) - (xs + 108), 96);

    auto carte = [] (juce::Rectangle<int> r, float rayon)
    {
        return Carte { (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight(), rayon };
    };
    // The background draws cards at these rectangles, so it needs them after every layout, and its
    // cache is dropped so they are redrawn.
    fond->cartes = { carte (zoneEcran, 10.0f), carte (zoneCarte, 10.0f), carte (boutonAuto->getBounds(), 7.0f) };
    fond->cache = juce::Image();
}

void VelmoraEditor::rafraichirEcran()
{
    if (ecran->rafraichir())
        ecran->repaint();
}

void VelmoraEditor::timerCallback()
{
    // At 33 ms a tick, 30 ticks come about every 990 ms; the listener's handler is called by hand
    // for platforms that do not notify.
    if (++tics >= ticsParVerificationTheme)
    {
        tics = 0;
        suivi.darkModeSettingChanged();
    }

    const bool relie = processeur.membre.connecte.load();
    if (relie != relieAffiche)
    {
        relieAffiche = relie;
        repaint (zonePied);
    }
    if (reglagesPiedChanges())
        repaint (zonePied);

    rafraichirEcran();
    boutonAuto->rafraichir();

    // The copy is taken under the mutex and compared outside it, so the lock is held only for the
    // copy.
    juce::String copie;
    {
        const std::lock_guard<std::mutex> garde (processeur.autoReglage.verrou);
        copie = processeur.autoReglage.message;
    }
    if (copie != messageAuto)
    {
        messageAuto = copie;
        repaint (zonePied);
    }
}

bool VelmoraEditor::reglagesPiedChanges()
{
    // When any one of the three differs, all three are stored. For example, a rate change from
    // 44100 to 48000 returns true once, then false.
    const int facteur = processeur.moteur.facteur.load(), latence = processeur.moteur.latence.load();
    const double frequence = processeur.getSampleRate();
    if (facteur == facteurAffiche && latence == latenceAffichee && frequence == frequenceAffichee)
        return false;
    facteurAffiche = facteur;
    latenceAffichee = latence;
    frequenceAffichee = frequence;
    return true;
}

TextesPied VelmoraEditor::textesPied() const
{
    // The factor, latency, rate, link flag and Auto state are read live; the message is the copy
    // the timer last took under the lock.
    return composerTextesPied (processeur.moteur.facteur.load(), processeur.moteur.latence.load(),
                               processeur.getSampleRate(), processeur.membre.connecte.load(),
                               processeur.autoReglage.etat.load(), messageAuto);
}
