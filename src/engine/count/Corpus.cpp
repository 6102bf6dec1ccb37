#include "engine/count/Corpus.h"

#include "engine/RunError.h"
#include "engine/count/TextTypes.h"
#include "engine/count/VocabularyPool.h"
#include "engine/text/Decoding.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <vector>

namespace velmora {

namespace {

// White space as the integer parser strips it: the Unicode White_Space
// characters plus the information separators U+001C to U+001F.
bool isParserSpace(UChar32 c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isPrintable(UChar32 c)
{
    if (c == ' ')
        return true;
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return false;
    default:
        return true;
    }
}

// The field quoted the way the number parser's message shows it; a field
// longer than kExcerptLength code points shows its first kExcerptLength and
// U+2026 inside the quotes.
std::string quoteField(std::string_view field)
{
    bool cut = false;
    {
        std::size_t codePoints = 0;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if ((static_cast<unsigned char>(field[i]) & 0xC0) != 0x80 && codePoints++ == kExcerptLength) {
                field = field.substr(0, i);
                cut = true;
                break;
            }
        }
    }
    const bool hasSingle = field.find('\'') != std::string_view::npos;
    const bool hasDouble = field.find('"') != std::string_view::npos;
    const char quote = hasSingle && !hasDouble ? '"' : '\'';
    std::string out(1, quote);
    const auto* s = reinterpret_cast<const uint8_t*>(field.data());
    const auto n = static_cast<int32_t>(field.size());
    int32_t i = 0;
    while (i < n) {
        const int32_t begin = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        static const char hex[] = "0123456789abcdef";
        auto escape = [&](char kind, int digits) {
            out.push_back('\\');
            out.push_back(kind);
            for (int d = digits - 1; d >= 0; --d)
                out.push_back(hex[(c >> (4 * d)) & 15]);
        };
        if (c == '\\' || c == quote) {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0 || isPrintable(c)) {
            out.append(field.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(i - begin)));
        } else if (c < 0x100) {
            escape('x', 2);
        } else if (c < 0x10000) {
            escape('u', 4);
        } else {
            escape('U', 8);
        }
    }
    if (cut)
        out += "\xE2\x80\xA6"; // U+2026
    out.push_back(quote);
    return out;
}

// The next line of the text from pos, split at every Unicode line boundary
// (CR LF counts as one). Returns false at the end of the text.
constexpr std::array<bool, 256> makeBoundaryStarts()
{
    std::array<bool, 256> t{};
    for (int c : {0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0xC2, 0xE2})
        t[c] = true;
    return t;
}
constexpr std::array<bool, 256> kBoundaryStart = makeBoundaryStarts();

bool nextLine(std::string_view text, std::size_t& pos, std::string_view& line)
{
    const std::size_t n = text.size();
    if (pos >= n)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = pos; i < n; ++i) {
        const unsigned char c = p[i];
        if (!kBoundaryStart[c])
            continue;
        std::size_t endLen = 0;
        if (c == '\n' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E) {
            endLen = 1;
        } else if (c == '\r') {
            endLen = (i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
        } else if (c == 0xC2 && i + 1 < n && p[i + 1] == 0x85) {
            endLen = 2;
        } else if (c == 0xE2 && i + 2 < n && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9)) {
            endLen = 3;
        } else {
            continue;
        }
        line = text.substr(pos, i - pos);
        pos = i + endLen;
        return true;
    }
    line = text.substr(pos);
    pos = n;
    return true;
}

Count countListText(std::string_view text, const std::string& path, TypeCounts& counts)
{
    // The file's rows are summed apart from counts, and exactly: a type's
    // sum, or the total, may leave the 64-bit range part-way through the file
    // and come back; only the file's final figures must lie within it. Sums
    // stay in the file's own 64-bit counts until one would leave the range;
    // from then on all of them are kept in 128 bits.
    TypeCounts file;
    std::vector<WideCount> wide; // empty while every sum fits
    WideCount total = 0;
    // Hands the file's sums on to counts. After a bad row (strict false) the
    // sums so far go on as far as they are in range.
    auto handOn = [&](bool strict) {
        std::uint32_t position = 0;
        for (const WideCount sum : wide) {
            if (fitsCount(sum))
                file.countAt(position) = static_cast<Count>(sum);
            else if (strict)
                throw CountRangeError(CountRangeError(file.typeAt(position)), path);
            ++position;
        }
        if (strict && !fitsCount(total))
            throw tokenTotalRangeError(path);
        if (counts.empty()) {
            counts = std::move(file);
            return;
        }
        try {
            counts.merge(file);
        } catch (const CountRangeError& e) {
            if (strict)
                throw CountRangeError(e, path);
        }
    };
    std::size_t pos = 0;
    std::string_view line;
    std::size_t lineNumber = 0;
    try {
        while (nextLine(text, pos, line)) {
            ++lineNumber;
            while (!line.empty() && line.back() == '\t')
                line.remove_suffix(1);
            if (!line.empty() && line.front() == '#')
                continue;
            const std::size_t tab1 = line.find('\t');
            const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
            if (tab2 == std::string_view::npos)
                throw RunError("Invalid list-format row in " + path + " at line " + std::to_string(lineNumber) + ": " +
                               messageExcerpt(line));
            const Count freq = parseListInt(line.substr(tab1 + 1, tab2 - tab1 - 1));
            total += freq;
            const std::uint32_t position = file.positionOrAdd(line.substr(tab2 + 1));
            if (wide.empty()) {
                Count& count = file.countAt(position);
                Count sum;
                if (!__builtin_add_overflow(count, freq, &sum)) {
                    count = sum;
                    continue;
                }
                wide.assign(file.counts(), file.counts() + file.size());
            }
            if (position == wide.size())
                wide.push_back(0);
            wide[position] += freq;
        }
    } catch (const RunError&) {
        handOn(false);
        throw;
    }
    handOn(true);
    return static_cast<Count>(total);
}

} // namespace

