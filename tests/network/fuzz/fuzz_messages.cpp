// libFuzzer target for the message decoder, alone and behind the frame decoder.
// The whole input is first taken as one payload; then it is read as a byte
// stream of frames and every payload the frame decoder delivers goes through
// the same checks. A decoded message must be void, an object or an array, and
// our own text for it must read back to the same text: the writer's output is
// what peers receive, so it must stay inside what the reader admits.

#include "json.h"
#include "messages.h"
#include "trame.h"

#include <cstdio>
#include <cstdlib>

using namespace dovrane::reseau;

namespace
{
// A small cap, so that short inputs reach the oversize path too.
constexpr std::uint32_t plafondEssai = 4096;

[[noreturn]] void echec (const char* raison, const juce::String& detail)
{
    std::fprintf (stderr, "fuzz_messages: %s\n%s\n", raison, detail.toRawUTF8());
    std::abort();
}

void verifier (const std::uint8_t* charge, std::size_t taille)
{
    const auto message = decoderMessage (juce::MemoryBlock (charge, taille));

    if (message.isVoid())
        return;

    if (! message.isObject() && ! message.isArray())
        echec ("decoded a payload that is neither an object nor an array", message.toString());

    // Must not throw or crash whatever the value of "type" is.
    typeMessage (message);

    const auto bloc = encoderMessage (message);
    const auto relu = decoderMessage (bloc);
    const auto texte = juce::String::fromUTF8 ((const char*) bloc.getData(), (int) bloc.getSize());

    if (relu.isVoid())
        echec ("our own text for a decoded message does not read back", texte);

    const auto texteRelu = ecrireJson (relu);

    if (texteRelu != texte)
        echec ("our own text changes when read back and written again", texte + "\n" + texteRelu);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* donnees, std::size_t taille)
{
    verifier (donnees, taille);

    DecodeurTrames decodeur (plafondEssai);
    decodeur.ajouter (donnees, taille, [] (const std::uint8_t* c, std::size_t t)
    {
        if (t == 0 || t > plafondEssai)
            std::abort();

        verifier (c, t);
    });

    return 0;
}
