/*
 * Converts message values to frame payloads and back through the JSON writer and reader, and reads
 * a message's "type". No state is kept between calls.
 */
#include "messages.h"

#include "json.h"

namespace dovrane::reseau
{

juce::var objetJson (std::initializer_list<PaireJson> paires)
{
    auto* objet = new juce::DynamicObject();
    // From here the var owns the object; the raw pointer is only used to fill it.
    juce::var resultat (objet);

    for (const auto& [cle, valeur] : paires)
        objet->setProperty (juce::Identifier (cle), valeur);

    return resultat;
}

juce::MemoryBlock encoderMessage (const juce::var& message)
{
    const auto texte = ecrireJson (message);
    // getNumBytesAsUTF8 counts no terminating zero, so the payload is exactly the text's bytes.
    return juce::MemoryBlock (texte.toRawUTF8(), texte.getNumBytesAsUTF8());
}

juce::var decoderMessage (const juce::MemoryBlock& bloc)
{
    return lireJson (bloc.getData(), bloc.getSize());
}

juce::String typeMessage (const juce::var& message)
{
    if (! message.isObject())
        return {};

    return message.getProperty ("type", juce::var()).toString();
}

} // namespace dovrane::reseau
