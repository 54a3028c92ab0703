// No allocation, no lock and no waiting in the plug-in's audio path, under
// parameter automation from another thread and a style change every few blocks,
// nor in the reset of a transport stop.
//
// Through the module, JUCE's own VST3 layers around processBlock (the host's
// processAudio, the wrapper's callback lock, its buffer remapping and the
// parameter notifications it makes for incoming automation) do lock and
// allocate; they are the framework's and are reported, not judged. Every
// counted call is traced, and a call whose stack passes through the
// processor's block functions is ours: there must be none.
#include "interposition.h"
#include "../module.h"

#include <velmora_processor.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <random>
#include <thread>

namespace
{
// Half-open address range [debut, fin) of one function in the loaded module.
struct Plage
{
    uintptr_t debut = 0, fin = 0;
    bool contient (const void* a) const { return (uintptr_t) a >= debut && (uintptr_t) a < fin; }
};

// Address ranges in the loaded module of the functions whose name contains
// one of the texts, from the module's symbol table.
std::vector<Plage> plagesDans (const juce::File& so, const std::vector<std::string>& textes)
{
    std::vector<Plage> plages;
    // RTLD_NOLOAD returns a handle only if the module is already loaded, so nothing is loaded
    // here; a null handle yields no ranges.
    void* module = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOLOAD | RTLD_LAZY);
    if (module == nullptr)
        return plages;
    Dl_info info {};
    // dladdr on an exported symbol gives the module's load base, which turns nm's file addresses
    // into run-time addresses.
    const bool trouve = dladdr (dlsym (module, "GetPluginFactory"), &info) != 0;
    dlclose (module);
    if (! trouve)
        return plages;

    const auto commande = "nm -S -C --defined-only '" + so.getFullPathName().toStdString() + "'";
    if (FILE* nm = popen (commande.c_str(), "r"))
    {
        char ligne[4096];
        while (std::fgets (ligne, sizeof (ligne), nm) != nullptr)
        {
            unsigned long adresse = 0, taille = 0;
            char genre = 0;
            int lus = 0;
            // Each nm line reads address, size, type and demangled name; lines without a size, and
            // symbols outside a text section, are skipped.
            if (std::sscanf (ligne, "%lx %lx %c %n", &adresse, &taille, &genre, &lus) < 3 || (genre != 't' && genre != 'T'))
                continue;
            // Matching is by prefix, so a text ending in '(' such as
            // 'VelmoraProcessor::processBlock(' does not catch processBlockBypassed. A symbol at
            // 0x1000 of size 0x200 with load base B gives [B+0x1000, B+0x1200).
            const std::string nom (ligne + lus);
            for (const auto& t : textes)
                if (nom.rfind (t, 0) == 0)
                    plages.push_back ({ (uintptr_t) info.dli_fbase + adresse, (uintptr_t) info.dli_fbase + adresse + taille });
        }
        pclose (nm);
    }
    return plages;
}

// Counts the traces with at least one frame inside any of the ranges, each trace once however many
// of its frames match, and splits that count by kind into parGenre.
long tracesPassantPar (const std::vector<Plage>& plages, long parGenre[interposition::nombreGenres])
{
    long n = 0;
    for (int g = 0; g < interposition::nombreGenres; ++g)
        parGenre[g] = 0;
    for (int i = 0; i < interposition::nombreTraces(); ++i)
    {
        int cadres = 0;
        interposition::Genre g;
        const auto* t = interposition::trace (i, cadres, g);
        bool dedans = false;
        for (int c = 0; c < cadres && ! dedans; ++c)
            for (const auto& p : plages)
                dedans = dedans || p.contient (t[c]);
        if (dedans)
        {
            ++n;
            ++parGenre[g];
        }
    }
    return n;
}

