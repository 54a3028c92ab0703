#include "velmora_processor.h"

#include "atomiques.h"
#include "etat_xml.h"
#include "parametres.h"

#include <velmora_editor.h>

#include <decision.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

juce::AudioProcessor::BusesProperties VelmoraProcessor::busesVelmora()
{
    return BusesProperties()
        .withInput ("Entree", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Sortie", juce::AudioChannelSet::stereo(), true);
}

VelmoraProcessor::VelmoraProcessor()
    : juce::AudioProcessor (busesVelmora()),
      arbreParametres (*this, nullptr, "VELMORA", creerParametres()),
      membre ("Velmora", "plugin", "1.0.0")
{
    valeursParametres.reserve (8);
    for (const char* id : parametres::identifiants)
        valeursParametres.push_back (arbreParametres.getRawParameterValue (id));

    filMesures = std::make_unique<FilMesures> (this);
    filMesures->startThread (juce::Thread::Priority::low);

    membre.brancher (arbreParametres);
    autoReglage.analyse = [this] (const juce::AudioBuffer<float>& capture, double frequence)
    { return analyserPourAuto (capture, frequence); };
}

VelmoraProcessor::~VelmoraProcessor()
{
    // A running analysis is thrown away: it is asked to end now, so that it
    // ends while the other threads stop rather than after them. The host may
    // destroy the plug-in on a thread other than the one the Auto's timer
    // ticks on: from here on no tick runs, so no result reaches a plug-in
    // being destroyed.
    autoReglage.terminer();
    // The measurement thread reads the feeds and the member: it goes first.
    // The Auto, declared last, then goes first of the members and waits for a
    // running analysis, which still reads the member's track name.
    filMesures->stopThread (2000);
}

const juce::String VelmoraProcessor::getName() const { return "Velmora"; }
void VelmoraProcessor::releaseResources()
{
    // The host deactivated the plug-in: the automatic setting's result waits
    // until it is activated again (prepareToPlay), and a destruction drops it.
    autoReglage.suspendre();
}
double VelmoraProcessor::getTailLengthSeconds() const { return 0.0; }
bool VelmoraProcessor::acceptsMidi() const { return false; }
bool VelmoraProcessor::producesMidi() const { return false; }
bool VelmoraProcessor::hasEditor() const { return true; }
int VelmoraProcessor::getNumPrograms() { return 1; }
int VelmoraProcessor::getCurrentProgram() { return 0; }
void VelmoraProcessor::setCurrentProgram (int) {}
// JUCE's VST3 wrapper exports the programs as a program list as soon as there
// is one, and a host that lists programs shows this name: never empty.
const juce::String VelmoraProcessor::getProgramName (int) { return "Default"; }
void VelmoraProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* VelmoraProcessor::createEditor()
{
    return new VelmoraEditor (*this);
}

bool VelmoraProcessor::isBusesLayoutSupported (const BusesLayout& disposition) const
{
    const auto entree = disposition.getMainInputChannelSet();
    const auto sortie = disposition.getMainOutputChannelSet();
    return entree == sortie && ! entree.isDisabled()
           && (entree == juce::AudioChannelSet::mono() || entree == juce::AudioChannelSet::stereo());
}

void VelmoraProcessor::updateTrackProperties (const TrackProperties& proprietes)
{
    if (proprietes.name.isEmpty())
        return;
    membre.envoyerPiste (proprietes.name);
}

int VelmoraProcessor::canauxEntree() const
{
    return juce::jlimit (1, 2, getMainBusNumInputChannels());
}

//==============================================================================
namespace
{
// The parameter state reads every child's "value" as a float: "nan", "inf"
// and a number beyond float's range would become the parameter's value, the
// text it shows and what the next save writes. Such a child goes, whatever
// its tag: the parameter it names takes its default, as it does when its
// entry is missing.
void retirerValeursNonFinies (juce::ValueTree& etat)
{
    for (int i = etat.getNumChildren(); --i >= 0;)
    {
        const auto enfant = etat.getChild (i);
        if (! enfant.hasProperty ("value"))
            continue;
        const double valeur = enfant.getProperty ("value");
        if (! (std::abs (valeur) <= (double) std::numeric_limits<float>::max()))
            etat.removeChild (i, nullptr);
    }
}

// JUCE's reader keeps every attribute of an element, even one named twice
// (which XML forbids; a name given plainly and as "base64:" counts too); the
// tree built from it reads the first of the two, and the XML written from
// that tree keeps the last. A parameter would then hold
// one value and the state written next would restore the other. The depth is
// bounded by the guard, which has already read the text.
bool nomsUniques (const juce::ValueTree& arbre)
{
    // Identifiers are pooled: one name, one address.
    std::vector<const void*> noms;
    for (int i = 0; i < arbre.getNumProperties(); ++i)
        noms.push_back (arbre.getPropertyName (i).getCharPointer().getAddress());
    std::sort (noms.begin(), noms.end());
    if (std::adjacent_find (noms.begin(), noms.end()) != noms.end())
        return false;

    for (const auto& enfant : arbre)
        if (! nomsUniques (enfant))
            return false;
    return true;
}

// JUCE writes a character beyond ASCII in an attribute, and a quote or a tab,
// as a reference, up to six bytes for one: a state taken as it is could be
// written back longer than a state may be, and the host would save a project
// that no longer loads. The parameter state then writes each parameter's own
// entry itself (its value as it formats it, an entry for a missing one):
// 64 bytes each are kept for that.
bool tientUneFoisEcrit (const juce::ValueTree& etat)
{
    const auto xml = etat.createXml();
    if (xml == nullptr)
        return false;
    juce::MemoryBlock bloc;
    juce::AudioProcessor::copyXmlToBinary (*xml, bloc);
    constexpr size_t placeParametres = std::size (parametres::identifiants) * 64;
    return bloc.getSize() - 9 + placeParametres <= etat::tailleTexteMax;
}
} // namespace

void VelmoraProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto etat = arbreParametres.copyState();
    if (const auto xml = etat.createXml())
        copyXmlToBinary (*xml, destination);
}

