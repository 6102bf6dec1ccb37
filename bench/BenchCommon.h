// What the benchmark programs share: a small deterministic random number
// generator (the generators' files must be the same bytes on every machine,
// which <random>'s distributions do not promise) and the resident memory of
// the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>

#if defined(__unix__)
#include <unistd.h>
#endif

namespace bench {

// splitmix64
struct Rng
{
    std::uint64_t s;
    std::uint64_t next()
    {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

#if defined(__unix__)
inline double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
#endif

} // namespace bench
