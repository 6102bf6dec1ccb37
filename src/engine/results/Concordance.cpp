#include "engine/results/Concordance.h"

#include "engine/Cancel.h"
#include "engine/io/FileIO.h"
#include "engine/io/OrderedPrefetch.h"
#include "engine/text/Decoding.h"
#include "engine/text/Tokenizer.h"
#include "engine/text/Unicode.h"
#include "engine/text/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <memory>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace velmora {

namespace {

inline bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::int64_t codePoints(std::string_view text)
{
    std::int64_t n = 0;
    for (const char c : text)
        n += !isContinuation(c);
    return n;
}

// A token's place in the original text: byte offsets [start, end).
struct Place
{
    std::size_t start;
    std::size_t end;
};

// Maps places in the lower-cased text back to the original: a token covers
// the original code points whose lower-case forms it touches. Root-locale
// full lower-casing maps every code point to exactly one, except U+0130,
// which becomes "i" and U+0307; the byte lengths may still differ (U+023A
// has two bytes, its lower case three). Positions must be asked in
// non-decreasing order.
class LowerToOriginal
{
public:
    LowerToOriginal(std::string_view original, std::string_view lowered)
        : m_orig(reinterpret_cast<const unsigned char*>(original.data())),
          m_origSize(original.size()),
          m_low(reinterpret_cast<const unsigned char*>(lowered.data())),
          m_lowSize(lowered.size())
    {}

    // The original code point whose lower-case form holds the byte at pos:
    // its start; the original's end when pos is the lowered text's end.
    std::size_t startOf(std::size_t pos)
    {
        advanceTo(pos);
        return m_o;
    }
    // Its end.
    std::size_t endOf(std::size_t pos)
    {
        advanceTo(pos);
        if (m_o >= m_origSize)
            return m_origSize;
        std::size_t len;
        utf8::decode(m_orig + m_o, len);
        return m_o + len;
    }

private:
    void advanceTo(std::size_t pos)
    {
        while (m_o < m_origSize) {
            // ASCII lower-cases to one ASCII byte: a run of it is crossed at once.
            if (m_orig[m_o] < 0x80) {
                if (m_asciiEnd <= m_o)
                    m_asciiEnd = utf8::skipAscii(m_orig, m_o, m_origSize);
                const std::size_t run = m_asciiEnd - m_o;
                if (m_l + run > pos) {
                    m_o += pos - m_l;
                    m_l = pos;
                    return;
                }
                m_o += run;
                m_l += run;
                continue;
            }
            std::size_t origLen;
            const char32_t cp = utf8::decode(m_orig + m_o, origLen);
            std::size_t lowLen = 0;
            for (int k = cp == 0x0130 ? 2 : 1; k > 0 && m_l + lowLen < m_lowSize; --k) {
                std::size_t len;
                utf8::decode(m_low + m_l + lowLen, len);
                lowLen += len;
            }
            if (m_l + lowLen > pos)
                return;
            m_o += origLen;
            m_l += lowLen;
        }
    }

    const unsigned char* m_orig;
    std::size_t m_origSize;
    const unsigned char* m_low;
    std::size_t m_lowSize;
    std::size_t m_o = 0;        // the current original code point
    std::size_t m_l = 0;        // where its lower-case form begins
    std::size_t m_asciiEnd = 0; // end of the ASCII run last found
};

} // namespace

namespace {

void appendCollapsed(std::string& out, std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    bool inSpace = false;
    for (std::size_t i = 0; i < n;) {
        // Printable ASCII goes over in one piece.
        std::size_t j = i;
        while (j < n && p[j] > 0x20 && p[j] < 0x80)
            ++j;
        if (j > i) {
            out.append(text.data() + i, j - i);
            inSpace = false;
            i = j;
            continue;
        }
        std::size_t len = 1;
        bool space;
        if (p[i] < 0x80) {
            space = p[i] == ' ' || (p[i] >= 0x09 && p[i] <= 0x0D);
        } else {
            const char32_t cp = utf8::decode(p + i, len);
            space = u_isUWhiteSpace(static_cast<UChar32>(cp));
        }
        if (!space)
            out.append(text.data() + i, len);
        else if (!inSpace)
            out.push_back(' ');
        inSpace = space;
        i += len;
    }
}

} // namespace

std::string collapseWhiteSpace(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendCollapsed(out, text);
    return out;
}

namespace {

constexpr int keyIndex(ConcordanceSort key)
{
    return static_cast<int>(key) - static_cast<int>(ConcordanceSort::L1);
}

} // namespace

bool ConcordanceHit::hasKey(ConcordanceSort key) const
{
    const int k = keyIndex(key);
    return k >= 0 && ((m_keyPresent >> k) & 1);
}

