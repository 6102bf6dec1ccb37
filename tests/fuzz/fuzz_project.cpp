// The project reader on any bytes: it either refuses them with a
// ProjectError or gives settings within the window's ranges, and a project it
// accepts is written and read back to the same settings.

#include "FuzzCheck.h"

#include "project/ProjectFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool known(const std::vector<std::string>& labels, const std::string& value)
{
    return std::find(labels.begin(), labels.end(), value) != labels.end();
}

void checkSettings(const velmora::Project& p)
{
    const velmora::AnalysisJob& job = p.job;
    FUZZ_CHECK(job.tabIndex == 0 || job.tabIndex == 1);
    FUZZ_CHECK(known(velmora::keynessLabels, job.keyness_measure));
    FUZZ_CHECK(known(velmora::thresholdLabels, job.threshold));
    FUZZ_CHECK(known(velmora::effectLabels, job.effect_measure));
    FUZZ_CHECK(job.cutoff >= -1 && job.cutoff <= 999999);
    FUZZ_CHECK(job.normValue >= 100 && job.normValue <= 10000000);
    FUZZ_CHECK(p.rarefactionSize >= 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = "/projects/study.velmora";
    velmora::Project p;
    try {
        p = velmora::readProjectText(text, path);
    } catch (const velmora::ProjectError&) {
        return 0; // refused by name; any other exception ends the run
    }
    checkSettings(p);
    const velmora::Project back = velmora::readProjectText(velmora::projectText(p, path), path);
    const velmora::AnalysisJob &a = p.job, &b = back.job;
    // Paths are stored relative to the project where they can be, so only
    // their number is compared (a "" or "x/.." comes back normalised).
    FUZZ_CHECK(a.tabIndex == b.tabIndex && a.tarFilenames.size() == b.tarFilenames.size() &&
               a.refFilenames.size() == b.refFilenames.size() &&
               a.keywordFilenames.size() == b.keywordFilenames.size());
    FUZZ_CHECK(a.useTarCorpusList == b.useTarCorpusList && a.useRefCorpusList == b.useRefCorpusList);
    FUZZ_CHECK(a.keyness_measure == b.keyness_measure && a.threshold == b.threshold &&
               a.effect_measure == b.effect_measure && a.cutoff == b.cutoff && a.normValue == b.normValue);
    FUZZ_CHECK(a.ignoreCase == b.ignoreCase && a.tokenDef == b.tokenDef && a.useTarFilesSep == b.useTarFilesSep &&
               a.sort_section == b.sort_section && a.reverse_order == b.reverse_order);
    FUZZ_CHECK(p.rarefactionSize == back.rarefactionSize);
    return 0;
}
