#include "engine/stats/math/PortableMath.h"

#include <cmath>

extern "C" double velmora_or_log_fma(double);
extern "C" double velmora_or_log_plain(double);

namespace velmora {

namespace {

// glibc's own rule for choosing its FMA log.
bool detectFma()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Asked on first use, so that a log during another file's static
// initialisation cannot see the choice unmade.
bool useFma()
{
    static const bool fma = detectFma();
    return fma;
}

} // namespace

double portableLog(double x)
{
#if defined(__clang__)
    // clang contracts the same sources otherwise than GCC, which builds glibc
    // and the MinGW programs, and so differs in rare last bits: its builds
    // (the sanitizer ones) keep the C library's log.
    return std::log(x);
#else
    return useFma() ? velmora_or_log_fma(x) : velmora_or_log_plain(x);
#endif
}

bool portableLogUsesFma()
{
    return useFma();
}

double portableLogPlain(double x)
{
    return velmora_or_log_plain(x);
}

} // namespace velmora
