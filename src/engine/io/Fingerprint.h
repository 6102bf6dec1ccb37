#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

// A 128-bit digest of some bytes (XXH3). Ranking compares the digest of a
// target file's bytes with the one taken when the file was counted, to know
// whether the figures of that count still hold.
struct Fingerprint
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprintOf(std::string_view text);

} // namespace velmora
