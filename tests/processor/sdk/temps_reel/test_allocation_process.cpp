// No allocation on the host's audio thread inside process, call after call,
// as a DAW plays: the allocator is counted on that thread from the moment the
// host calls process to the moment it returns, so the module's whole path
// (JUCE's wrapper around the processor included) is judged, and none of the
// host's own work between the calls.
#include "../hote_velmora.h"
#include "../../temps_reel/interposition.h"

#include <cmath>
#include <sstream>

using namespace Steinberg;

namespace
{
struct Cas
{
    const char* nom;
    bool automation;  // every parameter moved in every block
    bool contourne;   // the host's bypass on (switched in the first block)
};

// The first counted allocator calls, by the shared object and offset they came from.
std::string origines()
{
    std::ostringstream texte;
    for (int i = 0, n = 0; i < interposition::nombreOrigines() && n < 6; ++i)
    {
        interposition::Genre genre;
        const char* ou = interposition::origine (i, genre);
        if (genre == interposition::allocation)
        {
            texte << "\n  " << ou;
            ++n;
        }
    }
    return texte.str();
}
} // namespace

TEST (HoteSdkTempsReel, AucuneAllocationDansProcess)
{
    const Cas cas[] = {
        { "audio", false, false },
        { "audio under automation", true, false },
        { "bypassed", false, true },
    };
    auto hote = ouvrirVelmora();
    ASSERT_TRUE (hote->pret());
    const auto ids = hote->identifiants();
    const auto bypass = hote->identifiantBypass();
    ASSERT_EQ (hote->preparer (48000.0, 512, 2), kResultOk);

    double phase = 0.0;
    for (const auto& c : cas)
    {
        // The blocks are made before the count: the host's buffers and parameter
        // queues are its own allocations. The first ones settle the case (the
        // bypass's switch, a parameter's first move) and are not counted.
        constexpr int attente = 20, comptes = 200;
        std::vector<hotesdk::Bloc> blocs (attente + comptes);
        for (size_t b = 0; b < blocs.size(); ++b)
        {
            auto& bloc = blocs[b];
            bloc.entree.assign (2, std::vector<float> (512));
            for (int i = 0; i < 512; ++i, phase += 2.0 * M_PI * 220.0 / 48000.0)
                bloc.entree[0][(size_t) i] = bloc.entree[1][(size_t) i] = 0.5f * (float) std::sin (phase);
            bloc.sortie.assign (2, std::vector<float> (512));
            bloc.contexte.state = Vst::ProcessContext::kPlaying;
            if (c.automation)
                for (const auto id : ids)
                    if (id != bypass)
                        bloc.changements.ajouter (id, { 0.5 + 0.4 * std::sin (0.1 * (double) b + id % 7) });
            if (b == 0)
                bloc.changements.ajouter (bypass, { c.contourne ? 1.0 : 0.0 });
        }
        std::vector<hotesdk::Bloc> premiers (std::make_move_iterator (blocs.begin()),
                                             std::make_move_iterator (blocs.begin() + attente));
        blocs.erase (blocs.begin(), blocs.begin() + attente);
        ASSERT_EQ (hote->traiterALaSuite (premiers), kResultOk) << c.nom;

        interposition::remettreAZero();
        hote->autourDeProcess ([] (bool avant) { interposition::compter (avant); });
        ASSERT_EQ (hote->traiterALaSuite (blocs), kResultOk) << c.nom;
        hote->autourDeProcess ({});
        EXPECT_EQ (interposition::total (interposition::allocation), 0)
            << c.nom << ": allocator calls in " << comptes << " process calls, the first from:" << origines();

        // The calls did the work (the sine comes out, shaped or bypassed), so
        // the count covers the whole path and not an early return.
        double energie = 0;
        for (const auto& canal : blocs.back().sortie)
            for (float x : canal)
                energie += (double) x * x;
        EXPECT_GT (energie, 1.0) << c.nom;
    }
    hote->fermer();
}
