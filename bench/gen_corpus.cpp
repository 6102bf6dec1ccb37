// Deterministic synthetic corpus for the benchmark: Zipf-distributed words
// from a vocabulary of a few hundred thousand types, some of them non-ASCII,
// written as sentences into many files. Same arguments, same bytes.
//
// gen_corpus OUT_DIR [TARGET_FILES TARGET_MB REFERENCE_FILES REFERENCE_MB VOCABULARY]

#include "BenchCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::Rng;

const char* const kAsciiSyllables[] = {"ka", "ri", "mo", "th", "en", "sa", "lu", "po", "ne", "di", "ar",
                                       "ve", "qu", "ol", "st", "in", "ba", "ce", "fo", "gu", "hi", "jo",
                                       "ly", "mu", "ni", "or", "pe", "ra", "si", "tu", "wa", "ze"};
const char* const kOtherSyllables[] = {"\xc3\xa9",         "\xc3\xb6",         "\xc3\x9f",
                                       "\xc3\xa5",         "\xc3\xb1",         "\xc4\x8d",          // é ö ß å ñ č
                                       "\xce\xbb\xce\xb1", "\xce\xbf\xcf\x82", "\xcf\x84\xce\xb7",  // λα ος τη
                                       "\xd0\xba\xd0\xb8", "\xd0\xbd\xd0\xbe", "\xd0\xb4\xd0\xb0"}; // ки но да

std::string makeWord(Rng& rng, bool nonAscii)
{
    std::string w;
    const std::size_t n = 1 + rng.below(3) + (rng.below(4) == 0 ? 1 : 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (nonAscii && rng.below(3) == 0)
            w += kOtherSyllables[rng.below(std::size(kOtherSyllables))];
        else
            w += kAsciiSyllables[rng.below(std::size(kAsciiSyllables))];
    }
    return w;
}

void capitalise(std::string& w)
{
    if (!w.empty() && w[0] >= 'a' && w[0] <= 'z')
        w[0] = static_cast<char>(w[0] - 'a' + 'A');
}

struct Corpus
{
    std::uint64_t bytes = 0;
    std::uint64_t tokens = 0;
};

