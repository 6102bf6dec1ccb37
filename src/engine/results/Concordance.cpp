#include "engine/results/Concordance.h"

#include "engine/Cancel.h"
#include "engine/RunError.h"
#include "engine/io/FileIO.h"
#include "engine/io/OrderedPrefetch.h"
#include "engine/text/Decoding.h"
#include "engine/text/Tokenizer.h"
#include "engine/text/Unicode.h"
#include "engine/text/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace velmora {

namespace {

// What a stretch of text tokenised at a time holds when hits are handed on
// in pieces.
constexpr std::size_t kStretchBytes = std::size_t(256) << 10;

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
    // The lower-cased text grew (stretch by stretch) and may have moved.
    void extend(std::string_view lowered)
    {
        m_low = reinterpret_cast<const unsigned char*>(lowered.data());
        m_lowSize = lowered.size();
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
    return k >= 0 && keys[static_cast<std::size_t>(k)] != kNoKey;
}

TextStamp stampOf(const std::string& path, std::string_view text)
{
    TextStamp stamp;
    std::error_code error;
    const std::filesystem::path file(path);
    const auto size = std::filesystem::file_size(file, error);
    if (!error)
        stamp.size = size;
    const auto modified = std::filesystem::last_write_time(file, error);
    if (!error)
        stamp.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
    stamp.text = fingerprintOf(text);
    return stamp;
}

std::uint32_t ConcordanceIndex::keyNumber(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_numbers.find(key);
    if (found != m_numbers.end())
        return found->second;
    const auto number = static_cast<std::uint32_t>(m_keys.size());
    m_numbers.emplace(m_keys.emplace_back(key), number);
    return number;
}

std::vector<std::string_view> ConcordanceIndex::keys() const
{
    std::lock_guard lock(m_mutex);
    return std::vector<std::string_view>(m_keys.begin(), m_keys.end());
}

std::string ConcordanceIndex::key(std::uint32_t number) const
{
    std::lock_guard lock(m_mutex);
    return number < m_keys.size() ? m_keys[number] : std::string();
}

void ConcordanceIndex::setStamp(std::size_t file, const TextStamp& stamp)
{
    std::lock_guard lock(m_mutex);
    m_stamps[file] = stamp;
}

std::optional<TextStamp> ConcordanceIndex::stamp(std::size_t file) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_stamps.find(file);
    if (found == m_stamps.end())
        return std::nullopt;
    return found->second;
}

ConcordanceLine concordanceLine(const ConcordanceHit& hit, std::string_view text)
{
    const auto cut = [&](std::uint64_t at) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(at, text.size()));
    };
    const std::size_t from = cut(hit.from()), start = std::max(from, cut(hit.start()));
    const std::size_t end = std::max(start, cut(hit.end())), to = std::max(end, cut(hit.to()));
    ConcordanceLine line;
    line.left.reserve(start - from);
    appendCollapsed(line.left, text.substr(from, start - from));
    line.hit.assign(text.substr(start, end - start));
    line.right.reserve(to - end);
    appendCollapsed(line.right, text.substr(end, to - end));
    return line;
}

namespace {

std::uint32_t narrow(std::size_t bytes)
{
    return static_cast<std::uint32_t>(std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

std::int64_t hitLength(const ConcordanceHit& hit, std::string_view text)
{
    const auto cut = [&](std::uint64_t at) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(at, text.size()));
    };
    const std::size_t start = cut(hit.start());
    return codePoints(text.substr(start, std::max(start, cut(hit.end())) - start));
}

// Builds the hits of one text from its tokens' places.
class ConcordanceBuilder
{
public:
    ConcordanceBuilder(const ConcordanceQuery& query, const Tokenizer& tokenizer,
                       const std::unordered_map<std::string_view, std::uint32_t>& keywords)
        : m_query(query), m_tokenizer(tokenizer), m_keywords(keywords)
    {
        // A definition of one character class with "+" finds the same tokens
        // in stretches cut at white space outside the class as in the whole
        // text (white space neither cases nor takes part in lower-casing
        // context); a byte is outside the class when alone it is no token.
        if (tokenizer.countsInStretches()) {
            for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) {
                m_cuts[static_cast<unsigned char>(c)] = tokenizer.tokenizeText(std::string(1, c)).empty();
                m_canCut = m_canCut || m_cuts[static_cast<unsigned char>(c)];
            }
        }
        for (const auto& [k, index] : keywords) {
            if (k.size() < m_lengths.size())
                m_lengths[k.size()] = true;
            else
                m_longKeywords = true;
        }
    }

