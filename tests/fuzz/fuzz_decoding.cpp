// The decoding chain of a corpus file: bytes to UTF-8 (UTF-8, UTF-16LE,
// Windows-1252, ASCII in turn), then full lower-casing.

#include "FuzzCheck.h"

#include "engine/RunError.h"
#include "engine/text/Decoding.h"
#include "engine/text/Unicode.h"

#include <unicode/ucasemap.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace velmora;

namespace {

const std::string kPath = "corpus/file.txt";

// Whole-text ICU lower-casing: what the table walk with its ICU detours must equal.
std::string icuLower(std::string_view s)
{
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open("", 0, &status);
    FUZZ_CHECK(U_SUCCESS(status));
    std::string out(s.size() * 3 + 16, '\0');
    const int32_t len = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                             static_cast<int32_t>(s.size()), &status);
    ucasemap_close(map);
    FUZZ_CHECK(U_SUCCESS(status));
    out.resize(static_cast<std::size_t>(len));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::string text;
    try {
        text = decodeBytes(bytes, kPath);
    } catch (const RunError& e) {
        // Only bytes that no attempt takes fail, and the message names the file.
        const std::string what = e.what();
        const std::string tail = "Unable to decode file: " + kPath;
        FUZZ_CHECK(what.size() >= tail.size() && what.compare(what.size() - tail.size(), tail.size(), tail) == 0);
        FUZZ_CHECK(!isValidUtf8(bytes));
        return 0;
    }
    FUZZ_CHECK(isValidUtf8(text));
    FUZZ_CHECK(decodeText(std::string(bytes), kPath) == text);

    // UTF-8 comes back as it was, less its signature.
    const std::string_view body = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
    if (isValidUtf8(body))
        FUZZ_CHECK(text == body);

    const std::string lowered = fullLowerValid(text);
    FUZZ_CHECK(isValidUtf8(lowered));
    FUZZ_CHECK(lowered == fullLower(text));
    FUZZ_CHECK(lowered == icuLower(text));
    std::string inPlace = text;
    fullLowerValidInPlace(inPlace);
    FUZZ_CHECK(inPlace == lowered);
    // fullLower also takes ill-formed text (through ICU) without harm.
    (void)fullLower(bytes);
    return 0;
}
