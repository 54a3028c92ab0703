// Which vector width the engine runs: AVX2 when the processor has it and it is
// allowed, else SSE2 (the same bits either way).

#include <atomic>

#include "moteur.h"

namespace
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
// __builtin_cpu_init first: this may run among other static initialisers,
// before the run-time library has read the processor's features.
const bool avx2Disponible = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
const bool avx2Disponible = false;
#endif
std::atomic<bool> avx2Permis{true};
} // namespace

bool permettreVoiesLarges(bool permis)
{
    avx2Permis.store(permis, std::memory_order_relaxed);
    return avx2Disponible;
}

bool voiesLarges()
{
    return avx2Disponible && avx2Permis.load(std::memory_order_relaxed);
}
