// What an instance costs in memory while its Auto has never listened: the
// host creates and activates eight instances at 48 kHz, then eight more at
// 192 kHz (the first ones still there, so that none reuses another's pages),
// and the process's resident memory may grow by at most 0.5 MiB an instance
// at 48 kHz and 1 MiB at 192 kHz. The Auto's six seconds of capture (2.2 and
// 8.8 MiB in stereo) are reserved by then, but must not be in memory.

#include "hote_velmora.h"

#include <fstream>
#include <iostream>
#include <vector>

#include <unistd.h>

namespace
{
// The process's resident memory in bytes (/proc/self/statm), or -1.
long long memoireResidente()
{
    std::ifstream f ("/proc/self/statm");
    long long taille = 0, residente = -1;
    if (! (f >> taille >> residente))
        return -1;
    return residente * (long long) sysconf (_SC_PAGESIZE);
}
} // namespace

TEST (MemoireInactiveSdk, UneInstanceActiveQuiNAJamaisEcouteResteLegere)
{
    auto module = std::make_shared<hotesdk::Module> (bundleVelmora());
    ASSERT_TRUE (module->charge()) << module->erreur();
    // What the module sets up once for all its instances (the framework's
    // message thread and singletons) comes with a first instance, not counted.
    hotesdk::Hote premiere (module);
    ASSERT_TRUE (premiere.pret()) << premiere.erreur();
    ASSERT_EQ (premiere.preparer (48000.0, 512, 2), Steinberg::kResultOk);

    struct Cas
    {
        double frequence;
        double limiteMio;
    };
    constexpr int nombre = 8;
    std::vector<std::unique_ptr<hotesdk::Hote>> hotes;
    for (const Cas c : { Cas { 48000.0, 0.5 }, Cas { 192000.0, 1.0 } })
    {
        const long long avant = memoireResidente();
        ASSERT_GT (avant, 0) << "/proc/self/statm unreadable";
        for (int i = 0; i < nombre; ++i)
        {
            hotes.push_back (std::make_unique<hotesdk::Hote> (module));
            ASSERT_TRUE (hotes.back()->pret()) << hotes.back()->erreur();
            ASSERT_EQ (hotes.back()->preparer (c.frequence, 512, 2), Steinberg::kResultOk);
        }
        const double parInstance = (double) (memoireResidente() - avant) / nombre / (1024.0 * 1024.0);
        std::cout << "  " << c.frequence << " Hz: " << parInstance << " MiB resident per active instance\n";
        EXPECT_LE (parInstance, c.limiteMio) << "at " << c.frequence << " Hz, " << nombre << " instances";
    }
}
