/*
 * Hashes a byte range with XXH3, compiled inline, into two 64-bit halves.
 */
#include "engine/io/Fingerprint.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace velmora {

Fingerprint fingerprintOf(std::string_view text)
{
    const XXH128_hash_t h = XXH3_128bits(text.data(), text.size());
    return {h.low64, h.high64};
}

} // namespace velmora
