/*
 * Makes text fit for the places an export puts it: workbook cells, CSV cells and percent-encoded
 * ASCII. Both cell forms start with validUtf8, and escapeXlsx relies on that, because it decodes
 * without checking for errors. The percent functions work on raw bytes instead, so bytes that are
 * not UTF-8 survive the way there and back.
 */
#include "export/ExportText.h"

#include "engine/text/Utf8.h"

#include <cstdint>

namespace velmora {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i)
{
    // Reads relative to i, which must lie inside s; later bytes may be read only after the length
    // test below.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the second byte's range
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // After F0 a second byte below 90 would be an overlong form, and after F4 one above 8F
        // would pass U+10FFFF, the last code point.
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size() || b(1) < lo || b(1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((b(k) & 0xC0) != 0x80)
            return 0;
    return n;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

const char kHexDigits[] = "0123456789ABCDEF";

// Writes exactly four hex digits, enough because the callers pass nothing above U+FFFF. For '_'
// (5F) the result is "_x005F_".
std::string escape(std::uint32_t cp)
{
    std::string out = "_x";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHexDigits[(cp >> shift) & 0xF];
    out += '_';
    return out;
}

// Escapes valid UTF-8 text, stopping before the character that would take it
// past limit characters; false when it stopped.
bool escapeXlsx(std::string_view text, std::size_t limit, std::string& out)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 0;
        const std::uint32_t cp = utf8::decode(reinterpret_cast<const unsigned char*>(text.data() + i), n);
        const std::string_view ch = text.substr(i, n);
        std::string piece;
        // A literal "_x0041_" would be read back as "A", so its first underscore is escaped,
        // giving "_x005F_x0041_". The rest is copied by the following rounds, where the closing
        // underscore is tested again as a possible start.
        if (cp == '_' && i + 6 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3]) &&
            isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_')
            piece = escape(cp);
        else if ((cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0xFFFE || cp == 0xFFFF)
            piece = escape(cp);
        else
            piece = std::string(ch);
        // A character kept as it is counts as one however many bytes it has; an escape counts all
        // seven of its characters.
        const std::size_t pieceChars = n == piece.size() ? 1 : piece.size();
        if (chars + pieceChars > limit)
            return false;
        chars += pieceChars;
        out += piece;
        i += n;
    }
    return true;
}

} // namespace

std::string validUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // After a bad byte the scan moves on by one byte only, so a good character behind it is kept:
    // E2 82 41 gives two replacement characters and "A".
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = sequenceLength(bytes, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string xlsxCellText(std::string_view text, bool* cut)
{
    const std::string valid = validUtf8(text);
    std::string out;
    *cut = !escapeXlsx(valid, kXlsxCellChars, out);
    if (*cut) {
        // The first try has left its partial text in out. The second stops one character earlier
        // to make room for the ellipsis, and an escape is never split, because pieces are added
        // whole.
        out.clear();
        escapeXlsx(valid, kXlsxCellChars - 1, out);
        out += "\xE2\x80\xA6";
    }
    return out;
}

std::string csvCellText(std::string_view text, bool verbatim)
{
    std::string out = validUtf8(text);
    if (!verbatim && !out.empty() && std::string_view("=+-@\t\r").find(out.front()) != std::string_view::npos)
        out.insert(out.begin(), '\'');
    return out;
}

std::string percentEncoded(std::string_view bytes)
{
    std::string out;
    for (char ch : bytes) {
        // Unsigned, so that a byte such as C3 shifts to the index 12 and not to a negative one.
        // The range below includes the space, which becomes %20.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '%') {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    // Valid only for characters isHex accepts; setting bit 0x20 turns 'F' into 'f', which gives
    // 15.
    const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return std::nullopt;
        out += char(digit(text[i + 1]) * 16 + digit(text[i + 2]));
        i += 2;
    }
    return out;
}

} // namespace velmora
