// Cost of the network's per-message work: the parameter list's JSON text (made
// every 250 ms by the member thread), its frame, and decoding on receipt.
#ifdef VELMORA_BENCH_RESEAU

#include "json.h"
#include "messages.h"
#include "trame.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace dovrane::reseau;

// Builds one parameter-list message of eight entries. Entry i has valeur 0.123456789·i, brut
// 12.3·i and a one-decimal texte, so i = 3 gives brut 36.9 and texte "36.9 %". The loop bound of 8
// must match the size of ids.
juce::var listeParametres()
{
    const char* ids[] = { "style", "drive", "ton", "caractere", "coupeBas", "mix", "sortie", "autoGain" };
    juce::Array<juce::var> liste;

    for (int i = 0; i < 8; ++i)
        liste.add (objetJson ({ { "id", ids[i] }, { "nom", juce::String ("Parametre ") + ids[i] }, { "valeur", 0.123456789 * i },
                                { "brut", 12.3 * i }, { "texte", juce::String (12.3 * i, 1) + " %" }, { "pas", 1000 } }));

    return objetJson ({ { "type", "parametres" }, { "parametres", liste } });
}

// The message is built once, before the loop, so only ecrireJson's text generation is timed.
void ecrireListe (benchmark::State& etat)
{
    const auto message = listeParametres();

    for (auto _ : etat)
        benchmark::DoNotOptimize (ecrireJson (message));
}
BENCHMARK (ecrireListe);

void decoderListe (benchmark::State& etat)
{
    // The frame is encoded once, outside the loop. Bytes processed are the encoded size times
    // iterations, so the report gives decoding throughput.
    const auto bloc = encoderMessage (listeParametres());

    for (auto _ : etat)
        benchmark::DoNotOptimize (decoderMessage (bloc));

    etat.SetBytesProcessed ((std::int64_t) etat.iterations() * (std::int64_t) bloc.getSize());
}
BENCHMARK (decoderListe);

// A hostile megabyte: one object of ~96000 keys, which JUCE's parser would
// insert by linear search; the decoder refuses it after one pass.
void decoderClesEnMasse (benchmark::State& etat)
{
    // Appends "kN":0 entries until the text reaches at least 2^20 − 16 bytes. The final "z" key
    // closes the object without a trailing comma, so the only thing the decoder can object to is
    // the key count.
    std::string texte = "{";

    for (int i = 0; texte.size() < (1u << 20) - 16; ++i)
        texte += "\"k" + std::to_string (i) + "\":0,";

    texte += "\"z\":0}";
    const juce::MemoryBlock bloc (texte.data(), texte.size());

    for (auto _ : etat)
        benchmark::DoNotOptimize (decoderMessage (bloc));

    etat.SetBytesProcessed ((std::int64_t) etat.iterations() * (std::int64_t) bloc.getSize());
}
BENCHMARK (decoderClesEnMasse)->Unit (benchmark::kMillisecond);

void decoderTrames (benchmark::State& etat)
{
    // Concatenates 64 framed copies of the message into one stream.
    const auto bloc = encoderMessage (listeParametres());
    std::vector<std::uint8_t> flux;

    for (int i = 0; i < 64; ++i)
    {
        const auto t = encoderTrame (bloc.getData(), bloc.getSize());
        flux.insert (flux.end(), t.begin(), t.end());
    }

    // The chunk size is the benchmark argument. Chunks of 64 bytes split frames across calls to
    // ajouter, so the decoder must carry partial frames between calls.
    const auto morceau = (std::size_t) etat.range (0);

    for (auto _ : etat)
    {
        // A fresh decoder each iteration, so no buffered partial frame leaks from one pass into
        // the next.
        DecodeurTrames decodeur;
        std::size_t total = 0;

        // std::min shortens the last chunk when the stream size is not a multiple of morceau.
        for (std::size_t i = 0; i < flux.size(); i += morceau)
            decodeur.ajouter (flux.data() + i, std::min (morceau, flux.size() - i),
                              [&total] (const std::uint8_t*, std::size_t n) { total += n; });

        benchmark::DoNotOptimize (total);
    }

    etat.SetBytesProcessed ((std::int64_t) etat.iterations() * (std::int64_t) flux.size());
}
BENCHMARK (decoderTrames)->Arg (64)->Arg (65536);

} // namespace

#endif