    // Appends the hits of a text to out. With a piece size, out goes to
    // sink whenever it holds that many hits (and is emptied), so that a text
    // of millions of hits is handed on as it is searched.
    void build(std::string_view text, std::uint32_t file, std::vector<ConcordanceHit>& out, ConcordanceIndex& index,
               std::size_t piece = 0, const std::function<void(std::vector<ConcordanceHit>&)>& sink = {}) const
    {
        // A thread's buffers serve file after file: fresh ones cost a page
        // fault per page of every file.
        thread_local std::string lowered;
        thread_local std::vector<TokenSpan> spans;
        thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> found; // token, keyword
        thread_local std::vector<Place> places;                                  // filled window by window
        lowered.clear();
        spans.clear();
        // Handed on in pieces, a text the definition can cut at white space
        // is tokenised a stretch at a time as the hits need it, so that the
        // first hits go out before the whole text is read; the tokens are
        // those of the whole text.
        const bool inStretches = piece > 0 && m_canCut;
        std::size_t tokenised = 0; // bytes of text
        thread_local std::string stretchLowered;
        thread_local std::vector<TokenSpan> stretchSpans;
        std::optional<LowerToOriginal> map;
        auto prepared = [&] { return m_tokenizer.ignoreCase() ? std::string_view(lowered) : text; };
        // False at the text's end, or when the definition or the text is invalid.
        auto tokeniseMore = [&] {
            if (tokenised >= text.size())
                return false;
            std::size_t to = inStretches ? std::min(text.size(), tokenised + kStretchBytes) : text.size();
            while (to < text.size() && !m_cuts[static_cast<unsigned char>(text[to])])
                ++to;
            const std::string_view stretch = text.substr(tokenised, to - tokenised);
            const std::size_t base = m_tokenizer.ignoreCase() ? lowered.size() : tokenised;
            tokenised = to;
            if (!inStretches) {
                if (!m_tokenizer.tokenSpans(stretch, true, lowered, spans)) {
                    spans.clear();
                    tokenised = text.size();
                    return false;
                }
            } else {
                stretchLowered.clear();
                stretchSpans.clear();
                const std::optional<std::string_view> done =
                    m_tokenizer.tokenSpans(stretch, true, stretchLowered, stretchSpans);
                if (!done) {
                    tokenised = text.size();
                    return false;
                }
                if (m_tokenizer.ignoreCase())
                    lowered += *done;
                for (const TokenSpan& sp : stretchSpans)
                    spans.push_back({sp.start + base, sp.length});
            }
            if (m_tokenizer.ignoreCase()) {
                if (!map)
                    map.emplace(text, lowered);
                map->extend(lowered);
            }
            if (places.size() < spans.size())
                places.resize(spans.size());
            return true;
        };
        // Tokens up to `last` (or the text's end) known.
        auto tokensUpTo = [&](std::size_t last) {
            while (spans.size() <= last && tokeniseMore()) {
            }
        };
        const std::size_t context =
            static_cast<std::size_t>(std::clamp(m_query.contextTokens, kMinContextTokens, kMaxContextTokens));
        // Places in the original text, worked out only for the tokens that a
        // hit shows (the hit and its context), in token order, since mapping
        // back from the lower-cased text walks forward only.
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
        // Sort tokens by number: each distinct token of the text is looked up
        // in the shared index once.
        std::unordered_map<std::string, std::uint32_t> numbers; // copies: the lower-cased text grows
        auto keyNumber = [&](std::size_t j) {
            const std::string_view token = prepared().substr(spans[j].start, spans[j].length);
            const auto [it, added] = numbers.try_emplace(std::string(token), 0);
            if (added) // the tokens as counted when the text was lower-cased, else the original's
                it->second = index.keyNumber(m_tokenizer.ignoreCase() ? std::string(token) : fullLowerValid(token));
            return it->second;
        };

        std::size_t counted = 0; // code points counted up to this byte
        std::int64_t offset = 0;
        // The sort tokens reach 3 tokens on, the context `context`.
        const std::size_t ahead = std::max<std::size_t>(context, 3);
        auto tokenAt = [&](std::size_t j) {
            tokensUpTo(j);
            return j < spans.size();
        };
        for (std::size_t next = 0; tokenAt(next);) {
            // The hits of the next stretch of tokens first, so that their
            // vector grows once per stretch.
            found.clear();
            for (; (piece == 0 || found.size() < piece) && tokenAt(next); ++next) {
                if ((next & 65535) == 0)
                    checkCancelled();
                // Most tokens have a length no keyword has: no hashing for them.
                const std::size_t len = spans[next].length;
                if (len < m_lengths.size() ? !m_lengths[len] : !m_longKeywords)
                    continue;
                const auto it = m_keywords.find(prepared().substr(spans[next].start, len));
                if (it != m_keywords.end())
                    found.emplace_back(static_cast<std::uint32_t>(next), it->second);
            }
            out.reserve(out.size() + found.size());
            for (std::size_t h = 0; h < found.size(); ++h) {
                if ((h & 4095) == 0)
                    checkCancelled();
                const std::size_t i = found[h].first;
                tokensUpTo(i + ahead);
                const std::size_t n = spans.size();                  // all, or at least those the hit shows
                placed = std::max(placed, i - std::min(i, context)); // tokens before the window are never shown
                placeUpTo(std::min(n - 1, i + context));
                const Place& at = places[i];
                offset += codePoints(text.substr(counted, at.start - counted));
                counted = at.start;

                ConcordanceHit& hit = out.emplace_back();
                hit.file = file;
                hit.keyword = found[h].second;
                hit.setOffset(offset);
                hit.setStart(at.start);
                const std::size_t from = i >= context ? places[i - context].start : 0;
                const std::size_t to = i + context < n ? places[i + context].end : text.size();
                hit.bytes = narrow(at.end - at.start);
                hit.leftBytes = narrow(at.start - from); // a context of gigabytes shows its last 4 GB
                hit.rightBytes = narrow(to - at.end);
                for (std::size_t k = 0; k < 6; ++k) {
                    const std::size_t d = k % 3 + 1;
                    const bool left = k < 3;
                    if (left ? i >= d : i + d < n)
                        hit.keys[k] = keyNumber(left ? i - d : i + d);
                }
            }
            if (sink && !out.empty())
                sink(out);
        }
        // A very long text's buffers are not kept for the next.
        constexpr std::size_t kKeepBytes = 64u << 20;
        if (lowered.capacity() > kKeepBytes || spans.capacity() * sizeof(TokenSpan) > kKeepBytes ||
            places.capacity() * sizeof(Place) > kKeepBytes) {
            std::string().swap(lowered);
            std::vector<TokenSpan>().swap(spans);
            std::vector<Place>().swap(places);
            std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(found);
        }
    }

private:
    const ConcordanceQuery& m_query;
    const Tokenizer& m_tokenizer;
    const std::unordered_map<std::string_view, std::uint32_t>& m_keywords;
    std::array<bool, 64> m_lengths{}; // a keyword of this many bytes exists
    bool m_longKeywords = false;      // one of 64 bytes or more
    std::array<bool, 256> m_cuts{};   // white space a text may be cut at
    bool m_canCut = false;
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
    bool complete = false;
    try {
        complete = search(
            false,
            [&](std::size_t f, std::vector<ConcordanceHit>&& hits, std::string_view) {
                // A file's hits go on as they are, without moving each one; only
                // small ones are gathered.
                if (!hits.empty()) {
                    if (!pending.empty() && pending.size() + hits.size() > batchSize)
                        flush();
                    if (pending.empty()) {
                        firstPending = Clock::now();
                        pending = std::move(hits);
                    } else {
                        pending.insert(pending.end(), std::make_move_iterator(hits.begin()),
                                       std::make_move_iterator(hits.end()));
                    }
                    if (pending.size() >= batchSize)
                        flush();
                }
                if (!pending.empty() && Clock::now() - firstPending >= kMaxWait)
                    flush();
                if (fileDone)
                    fileDone(f);
            },
            0);
    } catch (const RunError&) {
        flush(); // the hits of the files before the one that failed
        throw;
    }
    if (complete)
        flush();
    return complete;
}

