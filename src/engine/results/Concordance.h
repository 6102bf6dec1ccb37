#pragma once

#include "engine/io/Fingerprint.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

class Tokenizer;

// Keywords in context: the tokens of the target files whose type is one of the
// chosen keywords, found exactly as the run counted them (same decoding, token
// definition and case folding), each with the text around it. The window and
// velmora-cli both read it from here.

// Said instead of hits when the target is in list format.
inline constexpr const char* kNoRunningText =
    "The target files are frequency lists: they have no running text to show in context.";

inline constexpr int kMinContextTokens = 1;
inline constexpr int kMaxContextTokens = 50;
inline constexpr int kDefaultContextTokens = 5;

struct ConcordanceQuery
{
    std::vector<std::string> files;    // target files, in run order
    std::vector<std::string> keywords; // types as the run counted them
    std::string tokenDef = "[\\p{L}]+";
    bool ignoreCase = true;
    int contextTokens = kDefaultContextTokens; // kMinContextTokens to kMaxContextTokens
};

// What a hit is sorted by: its file, or the first to third token to its left
// or right.
enum class ConcordanceSort { File, L1, L2, L3, R1, R2, R3 };

// One hit: where it lies and what a sort compares, in 56 bytes, since a view
// holds millions of them. Its text is built only when it is shown
// (concordanceLine), from its file's decoded text read again.
struct ConcordanceHit
{
    static constexpr std::uint32_t kNoKey = std::numeric_limits<std::uint32_t>::max();

    std::uint32_t file = 0;    // index into the query's files
    std::uint32_t keyword = 0; // index into the query's keywords
    // Bytes of the decoded text: the hit, then its context on either side.
    std::uint32_t bytes = 0, leftBytes = 0, rightBytes = 0;
    // The sort tokens L1 L2 L3 R1 R2 R3, lower-cased, as numbers into the
    // search's ConcordanceIndex; kNoKey where the text has no such token.
    std::array<std::uint32_t, 6> keys{kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey};

    // Code points from the start of the decoded text to the hit.
    std::int64_t offset() const { return join(m_offsetLow, m_offsetHigh); }
    // Its first byte in the decoded text.
    std::uint64_t start() const { return static_cast<std::uint64_t>(join(m_startLow, m_startHigh)); }
    std::uint64_t end() const { return start() + bytes; }
    std::uint64_t from() const { return start() - leftBytes; }
    std::uint64_t to() const { return end() + rightBytes; }
    void setOffset(std::int64_t codePoints) { split(codePoints, m_offsetLow, m_offsetHigh); }
    void setStart(std::uint64_t byte) { split(static_cast<std::int64_t>(byte), m_startLow, m_startHigh); }
    bool hasKey(ConcordanceSort key) const;

private:
    // 48 bits each (texts up to 256 TB) in 4-byte pieces, so that a hit
    // packs without padding.
    static std::int64_t join(std::uint32_t low, std::uint16_t high)
    {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
    }
    static void split(std::int64_t v, std::uint32_t& low, std::uint16_t& high)
    {
        low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v));
        high = static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) >> 32);
    }
    std::uint32_t m_offsetLow = 0, m_startLow = 0;
    std::uint16_t m_offsetHigh = 0, m_startHigh = 0;
};

// A file as a search read it: a text read again with another stamp has
// changed, and the places of the hits no longer fit it.
struct TextStamp
{
    std::uint64_t size = 0;    // of the file
    std::int64_t modified = 0; // the file's modification time, in its clock's ticks
    Fingerprint text;          // of the whole decoded text
    bool operator==(const TextStamp&) const = default;
};
TextStamp stampOf(const std::string& path, std::string_view text);

// What a search leaves beside its hits, for whoever holds them: the sort
// tokens the hits name by number, each once, and each file's stamp. Filled
// by the search's threads while the views read it.
class ConcordanceIndex
{
public:
    // The number of a lower-cased token, the same for the same token.
    std::uint32_t keyNumber(std::string_view key);
    // Every token numbered so far, by number.
    std::vector<std::string_view> keys() const;
    std::string key(std::uint32_t number) const;

    void setStamp(std::size_t file, const TextStamp& stamp);
    // None before the search has read the file.
    std::optional<TextStamp> stamp(std::size_t file) const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_keys; // a deque: views into it stay valid
    std::unordered_map<std::string_view, std::uint32_t> m_numbers;
    std::unordered_map<std::size_t, TextStamp> m_stamps;
};

