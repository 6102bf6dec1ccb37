#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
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

// One hit: where it lies and what a sort compares. Its text is built only
// when it is shown (concordanceLine), from its file's decoded text, so that
// a million hits take little memory and the search does not spend its time
// on text nobody looks at.
struct ConcordanceHit
{
    std::uint32_t file = 0;    // index into the query's files
    std::uint32_t keyword = 0; // index into the query's keywords
    std::int64_t offset = 0;   // code points from the start of the decoded text to the hit
    std::int64_t length = 0;   // code points of the hit
    // Bytes of the decoded text: the left context starts at `from`, the hit
    // is [start, end), the right context ends at `to`.
    std::uint64_t from = 0, start = 0, end = 0, to = 0;

    // The lower-cased token that a sort by L1..R3 compares; false when the
    // file has no such token.
    bool hasKey(ConcordanceSort key) const;
    std::string_view key(ConcordanceSort key) const;

private:
    friend class ConcordanceBuilder;
    // The six sort tokens (L1 L2 L3 R1 R2 R3) from m_keyStart in a string
    // shared by the hits of one text: no allocation per hit.
    std::shared_ptr<const std::string> m_keys;
    std::uint64_t m_keyStart = 0;
    std::array<std::uint32_t, 6> m_keyEnd{}; // from m_keyStart
    std::uint8_t m_keyPresent = 0;           // bit k: sort token k exists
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
    // text (for writing every line at once).
    using FileFn = std::function<void(std::size_t file, std::vector<ConcordanceHit>&& hits, std::string_view text)>;
    bool runFiles(const FileFn& each);
    void cancel()
    {
        m_running.store(0);
        m_abandonFrom.store(0);
    }
    bool cancelled() const { return m_abandonFrom.load() == 0; }

    const ConcordanceQuery& query() const { return m_query; }

    // The hits of one decoded text (the query's files are not read). For tests
    // and the file view, which has the text already.
    std::vector<ConcordanceHit> hitsOfText(std::string_view text, std::uint32_t file = 0) const;

private:
    struct Impl;
    bool search(bool keepText, const FileFn& each);
    ConcordanceQuery m_query;
    std::atomic<std::size_t> m_abandonFrom{std::numeric_limits<std::size_t>::max()};
    std::atomic<int> m_running{1};
    std::unique_ptr<Impl> m_impl;
};

// Stable sort of hits by one key, compared lower-cased by code point, a
// missing token first. File compares the files' base names. The overloads on
// pointers sort a view's rows without moving the hits.
void sortHits(std::vector<ConcordanceHit>& hits, ConcordanceSort key, const std::vector<std::string>& files);
void sortHits(std::vector<const ConcordanceHit*>& hits, ConcordanceSort key, const std::vector<std::string>& files);
// The same, given up once stop is set (a view sorts on a worker and drops
// the sort when its query changes): false, and the hits as they were.
bool sortHits(std::vector<const ConcordanceHit*>& hits, ConcordanceSort key, const std::vector<std::string>& files,
              const std::atomic<bool>& stop);

// The run's text order again (file, then offset).
void sortHitsInTextOrder(std::vector<ConcordanceHit>& hits);
void sortHitsInTextOrder(std::vector<const ConcordanceHit*>& hits);

// Every run of White_Space characters as one space.
std::string collapseWhiteSpace(std::string_view text);

} // namespace velmora
