#include "engine/Unicode.h"

#include <unicode/ucasemap.h>

#include <memory>
#include <stdexcept>

namespace velmora {

namespace {

bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

struct CaseMapCloser
{
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

} // namespace

std::string fullLower(std::string_view utf8)
{
    if (isAscii(utf8)) {
        std::string out(utf8);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }

    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
    if (!map)
        throw std::runtime_error("ICU case map unavailable");

    std::string out;
    out.resize(utf8.size() + utf8.size() / 2 + 16);
    status = U_ZERO_ERROR;
    int32_t len = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                       utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<size_t>(len));
        status = U_ZERO_ERROR;
        len = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()),
                                   utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    }
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("ICU lower-casing failed: ") + u_errorName(status));
    out.resize(static_cast<size_t>(len));
    return out;
}

} // namespace velmora