void VelmoraProcessor::setStateInformation (const void* donnees, int taille)
{
    // A block from another plug-in, a damaged block or a text that is not our
    // state changes nothing: only our own root tag is taken. A text that could
    // exhaust the stack of the XML reader or hold it long is refused before it
    // reads anything.
    if (! etat::lisibleSansRisque (donnees, taille))
        return;

    const auto xml = getXmlFromBinary (donnees, taille);
    if (xml == nullptr || ! xml->hasTagName ("VELMORA"))
        return;

    auto etat = juce::ValueTree::fromXml (*xml);
    if (! nomsUniques (etat))
        return;
    retirerValeursNonFinies (etat);
    if (! tientUneFoisEcrit (etat))
        return;
    arbreParametres.replaceState (etat);
}

//==============================================================================
void VelmoraProcessor::prepareToPlay (double frequence, int tailleBloc)
{
    const int c = canauxEntree();
    moteur.preparer (frequence, std::max (tailleBloc, 32), c, 0);
    const int latence = moteur.latence;
    setLatencySamples (latence);
    retardEcran.assign ((size_t) latence, 0.0f);
    positionRetardEcran = 0;
    moyenneAjoutEcran = 1e-12;
    moyenneSecEcran = 1.0;
    autoReglage.preparer (frequence, c);
    autoReglage.reprendre();
}

void VelmoraProcessor::reset()
{
    // A transport stop: nothing of the old audio may come back when it starts
    // again. Clears in place, on whatever thread the host calls it from.
    moteur.reinitialiser();
    std::fill (retardEcran.begin(), retardEcran.end(), 0.0f);
    positionRetardEcran = 0;
    moyenneAjoutEcran = 1e-12;
    moyenneSecEcran = 1.0;
}

bool VelmoraProcessor::commencerBloc (juce::AudioBuffer<float>& tampon, int c)
{
    const int n = tampon.getNumSamples();
    const int canaux = tampon.getNumChannels();

    for (int ch = c; ch < canaux; ++ch)
        tampon.clear (ch, 0, n);

    if (n <= 0 || canaux < c)
        return false;

    autoReglage.capturer (tampon);
    return true;
}

