#pragma once

#include "engine/results/RunRecord.h"
#include "engine/stats/Dispersion.h"

#include <atomic>
#include <string>
#include <vector>

namespace velmora {

struct KeywordDispersionRow
{
    std::string keyword;
    Dispersion figures;
};

// The dispersion of every keyword of a finished or stopped run, in keyword-log
// order, over the target files the run counted as parts (their tokens as the
// run counted them; list-format files with their frequencies). Counts the
// files again; stops once *runFlag is 0 and returns nothing then. A file that
// can no longer be read throws RunError.
std::vector<KeywordDispersionRow> keywordDispersion(const RunRecord& run, const std::atomic<int>* runFlag = nullptr);

// keyword_dispersion.txt: the header and one row per keyword.
std::string keywordDispersionText(const std::vector<KeywordDispersionRow>& rows);

} // namespace velmora
