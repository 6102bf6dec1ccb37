// Deterministic file of random words for the memory benchmark of many
// distinct types: letters a to z drawn uniformly, lengths uniform between two
// bounds, separated by blanks, twelve words to a line. Same arguments, same
// bytes.
//
// gen_words OUT_FILE WORDS MIN_LENGTH MAX_LENGTH [SEED]

#include "BenchCommon.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using bench::Rng;

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: gen_words OUT_FILE WORDS MIN_LENGTH MAX_LENGTH [SEED]\n");
        return 2;
    }
    const unsigned long long words = std::strtoull(argv[2], nullptr, 10);
    const unsigned minLength = static_cast<unsigned>(std::atoi(argv[3]));
    const unsigned maxLength = static_cast<unsigned>(std::atoi(argv[4]));
    if (minLength < 1 || maxLength < minLength) {
        std::fprintf(stderr, "gen_words: need 1 <= MIN_LENGTH <= MAX_LENGTH\n");
        return 2;
    }
    Rng rng{argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1};
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::string line;
    unsigned long long bytes = 0;
    for (unsigned long long i = 0; i < words; ++i) {
        const unsigned length = minLength + static_cast<unsigned>(rng.next() % (maxLength - minLength + 1));
        for (unsigned k = 0; k < length; ++k)
            line += static_cast<char>('a' + rng.next() % 26);
        line += (i % 12 == 11 || i + 1 == words) ? '\n' : ' ';
        if (line.size() >= 1 << 16) {
            std::fwrite(line.data(), 1, line.size(), out);
            bytes += line.size();
            line.clear();
        }
    }
    std::fwrite(line.data(), 1, line.size(), out);
    bytes += line.size();
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%s: %llu words, %llu bytes\n", argv[1], words, bytes);
    return 0;
}