void VelmoraProcessor::processBlock (juce::AudioBuffer<float>& tampon, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;
    const int n = tampon.getNumSamples();
    const int c = canauxEntree();

    if (! commencerBloc (tampon, c))
        return;

    float creteEntree = 0.0f;
    for (int ch = 0; ch < c; ++ch)
        creteEntree = std::max (creteEntree, tampon.getMagnitude (ch, 0, n));
    if (creteEntree > 0.001f)
        dernierSonMs.store (juce::Time::getMillisecondCounterHiRes());
    // An infinite peak would go out as a JSON null where the leader reads a
    // number: as on the display, such a block's peak is published as 0.
    maxAtomique (creteEntreeMesures, std::isfinite (creteEntree) ? creteEntree : 0.0f);

    traiterEtMesurer (tampon, c, lireReglages());

    float creteSortie = 0.0f;
    for (int ch = 0; ch < c; ++ch)
        creteSortie = std::max (creteSortie, tampon.getMagnitude (ch, 0, n));
    maxAtomique (creteSortieMesures, std::isfinite (creteSortie) ? creteSortie : 0.0f);
}

void VelmoraProcessor::processBlockBypassed (juce::AudioBuffer<float>& tampon, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals sansDenormaux;
    const int c = canauxEntree();

    if (! commencerBloc (tampon, c))
        return;

    // The engine renders the dry signal at unity gain with its usual latency,
    // so switching bypass never shifts the audio in time.
    auto reglages = lireReglages();
    reglages.mix = 0.0f;
    reglages.sortie = 0.0f;
    traiterEtMesurer (tampon, c, reglages);
}

ReglagesMoteur VelmoraProcessor::lireReglages() const
{
    const auto valeur = [this] (int i) { return valeursParametres[(size_t) i]->load(); };
    const auto auDixieme = [] (float v) { return std::round (v / 0.1f) * 0.1f; };

    ReglagesMoteur r;
    // Clamped before the conversion: a NaN or huge value from the host must not
    // reach a float-to-int conversion (undefined); NaN gives the first style.
    const float style = valeur (0);
    r.style = style > 0.0f ? (style < 5.0f ? (int) std::nearbyint (style) : 5) : 0;
    r.drive = auDixieme (valeur (1));
    r.ton = std::round (valeur (2));
    r.caractere = std::round (valeur (3));
    r.coupeBas = std::round (valeur (4));
    r.mix = std::round (valeur (5));
    r.sortie = auDixieme (valeur (6));
    r.autoGain = valeur (7) > 0.5f;
    return r;
}