bool ConcordanceSearch::runFiles(const FileFn& each, std::size_t piece)
{
    return search(true, each, std::max<std::size_t>(piece, 1));
}

bool ConcordanceSearch::search(bool keepText, const FileFn& each, std::size_t piece)
{
    struct FileHits
    {
        std::vector<ConcordanceHit> hits;
        std::string text; // only when asked for: its hits are found as they are written
        TextStamp stamp;
    };
    CancelScope scope(m_abandonFrom, 0);
    const ConcordanceBuilder builder(m_query, m_impl->tokenizer, m_impl->keywords);
    // Files are read and searched ahead on the pool, handed on in order. A
    // file in progress on the pool stops on cancel() too.
    OrderedPrefetch<FileHits> ahead(
        m_query.files.size(),
        [&](std::size_t f) {
            CancelScope fileScope(m_abandonFrom, 0);
            FileHits out;
            std::string text = readTextFile(m_query.files[f]);
            out.stamp = stampOf(m_query.files[f], text);
            if (keepText)
                out.text = std::move(text);
            else
                builder.build(text, static_cast<std::uint32_t>(f), out.hits, *m_index);
            return out;
        },
        &m_running);
    try {
        for (std::size_t f = 0; f < m_query.files.size(); ++f) {
            checkCancelled();
            FileHits file = ahead.take(f);
            m_index->setStamp(f, file.stamp);
            if (!keepText) {
                each(f, std::move(file.hits), {});
                continue;
            }
            bool handed = false;
            builder.build(file.text, static_cast<std::uint32_t>(f), file.hits, *m_index, piece,
                          [&](std::vector<ConcordanceHit>& hits) {
                              each(f, std::move(hits), file.text);
                              hits.clear();
                              handed = true;
                          });
            if (!handed)
                each(f, {}, file.text);
        }
    } catch (const Cancelled&) {
        return false;
    }
    return !cancelled();
}

