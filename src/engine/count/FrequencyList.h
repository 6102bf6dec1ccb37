#pragma once

#include "engine/RunError.h"
#include "engine/Types.h"
#include "engine/count/TypeCounts.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Frequency lists: a corpus counted once and written in the list format that
// a run reads, so that a reference corpus need not be read again for every
// target. Rows "rank<TAB>frequency<TAB>type", frequency descending, ties by
// the type's code points, under five comment lines that say how the list was
// counted. The order depends on the counts alone, so the lists of any split
// of a corpus merge into the bytes of counting it whole.

// Whether the two paths reach one file: by another spelling, through a link
// or a hard link. False when either does not exist.
bool isSameFile(const std::string& a, const std::string& b);

// Takes out of a corpus's files every path that reaches the file at out and
// returns them: a list written into a folder it counts is no text of it.
std::vector<std::string> takeOutFile(std::vector<std::string>& files, const std::string& out);

// Whether the file begins as a frequency list does (its first comment line).
bool isFrequencyListFile(const std::string& path);

// A corpus to count, with the settings of a run that would read it.
struct CorpusCountJob
{
    std::vector<std::string> files; // in list order
    bool listFormat = false;
    bool ignoreCase = true;
    std::string tokenDef = "[\\p{L}]+";
};

struct CorpusCount
{
    TypeCounts types;
    Count tokens = 0;
    std::size_t files = 0; // counted
    bool complete = false; // every file counted (not stopped)
};

// Counts the files as a run counts a corpus: read ahead on the reading pool,
// merged in list order, with the run's failures. Stops before the next file
// once *runFlag is 0 (complete stays false). afterEach(n) runs on the calling
// thread once n files are counted. A type that a list cannot hold fails the
// count with a RunError naming it and the first file it came from.
CorpusCount countCorpus(const CorpusCountJob& job, const std::atomic<int>* runFlag = nullptr,
                        const std::function<void(std::size_t)>& afterEach = {});

// What the comment lines say.
struct ListHeader
{
    std::string version;  // of the program that wrote the list
    std::string tokenDef; // escaped as written (see escapeTokenDef); "mixed" after a forced merge
    std::string caseMode; // "ignore", "keep", "as listed" or "mixed"
    Count files = 0;
    Count tokens = 0;
};

inline constexpr const char* kMixed = "mixed";

// The header of a count with these settings.
ListHeader listHeaderFor(const CorpusCountJob& job, const CorpusCount& count, const std::string& version);

// A token definition on one comment line: backslash, tab, CR and LF as \\,
// \t, \r and \n, and the other characters a list reader ends a line at as
// \v, \f, \x1c to \x1e, \u0085, \u2028 and \u2029.
std::string escapeTokenDef(std::string_view tokenDef);

// Why a type cannot be a row that reads back as itself (empty, holds a line
// boundary, ends in a tab); null when it can.
const char* unlistable(std::string_view type);

// The five comment lines, each ended by LF.
std::string listHeaderText(const ListHeader& header);

// The types' positions in the table, in list order.
std::vector<std::uint32_t> listOrder(const TypeCounts& types);

class AtomicFiles;

// Writes a list to a file beside the target and moves it into place on
// commit(), so that a failed or given-up write never leaves part of a list.
// Opening checks that the folder takes the file before anything is counted,
// and refuses a target that is no regular file (a device, FIFO or folder); a
// link is written through.
class FrequencyListWriter
{
public:
    explicit FrequencyListWriter(std::string path);
    ~FrequencyListWriter(); // removes the unfinished file
    FrequencyListWriter(const FrequencyListWriter&) = delete;
    FrequencyListWriter& operator=(const FrequencyListWriter&) = delete;

    // Writes the whole list; returns false when *runFlag fell to 0 meanwhile
    // (nothing is then committed). Throws RunError.
    bool write(const ListHeader& header, const TypeCounts& types, const std::atomic<int>* runFlag = nullptr);
    void commit();

private:
    std::string m_path;
    std::unique_ptr<AtomicFiles> m_files;
};

// Lists that differ in their token-def or case lines, refused unless forced.
class ListSettingsError : public RunError
{
public:
    using RunError::RunError;
};

// The comment lines of a list file's text; RunError when they are not those
// of a frequency list.
ListHeader parseListHeader(std::string_view text, const std::string& path);

// The sum of list files: read and counted as a run reads list-format files,
// each file's rows checked against its tokens line, every sum checked
// against the 64-bit range. Settings that differ throw ListSettingsError
// unless force, which records "mixed" for them.
struct MergedList
{
    ListHeader header;
    TypeCounts types;
};
MergedList mergeLists(const std::vector<std::string>& paths, bool force, const std::string& version);

} // namespace velmora