std::string_view ConcordanceHit::key(ConcordanceSort key) const
{
    const int k = keyIndex(key);
    if (k < 0)
        return {};
    const std::uint32_t from = k == 0 ? 0 : m_keyEnd[static_cast<std::size_t>(k - 1)];
    return std::string_view(m_keys).substr(from, m_keyEnd[static_cast<std::size_t>(k)] - from);
}

// Builds the hits of one text from its tokens' places.
class ConcordanceBuilder
{
public:
    ConcordanceBuilder(const ConcordanceQuery& query, const Tokenizer& tokenizer,
                       const std::unordered_map<std::string_view, std::uint32_t>& keywords)
        : m_query(query), m_tokenizer(tokenizer), m_keywords(keywords)
    {
        for (const auto& [k, index] : keywords) {
            if (k.size() < m_lengths.size())
                m_lengths[k.size()] = true;
            else
                m_longKeywords = true;
        }
    }

    template <class Emit>
    void build(std::string_view text, std::uint32_t file, Emit&& emit) const
    {
        std::string lowered;
        std::vector<TokenSpan> spans;
        const std::optional<std::string_view> prepared = m_tokenizer.tokenSpans(text, true, lowered, spans);
        if (!prepared)
            return;
        // Places in the original text, worked out only for the tokens that a
        // hit shows (the hit and its context), in token order, since mapping
        // back from the lower-cased text walks forward only.
        const std::size_t n = spans.size();
        const std::size_t context =
            static_cast<std::size_t>(std::clamp(m_query.contextTokens, kMinContextTokens, kMaxContextTokens));
        const std::unique_ptr<Place[]> places(new Place[n]); // filled window by window
        std::optional<LowerToOriginal> map;
        if (m_tokenizer.ignoreCase())
            map.emplace(text, *prepared);
        std::size_t placed = 0; // places known below this token
        auto placeUpTo = [&](std::size_t last) {
            for (std::size_t j = placed; j <= last; ++j) {
                const TokenSpan& sp = spans[j];
                if (!map) {
                    places[j] = {sp.start, sp.start + sp.length};
                    continue;
                }
                places[j].start = map->startOf(sp.start);
                places[j].end = sp.length == 0 ? places[j].start : map->endOf(sp.start + sp.length - 1);
            }
            placed = std::max(placed, last + 1);
        };

        std::size_t counted = 0; // code points counted up to this byte
        std::int64_t offset = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if ((i & 4095) == 0)
                checkCancelled();
            // Most tokens have a length no keyword has: no hashing for them.
            const std::size_t len = spans[i].length;
            if (len < m_lengths.size() ? !m_lengths[len] : !m_longKeywords)
                continue;
            const auto it = m_keywords.find(prepared->substr(spans[i].start, len));
            if (it == m_keywords.end())
                continue;
            placed = std::max(placed, i - std::min(i, context)); // tokens before the window are never shown
            placeUpTo(std::min(n - 1, i + context));
            const Place& at = places[i];
            offset += codePoints(text.substr(counted, at.start - counted));
            counted = at.start;

            ConcordanceHit hit;
            hit.file = file;
            hit.keyword = it->second;
            hit.offset = offset;
            const std::string_view word = text.substr(at.start, at.end - at.start);
            hit.length = codePoints(word);
            const std::size_t leftFrom = i >= context ? places[i - context].start : 0;
            const std::size_t rightTo = i + context < n ? places[i + context].end : text.size();
            hit.m_text.reserve(rightTo - leftFrom);
            appendCollapsed(hit.m_text, text.substr(leftFrom, at.start - leftFrom));
            hit.m_leftEnd = static_cast<std::uint32_t>(hit.m_text.size());
            hit.m_text += word;
            hit.m_hitEnd = static_cast<std::uint32_t>(hit.m_text.size());
            appendCollapsed(hit.m_text, text.substr(at.end, rightTo - at.end));

            // Sort tokens, lower-cased: the tokens as counted when the text
            // was lower-cased, else the original's.
            auto keyText = [&](std::size_t j) -> std::string {
                const std::string_view token = prepared->substr(spans[j].start, spans[j].length);
                return m_tokenizer.ignoreCase() ? std::string(token) : fullLowerValid(token);
            };
            for (std::size_t k = 0; k < 6; ++k) {
                const std::size_t d = k % 3 + 1;
                const bool left = k < 3;
                if (left ? i >= d : i + d < n) {
                    hit.m_keys += keyText(left ? i - d : i + d);
                    hit.m_keyPresent |= static_cast<std::uint8_t>(1u << k);
                }
                hit.m_keyEnd[k] = static_cast<std::uint32_t>(hit.m_keys.size());
            }
            emit(std::move(hit));
        }
    }

