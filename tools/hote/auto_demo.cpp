/*
 * Runs the automatic setting on a new processor. It sets the track name, prepares at 48 kHz, and
 * links the auto-setter to the parameter tree before starting it. It then feeds the clip in blocks
 * and polls, calling pomper, until the state is applique or echec or 60 s pass. Last, it reads the
 * first eight parameters as normalised values and as text.
 */
#include "auto_demo.h"

#include "hebergement.h"

namespace hote
{
ResultatAuto lancerAuto (const juce::AudioBuffer<float>& clip, const juce::String& piste,
                         const std::function<void (VelmoraProcessor&)>& apres)
{
    constexpr double frequence = 48000.0;
    constexpr int tailleBloc = 512;
    VelmoraProcessor p;
    juce::AudioProcessor::TrackProperties proprietes;
    proprietes.name = piste;
    p.updateTrackProperties (proprietes);
    p.prepareToPlay (frequence, tailleBloc);
    p.autoReglage.parametres = &p.arbreParametres;
    p.autoReglage.demarrer();

    // The clip is copied because the blocks write into these channels in place.
    auto signal = clip;
    juce::MidiBuffer midi;
    for (int debut = 0; debut < signal.getNumSamples(); debut += tailleBloc)
    {
        // This block points at the copy's samples from debut on, without copying them. The last
        // block is shorter: 48000 samples give 93 full blocks and one of 384.
        juce::AudioBuffer<float> bloc (signal.getArrayOfWritePointers(), signal.getNumChannels(), debut,
                                       std::min (tailleBloc, signal.getNumSamples() - debut));
        p.processBlock (bloc, midi);
    }

    const auto fin = juce::Time::getMillisecondCounter() + 60000;
    using namespace dovrane::autoreglage;
    while (juce::Time::getMillisecondCounter() < fin)
    {
        const int etat = p.autoReglage.etat.load();
        if (etat == applique || etat == echec)
            break;
        pomper (20);
    }

    // Reaching the time limit raises no error here. The message and the values are read in
    // whatever state was reached.
    ResultatAuto r;
    r.message = p.autoReglage.lireMessage();
    for (int i = 0; i < 8; ++i)
    {
        auto* q = p.getParameters()[i];
        r.valeursNormalisees.push_back ({ q->getName (64), q->getValue() });
        r.texte << q->getName (64) << " " << q->getCurrentValueAsText() << (i < 7 ? ", " : "");
    }
    if (apres)
        apres (p);
    return r;
}
} // namespace hote