// Zipf over ranks 1..V with exponent s; `perm` maps rank to word.
Corpus writeCorpus(const fs::path& dir, int files, double megabytes, const std::vector<std::string>& vocab,
                   const std::vector<std::uint32_t>& perm, double s, std::uint64_t seed, int perFolder)
{
    const std::size_t v = vocab.size();
    std::vector<double> cdf(v);
    double sum = 0;
    for (std::size_t r = 0; r < v; ++r) {
        sum += 1.0 / std::pow(static_cast<double>(r + 1), s);
        cdf[r] = sum;
    }
    for (double& c : cdf)
        c /= sum;

    Rng rng{seed};
    Corpus total;
    const double target = megabytes * 1e6;
    const double mean = target / files;
    std::string text;
    for (int f = 0; f < files; ++f) {
        // File sizes vary from 0.4 to 1.6 times the mean.
        const double size = mean * (0.4 + 1.2 * rng.uniform());
        text.clear();
        bool sentenceStart = true;
        int inSentence = 0;
        while (text.size() < size) {
            const double u = rng.uniform();
            const std::size_t rank =
                static_cast<std::size_t>(std::lower_bound(cdf.begin(), cdf.end(), u) - cdf.begin());
            std::string w = vocab[perm[std::min(rank, v - 1)]];
            if (sentenceStart)
                capitalise(w);
            text += w;
            ++total.tokens;
            sentenceStart = false;
            if (++inSentence > 6 && rng.below(8) == 0) {
                text += rng.below(5) == 0 ? ".\n" : ". ";
                sentenceStart = true;
                inSentence = 0;
            } else {
                text += rng.below(12) == 0 ? ", " : " ";
            }
        }
        text += '\n';
        const fs::path sub = dir / ("part" + std::to_string(f / perFolder));
        fs::create_directories(sub);
        std::ofstream(sub / ("file" + std::to_string(f) + ".txt"), std::ios::binary) << text;
        total.bytes += text.size();
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: gen_corpus OUT_DIR [TARGET_FILES TARGET_MB REFERENCE_FILES REFERENCE_MB VOCABULARY]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const int tarFiles = argc > 2 ? std::atoi(argv[2]) : 1000;
    const double tarMb = argc > 3 ? std::atof(argv[3]) : 210.0;
    const int refFiles = argc > 4 ? std::atoi(argv[4]) : 200;
    const double refMb = argc > 5 ? std::atof(argv[5]) : 60.0;
    const std::size_t vocabSize = argc > 6 ? static_cast<std::size_t>(std::atol(argv[6])) : 250000;

    Rng rng{42};
    std::vector<std::string> vocab;
    vocab.reserve(vocabSize);
    {
        std::vector<std::string> seen;
        // Unique words: a word plus a running suffix of letters where needed.
        std::size_t i = 0;
        while (vocab.size() < vocabSize) {
            std::string w = makeWord(rng, rng.below(10) == 0);
            std::size_t k = i++;
            // Append a base-26 tag so that every entry is distinct.
            std::string tag;
            do {
                tag += static_cast<char>('a' + k % 26);
                k /= 26;
            } while (k);
            if (vocab.size() >= 2000)
                w += tag;
            vocab.push_back(std::move(w));
        }
    }
    // Target and reference rank the vocabulary slightly differently, so some
    // words are markedly more frequent in the target.
    std::vector<std::uint32_t> refPerm(vocabSize), tarPerm(vocabSize);
    for (std::size_t i = 0; i < vocabSize; ++i)
        refPerm[i] = tarPerm[i] = static_cast<std::uint32_t>(i);
    Rng shuffle{7};
    for (std::size_t i = 0; i < vocabSize; ++i) {
        // Local swaps: the head stays similar, ranks move by up to a few hundred.
        const std::size_t j = std::min(vocabSize - 1, i + shuffle.below(std::max<std::size_t>(2, i / 4 + 2)));
        std::swap(tarPerm[i], tarPerm[j]);
    }

    fs::remove_all(out / "target");
    fs::remove_all(out / "reference");
    fs::remove_all(out / "keywords");
    const Corpus tar = writeCorpus(out / "target", tarFiles, tarMb, vocab, tarPerm, 1.0, 1001, 100);
    const Corpus ref = writeCorpus(out / "reference", refFiles, refMb, vocab, refPerm, 1.0, 2002, 100);

    // Keyword lists: five files of words drawn from the upper middle ranks.
    fs::create_directories(out / "keywords");
    Rng kw{3003};
    for (int f = 0; f < 5; ++f) {
        std::ofstream k(out / "keywords" / ("list" + std::to_string(f) + ".txt"), std::ios::binary);
        for (int i = 0; i < 2000; ++i)
            k << vocab[tarPerm[kw.below(20000)]] << (i % 10 == 9 ? "\n" : " ");
    }

    std::ofstream manifest(out / "manifest.json");
    manifest << "{\"target_files\": " << tarFiles << ", \"target_bytes\": " << tar.bytes
             << ", \"target_tokens\": " << tar.tokens << ", \"reference_files\": " << refFiles
             << ", \"reference_bytes\": " << ref.bytes << ", \"reference_tokens\": " << ref.tokens
             << ", \"vocabulary\": " << vocabSize << "}\n";
    std::printf("target: %d files, %.1f MB, %llu tokens; reference: %d files, %.1f MB, %llu tokens\n", tarFiles,
                tar.bytes / 1e6, static_cast<unsigned long long>(tar.tokens), refFiles, ref.bytes / 1e6,
                static_cast<unsigned long long>(ref.tokens));
    return 0;
}