private:
    const ConcordanceQuery& m_query;
    const Tokenizer& m_tokenizer;
    const std::unordered_map<std::string_view, std::uint32_t>& m_keywords;
    std::array<bool, 64> m_lengths{}; // a keyword of this many bytes exists
    bool m_longKeywords = false;      // one of 64 bytes or more
};

struct ConcordanceSearch::Impl
{
    Tokenizer tokenizer;
    std::unordered_map<std::string_view, std::uint32_t> keywords;

    explicit Impl(const ConcordanceQuery& q) : tokenizer(q.tokenDef, q.ignoreCase)
    {
        keywords.reserve(q.keywords.size());
        for (std::size_t k = 0; k < q.keywords.size(); ++k)
            keywords.emplace(q.keywords[k], static_cast<std::uint32_t>(k)); // a repeated keyword keeps its first index
    }
};

ConcordanceSearch::ConcordanceSearch(ConcordanceQuery query)
    : m_query(std::move(query)), m_impl(std::make_unique<Impl>(m_query))
{}

ConcordanceSearch::~ConcordanceSearch() = default;

bool ConcordanceSearch::run(const BatchFn& batch, const FileDoneFn& fileDone, std::size_t batchSize)
{
    using Clock = std::chrono::steady_clock;
    // A batch goes out when full, or once the first rows have waited a
    // tenth of a second, so a view fills early even when hits are rare.
    constexpr auto kMaxWait = std::chrono::milliseconds(100);
    std::vector<ConcordanceHit> pending;
    Clock::time_point firstPending{};
    auto flush = [&] {
        if (!pending.empty())
            batch(std::exchange(pending, {}));
    };
    CancelScope scope(m_abandonFrom, 0);
    const ConcordanceBuilder builder(m_query, m_impl->tokenizer, m_impl->keywords);
    // Files are read and searched ahead on the pool, handed on in order. A
    // file in progress on the pool stops on cancel() too.
    OrderedPrefetch<std::vector<ConcordanceHit>> ahead(
        m_query.files.size(),
        [&](std::size_t f) {
            CancelScope fileScope(m_abandonFrom, 0);
            std::vector<ConcordanceHit> hits;
            const std::string text = readTextFile(m_query.files[f]);
            builder.build(text, static_cast<std::uint32_t>(f),
                          [&](ConcordanceHit&& hit) { hits.push_back(std::move(hit)); });
            return hits;
        },
        &m_running);
    try {
        for (std::size_t f = 0; f < m_query.files.size(); ++f) {
            checkCancelled();
            std::vector<ConcordanceHit> hits = ahead.take(f);
            for (ConcordanceHit& hit : hits) {
                if (pending.empty())
                    firstPending = Clock::now();
                pending.push_back(std::move(hit));
                if (pending.size() >= batchSize)
                    flush();
            }
            if (!pending.empty() && Clock::now() - firstPending >= kMaxWait)
                flush();
            if (fileDone)
                fileDone(f);
        }
    } catch (const Cancelled&) {
        return false;
    }
    flush();
    return !cancelled();
}

std::vector<ConcordanceHit> ConcordanceSearch::hitsOfText(std::string_view text, std::uint32_t file) const
{
    std::vector<ConcordanceHit> hits;
    ConcordanceBuilder builder(m_query, m_impl->tokenizer, m_impl->keywords);
    builder.build(text, file, [&](ConcordanceHit&& hit) { hits.push_back(std::move(hit)); });
    return hits;
}

void sortHits(std::vector<ConcordanceHit>& hits, ConcordanceSort key, const std::vector<std::string>& files)
{
    if (key == ConcordanceSort::File) {
        std::vector<std::string> names;
        names.reserve(files.size());
        for (const std::string& f : files)
            names.push_back(fullLower(FileIO::baseName(f)));
        std::stable_sort(hits.begin(), hits.end(), [&](const ConcordanceHit& a, const ConcordanceHit& b) {
            return names[a.file] < names[b.file];
        });
        return;
    }
    // std::string_view compares bytes as unsigned char: UTF-8 byte order is
    // code point order.
    std::stable_sort(hits.begin(), hits.end(), [key](const ConcordanceHit& a, const ConcordanceHit& b) {
        const bool ha = a.hasKey(key), hb = b.hasKey(key);
        if (ha != hb)
            return !ha; // a missing token first
        return ha && a.key(key) < b.key(key);
    });
}

void sortHitsInTextOrder(std::vector<ConcordanceHit>& hits)
{
    std::stable_sort(hits.begin(), hits.end(), [](const ConcordanceHit& a, const ConcordanceHit& b) {
        return a.file != b.file ? a.file < b.file : a.offset < b.offset;
    });
}

} // namespace velmora