std::vector<ConcordanceHit> ConcordanceSearch::hitsOfText(std::string_view text, std::uint32_t file) const
{
    std::vector<ConcordanceHit> hits;
    ConcordanceBuilder builder(m_query, m_impl->tokenizer, m_impl->keywords);
    builder.build(text, file, hits, *m_index);
    return hits;
}

namespace {

// Loops look at the stop flag this often.
constexpr std::size_t kStopCheck = 1u << 16;

// Ranks of strings in code point order, equal ones one rank, from 1 (0 is
// left for a missing one).
std::vector<std::uint32_t> rankStrings(const std::vector<std::string_view>& strings, std::size_t& ranks)
{
    std::vector<std::uint32_t> order(strings.size());
    for (std::uint32_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // std::string_view compares bytes as unsigned char: UTF-8 byte order is
    // code point order.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return strings[a] < strings[b]; });
    std::vector<std::uint32_t> rank(strings.size(), 0);
    std::uint32_t r = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || strings[order[i]] != strings[order[i - 1]])
            ++r;
        rank[order[i]] = r;
    }
    ranks = static_cast<std::size_t>(r) + 1;
    return rank;
}

} // namespace

ConcordanceRanks::ConcordanceRanks(ConcordanceSort key, const std::vector<std::string>& files,
                                   const ConcordanceIndex& index)
    : m_key(key)
{
    if (key == ConcordanceSort::File) {
        std::vector<std::string> names;
        names.reserve(files.size());
        for (const std::string& f : files)
            names.push_back(fullLower(FileIO::baseName(f)));
        m_rank = rankStrings(std::vector<std::string_view>(names.begin(), names.end()), m_count);
        return;
    }
    // Each distinct token is compared once, among the distinct tokens.
    m_rank = rankStrings(index.keys(), m_count);
}

std::uint32_t ConcordanceRanks::of(const ConcordanceHit& hit) const
{
    if (m_key == ConcordanceSort::File)
        return hit.file < m_rank.size() ? m_rank[hit.file] : 0;
    const std::uint32_t number = hit.keys[static_cast<std::size_t>(keyIndex(m_key))];
    return number < m_rank.size() ? m_rank[number] : 0;
}

bool orderByRank(const std::vector<std::uint32_t>& rank, std::size_t ranks, std::vector<std::uint32_t>& order,
                 const std::atomic<bool>* stop)
{
    std::vector<std::size_t> start(ranks + 1, 0);
    for (const std::uint32_t r : rank)
        ++start[r + 1];
    for (std::size_t r = 1; r <= ranks; ++r)
        start[r] += start[r - 1];
    std::vector<std::uint32_t> placed(rank.size());
    for (std::size_t i = 0; i < rank.size(); ++i) {
        if (stop && (i % kStopCheck) == 0 && stop->load(std::memory_order_relaxed))
            return false;
        placed[start[rank[i]]++] = static_cast<std::uint32_t>(i);
    }
    order = std::move(placed);
    return true;
}

void sortHits(std::vector<ConcordanceHit>& hits, ConcordanceSort key, const std::vector<std::string>& files,
              const ConcordanceIndex& index)
{
    const ConcordanceRanks ranks(key, files, index);
    std::vector<std::uint32_t> rank(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i)
        rank[i] = ranks.of(hits[i]);
    std::vector<std::uint32_t> order;
    orderByRank(rank, ranks.count(), order);
    std::vector<ConcordanceHit> sorted;
    sorted.reserve(hits.size());
    for (const std::uint32_t i : order)
        sorted.push_back(hits[i]);
    hits = std::move(sorted);
}

void sortHitsInTextOrder(std::vector<ConcordanceHit>& hits)
{
    const auto before = [](const ConcordanceHit& x, const ConcordanceHit& y) {
        return x.file != y.file ? x.file < y.file : x.offset() < y.offset();
    };
    // The search hands hits on in text order: often there is nothing to do.
    if (!std::is_sorted(hits.begin(), hits.end(), before))
        std::stable_sort(hits.begin(), hits.end(), before);
}

} // namespace velmora