void VelmoraProcessor::traiterEtMesurer (juce::AudioBuffer<float>& tampon, int c, const ReglagesMoteur& reglages)
{
    const int n = tampon.getNumSamples();
    float* gauche = tampon.getWritePointer (0);
    float* droite = c == 2 ? tampon.getWritePointer (1) : nullptr;
    const int longueurRetard = (int) retardEcran.size();
    int32_t k = indexAnneau.load();

    float creteEntree = 0.0f, creteSortie = 0.0f;
    double carresIn = 0.0, carresOut = 0.0;

    for (int debut = 0; debut < n; debut += tailleMorceau)
    {
        const int m = std::min (tailleMorceau, n - debut);
        float* g = gauche + debut;
        float* d = droite != nullptr ? droite + debut : nullptr;

        for (int j = 0; j < m; ++j)
        {
            const float x = d != nullptr ? (g[j] + d[j]) * 0.5f : g[j];
            tamponMono[j] = x;
            creteEntree = std::max (creteEntree, std::abs (g[j]));
            if (d != nullptr)
                creteEntree = std::max (creteEntree, std::abs (d[j]));
            carresIn += (double) x * (double) x;
        }

        float* canauxMorceau[2] = { g, d };
        moteur.traiter (canauxMorceau, c, m, reglages, tamponAjout);

        for (int j = 0; j < m; ++j)
        {
            float sec = tamponMono[j];
            if (longueurRetard > 0)
            {
                std::swap (sec, retardEcran[(size_t) positionRetardEcran]);
                if (++positionRetardEcran == longueurRetard)
                    positionRetardEcran = 0;
            }

            const float y = d != nullptr ? (g[j] + d[j]) * 0.5f : g[j];
            creteSortie = std::max (creteSortie, std::abs (g[j]));
            if (d != nullptr)
                creteSortie = std::max (creteSortie, std::abs (d[j]));
            carresOut += (double) y * (double) y;

            const auto fini = [] (float v) { return std::isfinite (v) ? v : 0.0f; };
            const int slot = k & (tailleAnneau - 1);
            anneauSec[(size_t) slot].store (fini (sec), std::memory_order_relaxed);
            anneauSortie[(size_t) slot].store (fini (y), std::memory_order_relaxed);
            anneauAjout[(size_t) slot].store (fini (tamponAjout[j]), std::memory_order_relaxed);
            k = (k + 1) & 0x3FFFFFFF;
        }
    }

    indexAnneau.store (k, std::memory_order_release);

    maxAtomique (creteEntreeEcran, std::isfinite (creteEntree) ? creteEntree : 0.0f);
    maxAtomique (creteSortieEcran, std::isfinite (creteSortie) ? creteSortie : 0.0f);

    if (std::isfinite (carresIn) && std::isfinite (carresOut))
    {
        ajouterAtomique (carresEntree, carresIn);
        ajouterAtomique (carresSortie, carresOut);
        nombreEcran.fetch_add (n);
    }

    const double ajout = moteur.energieAjout;
    const double sec = moteur.energieSec;
    moteur.energieAjout = 0.0;
    moteur.energieSec = 0.0;

    if (std::isfinite (ajout) && std::isfinite (sec))
    {
        ajouterAtomique (energieAjoutMesures, ajout);
        ajouterAtomique (energieSecMesures, sec);

        const double w = std::exp (-(double) n / (0.3 * std::max (getSampleRate(), 1.0)));
        if (sec > n * 1e-9)
        {
            moyenneAjoutEcran += (ajout / n - moyenneAjoutEcran) * (1.0 - w);
            moyenneSecEcran += (sec / n - moyenneSecEcran) * (1.0 - w);
        }
        ajoutDb.store (moyenneAjoutEcran > 1e-30 && moyenneSecEcran > 1e-30
                           ? (float) (10.0 * std::log10 (moyenneAjoutEcran / moyenneSecEcran))
                           : -120.0f);
    }

    gainAutoDb.store ((float) moteur.gainAutoApplique);
}

dovrane::autoreglage::Resultat VelmoraProcessor::analyserPourAuto (const juce::AudioBuffer<float>& capture,
                                                                   double frequence)
{
    // The lock is held for the copy only, never during the analysis.
    juce::String piste;
    {
        const std::lock_guard<std::mutex> verrou (membre.verrou);
        piste = membre.piste;
    }
    // A destruction of the plug-in stops the analysis within a few milliseconds.
    dovrane::autoreglage::OptionsCalcul options;
    options.arret = &autoReglage.arretDemande();
    return dovrane::autoreglage::calculer (dovrane::autoreglage::vueDe (capture), frequence, piste.toStdString(), options);
}

//==============================================================================
VelmoraProcessor::FilMesures::FilMesures (VelmoraProcessor* proprietaire)
    : juce::Thread ("Velmora mesures"), processeur (proprietaire)
{
}

void VelmoraProcessor::FilMesures::run()
{
    auto& p = *processeur;
    while (! threadShouldExit())
    {
        wait (300);
        const double maintenant = juce::Time::getMillisecondCounterHiRes();

        // Taken on every pass, linked or not, so that nothing piles up.
        const float creteEntree = p.creteEntreeMesures.exchange (0.0f);
        const float creteSortie = p.creteSortieMesures.exchange (0.0f);
        const double ajout = p.energieAjoutMesures.exchange (0.0);
        const double sec = p.energieSecMesures.exchange (0.0);

        if (threadShouldExit() || ! p.membre.connecte.load() || ! (maintenant - p.dernierSonMs.load() < 1000.0)
            || ! (sec > 0.0))
            continue;

        // Handed to the member's thread, which does the sending: this thread
        // never waits on the network, so it always stops within its bound.
        const double saturation = ajout > 1e-30 ? 10.0 * std::log10 (ajout / sec) : -150.0;
        p.membre.envoyer (dovrane::reseau::objetJson ({ { "type", "mesures" },
                                                        { "entree", (double) versDecibels (creteEntree) },
                                                        { "sortie", (double) versDecibels (creteSortie) },
                                                        { "saturation", saturation },
                                                        { "gainAuto", (double) p.gainAutoDb.load() } }));
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoraProcessor();
}
