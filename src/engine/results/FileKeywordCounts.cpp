/*
 * Recounts the run's keywords in each target file, giving one sparse list of counts per file.
 * Worker calls decode a file, collect its types and look each one up in a shared keyword index,
 * which is only read once the work starts. The calling thread then takes the results in path order
 * until the run flag drops to 0.
 */
#include "engine/results/FileKeywordCounts.h"

#include "engine/count/Corpus.h"
#include "engine/io/OrderedPrefetch.h"
#include "engine/text/Decoding.h"
#include "engine/text/Tokenizer.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace velmora {

std::vector<FileKeywordCounts> countFileKeywords(const AnalysisJob& job, const std::vector<std::string>& paths,
                                                 const std::vector<std::string>& keywords,
                                                 const std::atomic<int>* runFlag)
{
    const Tokenizer tokenizer(job.tokenDef, job.ignoreCase);
    const bool listFormat = job.useTarCorpusList;
    std::unordered_map<std::string_view, std::uint32_t> index;
    index.reserve(keywords.size());
    for (std::size_t k = 0; k < keywords.size(); ++k)
        index.emplace(keywords[k], static_cast<std::uint32_t>(k)); // a repeated keyword keeps its first place

    // Declared after the tokenizer and the index because its function borrows both by reference:
    // locals are destroyed in reverse order, so this goes first.
    OrderedPrefetch<FileKeywordCounts> files(
        paths.size(),
        [&](std::size_t i) {
            FileKeywordCounts out;
            out.path = paths[i];
            FileTypes f;
            f.text = decodeText(readFileBytes(paths[i]), paths[i]);
            try {
                collectTextTypes(paths[i], listFormat, tokenizer, f);
            } catch (const TokenMatchError& e) {
                throw e.forFile(paths[i]);
            }
            out.tokens = f.tokens;
            for (const auto& type : f.entries) {
                const auto it = index.find(type.type);
                if (it != index.end())
                    out.keywords.emplace_back(it->second, type.n);
            }
            std::sort(out.keywords.begin(), out.keywords.end());
            return out;
        },
        runFlag);

    std::vector<FileKeywordCounts> result;
    result.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A stop leaves a prefix, so result[i] still belongs to paths[i], and a size below
        // paths.size() tells the caller that the count is partial.
        if (runFlag && runFlag->load() == 0)
            break;
        result.push_back(files.take(i));
    }
    return result;
}

} // namespace velmora