// A hit as shown: contexts with every run of White_Space characters (line
// breaks included) as one space; the hit as it stands.
struct ConcordanceLine
{
    std::string left;
    std::string hit;
    std::string right;
};

// The line of a hit, from the decoded text of its file (places beyond the
// text, as after the file changed, are cut to it).
ConcordanceLine concordanceLine(const ConcordanceHit& hit, std::string_view text);
// The hit's length in code points.
std::int64_t hitLength(const ConcordanceHit& hit, std::string_view text);

// Finds the hits of a query, file by file, handing them on in batches. One
// search per query; cancel() from any thread stops it within a megabyte of
// work, also inside a long file.
class ConcordanceSearch
{
public:
    // hits: a batch, in file then text order. fileDone: after each file with
    // its index, so a view can tell how far the search has come.
    using BatchFn = std::function<void(std::vector<ConcordanceHit>&& hits)>;
    using FileDoneFn = std::function<void(std::size_t file)>;

    explicit ConcordanceSearch(ConcordanceQuery query);
    ~ConcordanceSearch();

    // The whole search; false when it was cancelled. A file that cannot be
    // read or decoded throws RunError, after the batches of the files before.
    bool run(const BatchFn& batch, const FileDoneFn& fileDone = {}, std::size_t batchSize = 4096);
    // The same, file by file in order, each file's hits with its decoded
    // text, in pieces of at most `piece` hits as they are found (for writing
    // lines as they come: what is held does not grow with the hits); a file
    // without hits comes once with none.
    using FileFn = std::function<void(std::size_t file, std::vector<ConcordanceHit>&& hits, std::string_view text)>;
    bool runFiles(const FileFn& each, std::size_t piece = 4096);
    void cancel()
    {
        m_running.store(0);
        m_abandonFrom.store(0);
    }
    bool cancelled() const { return m_abandonFrom.load() == 0; }

    const ConcordanceQuery& query() const { return m_query; }
    // The sort tokens of the hits and the files' stamps; the views keep it
    // as long as they keep hits.
    const std::shared_ptr<ConcordanceIndex>& index() const { return m_index; }

    // The hits of one decoded text (the query's files are not read). For tests
    // and the file view, which has the text already.
    std::vector<ConcordanceHit> hitsOfText(std::string_view text, std::uint32_t file = 0) const;

private:
    struct Impl;
    bool search(bool keepText, const FileFn& each, std::size_t piece);
    ConcordanceQuery m_query;
    std::shared_ptr<ConcordanceIndex> m_index = std::make_shared<ConcordanceIndex>();
    std::atomic<std::size_t> m_abandonFrom{std::numeric_limits<std::size_t>::max()};
    std::atomic<int> m_running{1};
    std::unique_ptr<Impl> m_impl;
};

// Ranks of hits under one sort key: sorting by rank, stably, is sorting by
// the key, compared lower-cased by code point, a missing token first; File
// compares the files' base names. Built once the hits' tokens are numbered.
class ConcordanceRanks
{
public:
    ConcordanceRanks(ConcordanceSort key, const std::vector<std::string>& files, const ConcordanceIndex& index);
    std::uint32_t of(const ConcordanceHit& hit) const;
    std::size_t count() const { return m_count; }

private:
    ConcordanceSort m_key;
    std::vector<std::uint32_t> m_rank; // by file, or by token number
    std::size_t m_count = 0;
};

// Stable order of items by a small integer rank (a counting sort): the
// indexes 0..rank.size()-1, placed by rank. Given up once stop is set
// (checked every 65,536 items): false, order untouched.
bool orderByRank(const std::vector<std::uint32_t>& rank, std::size_t ranks, std::vector<std::uint32_t>& order,
                 const std::atomic<bool>* stop = nullptr);

// Stable sort of hits by one key.
void sortHits(std::vector<ConcordanceHit>& hits, ConcordanceSort key, const std::vector<std::string>& files,
              const ConcordanceIndex& index);

// The run's text order again (file, then offset).
void sortHitsInTextOrder(std::vector<ConcordanceHit>& hits);

// Every run of White_Space characters as one space.
std::string collapseWhiteSpace(std::string_view text);

} // namespace velmora