// Fills every channel with the same sine at 0.031 rad per sample; the phase advances by 256 ×
// 0.031 = 7.936 per block, so consecutive blocks join without a jump.
void remplir (juce::AudioBuffer<float>& bloc, double& phase)
{
    for (int c = 0; c < bloc.getNumChannels(); ++c)
        for (int i = 0; i < bloc.getNumSamples(); ++i)
            bloc.setSample (c, i, 0.5f * (float) std::sin (phase + 0.031 * i));
    phase += 0.031 * bloc.getNumSamples();
}
} // namespace

TEST (TempsReel, RienDeNotreCodeSurLeFilAudioDuModule)
{
    // Done before anything is counted, so the unwinder's setup cannot show up as a counted
    // allocation.
    interposition::preparerTraces();
    auto instance = chargerVelmora();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);
    hote::pomper (50);

    const auto so = bundleConstruit().getChildFile ("Contents/x86_64-linux/Velmora.so");
    // Ranges of the processor's two block functions and of the wrapper's processAudio; at least
    // two entries are required, one per block function.
    const auto notre = plagesDans (so, { "VelmoraProcessor::processBlock(", "VelmoraProcessor::processBlockBypassed(" });
    const auto enveloppe = plagesDans (so, { "void juce::JuceVST3Component::processAudio<float>" });
    ASSERT_GE (notre.size(), 2u) << "the module's symbol table has no block functions";
    ASSERT_FALSE (enveloppe.empty());

    const char* automatises[] = { "Drive", "Tone", "Character", "Mix", "Output", "Low Cut", "Auto Gain" };
    std::vector<juce::AudioProcessorParameter*> parametres;
    for (auto* t : automatises)
        parametres.push_back (&parametreNomme (*instance, t));
    auto& style = parametreNomme (*instance, "Style");

    std::atomic<bool> fini { false };
    std::atomic<long> changements { 0 };
    // Sets the seven parameters to seeded random values about every 500 µs; its calls are never
    // counted because counting is switched on per thread.
    std::thread automation ([&] {
        std::mt19937 gen (1);
        std::uniform_real_distribution<float> d (0.0f, 1.0f);
        while (! fini.load())
        {
            for (auto* p : parametres)
                p->setValue (d (gen));
            changements.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // Reset before the audio thread starts, so only its process calls contribute.
    interposition::remettreAZero();
    std::thread audio ([&] {
        juce::AudioBuffer<float> bloc (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        for (int k = 0; k < 2000; ++k)
        {
            remplir (bloc, phase);
            // Every fourth block, the style steps through the six values 0, 0.2, …, 1: block 20
            // gives (5 % 6) / 5 = 1, and block 24 gives 0. The change is made outside counting.
            if (k % 4 == 0)
                style.setValue ((float) ((k / 4) % 6) / 5.0f);
            interposition::compter (true);
            // Blocks 0–19, 500–519, 1000–1019 and 1500–1519 run bypassed, 80 of the 2000.
            if (k % 500 < 20)
                instance->processBlockBypassed (bloc, midi);
            else
                instance->processBlock (bloc, midi);
            interposition::compter (false);
        }
    });
    audio.join();
    fini = true;
    automation.join();
    // More than 100 automation rounds show the blocks really ran under concurrent automation.
    EXPECT_GT (changements.load(), 100);

    const long total = interposition::total (interposition::allocation) + interposition::total (interposition::verrou)
                       + interposition::total (interposition::attente);
    // Every counted call must have a stored trace, or a call from the block functions could go
    // unseen.
    ASSERT_LE (total, interposition::capaciteTraces) << "more calls than traces: raise the capacity";
    long nous[interposition::nombreGenres], cadre[interposition::nombreGenres];
    const long parNous = tracesPassantPar (notre, nous);
    const long parLeCadre = tracesPassantPar (enveloppe, cadre);
    std::printf ("2000 blocks through the module: JUCE's layers %ld allocations, %ld locks, %ld waits "
                 "(the wrapper's own processAudio: %ld); through the processor's block functions: %ld\n",
                 interposition::total (interposition::allocation), interposition::total (interposition::verrou),
                 interposition::total (interposition::attente), parLeCadre, parNous);
    // The tracing sees into the module: the wrapper's callback lock is there on every block.
    EXPECT_GE (cadre[interposition::verrou], 2000);
    // A call made from within the processor's block functions has one of their frames in its
    // stack, whichever layer made the call.
    EXPECT_EQ (nous[interposition::allocation], 0);
    EXPECT_EQ (nous[interposition::verrou], 0);
    EXPECT_EQ (nous[interposition::attente], 0);
}

TEST (TempsReel, ProcesseurSeulRienDuToutMemePendantLEcouteDeLAuto)
{
    VelmoraProcessor p;
    p.prepareToPlay (48000.0, 256);
    // The parameter tree is attached before demarrer starts the capture that then runs on the
    // audio thread.
    p.autoReglage.parametres = &p.arbreParametres;
    p.autoReglage.demarrer(); // the capture runs on the audio thread too

    std::vector<juce::RangedAudioParameter*> parametres;
    for (const char* id : { "drive", "ton", "caractere", "mix", "sortie", "coupeBas", "autoGain" })
        parametres.push_back (p.arbreParametres.getParameter (id));
    auto* style = p.arbreParametres.getParameter ("style");

    std::atomic<bool> fini { false };
    std::thread automation ([&] {
        std::mt19937 gen (2);
        std::uniform_real_distribution<float> d (0.0f, 1.0f);
        int k = 0;
        while (! fini.load())
        {
            for (auto* q : parametres)
                q->setValueNotifyingHost (d (gen));
            // Every third round also changes the style, cycling through the same six values.
            if (++k % 3 == 0)
                style->setValueNotifyingHost ((float) ((k / 3) % 6) / 5.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    interposition::remettreAZero();
    std::thread audio ([&] {
        juce::AudioBuffer<float> bloc (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        for (int k = 0; k < 3000; ++k)
        {
            remplir (bloc, phase);
            interposition::compter (true);
            // Blocks 0–29, 700–729, 1400–1429, 2100–2129 and 2800–2829 run bypassed.
            if (k % 700 < 30)
                p.processBlockBypassed (bloc, midi);
            else
                p.processBlock (bloc, midi);
            // A transport stop, which a host may signal from its audio thread.
            if (k % 500 == 499)
                p.reset();
            interposition::compter (false);
        }
    });
    audio.join();
    fini = true;
    automation.join();

    // 3000 blocks of 256 give 768000 samples; the check requires only captes() above 48000.
    EXPECT_GT (p.autoReglage.captes(), 48000);
    EXPECT_EQ (interposition::total (interposition::allocation), 0);
    EXPECT_EQ (interposition::total (interposition::verrou), 0);
    EXPECT_EQ (interposition::total (interposition::attente), 0);
    // Stopped only after the counts have been read.
    p.autoReglage.arreter();
}

// The counters themselves work: a deliberate allocation, lock and sleep are seen.
TEST (TempsReel, LesCompteursVoientCeQuIlsDoivent)
{
    interposition::remettreAZero();
    // Counting is switched on in a fresh thread, which is joined before the totals are read.
    std::thread ([] {
        interposition::compter (true);
        auto* v = new std::vector<int> (100);
        std::mutex m;
        {
            const std::lock_guard<std::mutex> l (m);
        }
        std::this_thread::sleep_for (std::chrono::microseconds (10));
        delete v;
        interposition::compter (false);
    }).join();
    // The vector object and its 100-int buffer are each allocated and later freed, hence at least
    // two; the lock_guard reaches pthread_mutex_lock and sleep_for reaches a sleep.
    EXPECT_GE (interposition::total (interposition::allocation), 2);
    EXPECT_GE (interposition::total (interposition::verrou), 1);
    EXPECT_GE (interposition::total (interposition::attente), 1);
}