Count parseListInt(std::string_view field)
{
    // The common field: optional sign and ASCII digits only.
    {
        std::size_t k = 0;
        const bool negative = !field.empty() && field[0] == '-';
        if (!field.empty() && (field[0] == '+' || field[0] == '-'))
            k = 1;
        if (k < field.size() && field.size() - k <= 18) {
            Count v = 0;
            std::size_t d = k;
            while (d < field.size() && field[d] >= '0' && field[d] <= '9')
                v = v * 10 + (field[d++] - '0');
            if (d == field.size())
                return negative ? -v : v;
        }
    }

    const auto fail = [&]() -> Count {
        throw RunError("invalid literal for int() with base 10: " + quoteField(field));
    };
    const auto* s = reinterpret_cast<const uint8_t*>(field.data());
    const auto n = static_cast<int32_t>(field.size());
    int32_t i = 0;
    UChar32 c = 0;

    auto peek = [&](int32_t at, int32_t& next) -> UChar32 {
        UChar32 ch;
        next = at;
        U8_NEXT(s, next, n, ch);
        return ch;
    };

    int32_t next = 0;
    while (i < n && isParserSpace(peek(i, next)))
        i = next;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Digits with single underscores between them; accumulate as a negative
    // number so that the most negative 64-bit value is reachable.
    Count value = 0;
    bool sawDigit = false;
    bool overflow = false;
    bool lastUnderscore = false;
    while (i < n) {
        c = peek(i, next);
        if (c == '_') {
            if (!sawDigit || lastUnderscore)
                return fail();
            lastUnderscore = true;
            i = next;
            continue;
        }
        if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER)
            break;
        const int d = u_charDigitValue(c);
        if (__builtin_mul_overflow(value, Count(10), &value) || __builtin_sub_overflow(value, Count(d), &value))
            overflow = true;
        sawDigit = true;
        lastUnderscore = false;
        i = next;
    }
    if (!sawDigit || lastUnderscore)
        return fail();
    while (i < n && isParserSpace(peek(i, next)))
        i = next;
    if (i != n)
        return fail();
    if (!negative && !overflow && value == INT64_MIN)
        overflow = true;
    if (overflow)
        throw RunError("Frequency out of the 64-bit range: " + quoteField(field));
    return negative ? value : -value;
}

Count countText(std::string_view text, bool listFormat, const std::string& path, TypeCounts& counts,
                const Tokenizer& tokenizer)
{
    if (listFormat)
        return countListText(text, path, counts);
    try {
        return tokenizer.countTokens(text, counts);
    } catch (const CountRangeError& e) { // counts already near the limit
        throw CountRangeError(e, path);
    }
}

Count updateTypesDict(const std::string& path, bool listFormat, TypeCounts& counts, const Tokenizer& tokenizer)
{
    const std::string text = readTextFile(path);
    return countText(text, listFormat, path, counts, tokenizer);
}

bool countsApart(bool listFormat, const std::string& text)
{
    return !listFormat && text.size() <= TextTypes::kMaxText / 2; // lower-casing grows text by at most half
}

void collectTextTypes(const std::string& path, bool listFormat, const Tokenizer& tokenizer, FileTypes& out)
{
    if (countsApart(listFormat, out.text)) {
        // The entries are views into the text, and a FileTypes is moved
        // about: a text short enough to sit inside the string object itself
        // would move away from them.
        out.text.reserve(std::max(out.text.size(), sizeof(std::string)));
        out.tokens = tokenizer.collectTokens(out.text, out.entries, true);
        return;
    }
    out.tokens = countText(out.text, listFormat, path, out.counts, tokenizer);
    std::string().swap(out.text);
    out.entries.reserve(out.counts.size());
    const TypeHash hash;
    for (std::size_t i = 0; i < out.counts.size(); ++i) {
        const std::string_view type = out.counts.typeAt(i);
        out.entries.push_back({type, out.counts.countAt(static_cast<std::uint32_t>(i)), hash(type)});
    }
}

void collectTextTypes(const std::string& path, bool listFormat, const Tokenizer& tokenizer,
                      VocabularyPool& vocabularies, FileTypes& out)
{
    if (!countsApart(listFormat, out.text) || out.text.size() > kVocabularyText) {
        collectTextTypes(path, listFormat, tokenizer, out);
        return;
    }
    // The new types are views into the text, as above.
    out.text.reserve(std::max(out.text.size(), sizeof(std::string)));
    out.tokens = tokenizer.collectTokens(out.text, true, vocabularies.forThisThread(), out.numbered);
}

std::size_t readKeywordFile(const std::string& path, TypeCounts& keywordsDict, const Tokenizer& tokenizer)
{
    const std::string text = readTextFile(path);
    tokenizer.countTokens(text, keywordsDict);
    return keywordsDict.size();
}

} // namespace velmora
