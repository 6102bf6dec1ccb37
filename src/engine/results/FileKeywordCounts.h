#pragma once

#include "engine/AnalysisJob.h"
#include "engine/Types.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// How often one target file holds each keyword: what the ranking's KeyTypes
// and KeyTokens sum up, kept apart for the figures that need the single
// counts (rarefaction, the top-three share, dispersion).
struct FileKeywordCounts
{
    std::string path;
    Count tokens = 0; // the file's token total (list format: the sum of its frequencies)
    // (keyword index, count), index ascending; indexes into the keyword list
    // given to countFileKeywords. Only keywords the file holds.
    std::vector<std::pair<std::uint32_t, Count>> keywords;
};

// Counts the given target files again, as the run read them: the job's token
// definition, case setting and target format (a list-format file gives its
// listed frequencies). Files are read and counted in parallel, handed back in
// order. Stops before the next file once *runFlag is 0 and returns the files
// counted until then. A file that cannot be read or decoded throws RunError
// as the run would.
std::vector<FileKeywordCounts> countFileKeywords(const AnalysisJob& job, const std::vector<std::string>& paths,
                                                 const std::vector<std::string>& keywords,
                                                 const std::atomic<int>* runFlag = nullptr);

} // namespace velmora
