/*
 * Counts a corpus into one table of types and writes that table as a tab-separated list under five
 * comment lines; in the other direction, reads such lists back and sums them. On the way out, the
 * table filled by countCorpus gives its totals to listHeaderFor and its row order to listOrder,
 * and FrequencyListWriter puts both into the file: construct, write, then commit only if write
 * returned true. On the way in, mergeLists parses each header, adds the rows to one shared table
 * and checks them against the header. The comment-line prefixes are spelled out in
 * isFrequencyListFile, listHeaderText and parseListHeader, which have to agree.
 */
#include "engine/count/FrequencyList.h"

#include "engine/count/Corpus.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/FileOpen.h"
#include "engine/io/NativePath.h"
#include "engine/io/OrderedPrefetch.h"
#include "engine/text/Decoding.h"
#include "engine/text/Tokenizer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace velmora {

namespace {

void appendCount(std::string& out, Count n)
{
    // A 64-bit count takes at most 20 characters (19 digits and a sign), so to_chars cannot run
    // out of room and its error code needs no check.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, r.ptr);
}

// A type as a message shows it: on one line, not too long.
std::string shownType(std::string_view type)
{
    std::string out = "\"";
    // Escaped before it is shortened, so the excerpt's limit applies to the text that is shown.
    out += messageExcerpt(escapeTokenDef(type));
    out += '"';
    return out;
}

} // namespace

bool isSameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // The error_code overload reports a path that cannot be examined through ec instead of
    // throwing; such a pair counts as different files.
    return fs::equivalent(nativePath(a), nativePath(b), ec) && !ec;
}

std::vector<std::string> takeOutFile(std::vector<std::string>& files, const std::string& out)
{
    std::vector<std::string> taken;
#ifndef _WIN32
    // One stat a file, where fs::equivalent takes two: a corpus of many
    // thousand files comes through here.
    struct stat target;
    // If nothing can be reached at out, no corpus path can be the same file, and the list stays
    // untouched.
    if (::stat(out.c_str(), &target) != 0)
        return taken;
#endif
    // erase_if applies its predicate exactly once to each element, so recording the path inside it
    // adds no path twice for one entry.
    std::erase_if(files, [&](const std::string& f) {
#ifdef _WIN32
        const bool same = isSameFile(f, out);
#else
        struct stat st;
        // An inode number is unique only within one device, hence both are compared. stat follows
        // links, so a symbolic link to the target matches; a path that cannot be examined stays in
        // the corpus.
        const bool same = ::stat(f.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino;
#endif
        if (same)
            taken.push_back(f);
        return same;
    });
    return taken;
}

bool isFrequencyListFile(const std::string& path)
{
    // Stops short of the version, so a list written by any version is recognised.
    constexpr std::string_view first = "# velmora frequency list ";
    std::error_code ec;
    if (!fs::is_regular_file(nativePath(path), ec)) // a FIFO would block the read
        return false;
    std::FILE* f = openFile(path, "rb");
    if (!f)
        return false;
    char head[first.size()];
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // The buffer has no terminator; the view takes just the bytes read, so a file shorter than the
    // prefix compares unequal.
    return std::string_view(head, got) == first;
}

CorpusCount countCorpus(const CorpusCountJob& job, const std::atomic<int>* runFlag,
                        const std::function<void(std::size_t)>& afterEach)
{
    const Tokenizer tokenizer(job.tokenDef, job.ignoreCase);
    const std::vector<std::string>& paths = job.files;
    OrderedPrefetch<FileTypes> files(
        paths.size(),
        [&](std::size_t i) {
            try {
                FileTypes f;
                f.text = decodeText(readFileBytes(paths[i]), paths[i]);
                collectTextTypes(paths[i], job.listFormat, tokenizer, f);
                return f;
            } catch (const TokenMatchError& e) {
                throw e.forFile(paths[i]);
            }
        },
        runFlag);
    CorpusCount out;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (runFlag && runFlag->load() == 0)
            return out;
        // Files may be read out of order, but they are merged by index. The order in which types
        // enter the table, and so the file named for an unlistable type, does not depend on which
        // read ends first.
        const FileTypes f = files.take(i);
        // New types are appended, so the table's old size marks where this file's own begin: with
        // 100 types before and 103 after, positions 100 to 102 are checked below.
        const std::size_t before = out.types.size();
        try {
            out.types.addAll(f.entries.data(), f.entries.size());
        } catch (const CountRangeError& e) {
            throw CountRangeError(e, paths[i]);
        }
        if (__builtin_add_overflow(out.tokens, f.tokens, &out.tokens))
            throw tokenTotalRangeError(paths[i]);
        // Only the file's new types: a list is refused at the first file
        // that brings one it cannot hold.
        for (std::size_t p = before; p < out.types.size(); ++p) {
            const std::string_view type = out.types.typeAt(p);
            if (const char* why = unlistable(type)) {
                const std::string what = type.empty() ? "the empty type" : "the type " + shownType(type);
                throw RunError("Cannot write a frequency list: " + what + " (first in " + paths[i] + ") " + why +
                               ", so it would not read back from the list");
            }
        }
        // Raised only after the file's types and tokens are merged and checked, so a stopped count
        // reports just the files it really holds.
        ++out.files;
        if (afterEach)
            afterEach(out.files);
    }
    out.complete = true;
    return out;
}

ListHeader listHeaderFor(const CorpusCountJob& job, const CorpusCount& count, const std::string& version)
{
    ListHeader h;
    h.version = version;
    h.tokenDef = escapeTokenDef(job.tokenDef);
    // The list format takes precedence: with listFormat and ignoreCase both set, the line says "as
    // listed".
    h.caseMode = job.listFormat ? "as listed" : (job.ignoreCase ? "ignore" : "keep");
    h.files = static_cast<Count>(count.files);
    h.tokens = count.tokens;
    return h;
}

std::string escapeTokenDef(std::string_view tokenDef)
{
    std::string out;
    out.reserve(tokenDef.size());
    for (std::size_t i = 0; i < tokenDef.size(); ++i) {
        const char c = tokenDef[i];
        const std::string_view rest = tokenDef.substr(i);
        switch (c) {
        // Escaping the backslash itself keeps a written backslash followed by t distinct from a
        // real tab. The continue in each case goes on to the next byte of the loop, past the
        // multi-byte tests below.
        case '\\':
            out += "\\\\";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\v':
            out += "\\v";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\x1c':
            out += "\\x1c";
            continue;
        case '\x1d':
            out += "\\x1d";
            continue;
        case '\x1e':
            out += "\\x1e";
            continue;
        default:
            break;
        }
        // These line ends take two or three bytes in UTF-8. The index moves by one less than that,
        // because the loop adds the last step.
        if (rest.substr(0, 2) == "\xC2\x85") {
            out += "\\u0085";
            ++i;
        } else if (rest.substr(0, 3) == "\xE2\x80\xA8" || rest.substr(0, 3) == "\xE2\x80\xA9") {
            out += rest[2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The returned words complete the message in countCorpus. The line ends tested are those
// escapeTokenDef escapes; a tab is refused only at the end of a type, not inside it.
const char* unlistable(std::string_view type)
{
    if (type.empty())
        return "is empty";
    if (type.back() == '\t')
        return "ends in a tab";
    for (std::size_t i = 0; i < type.size(); ++i) {
        // Where plain char is signed, bytes such as 0xC2 are negative and would never equal the
        // constants below.
        const unsigned char c = static_cast<unsigned char>(type[i]);
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f' || (c >= 0x1C && c <= 0x1E))
            return "holds a line break";
        if (c == 0xC2 && type.substr(i, 2) == "\xC2\x85")
            return "holds a line break";
        if (c == 0xE2 && (type.substr(i, 3) == "\xE2\x80\xA8" || type.substr(i, 3) == "\xE2\x80\xA9"))
            return "holds a line break";
    }
    return nullptr;
}

std::string listHeaderText(const ListHeader& header)
{
    std::string out = "# velmora frequency list " + header.version + "\n";
    out += "# token-def: " + header.tokenDef + "\n";
    out += "# case: " + header.caseMode + "\n";
    out += "# files: ";
    appendCount(out, header.files);
    out += "\n# tokens: ";
    appendCount(out, header.tokens);
    out += "\n";
    return out;
}

std::vector<std::uint32_t> listOrder(const TypeCounts& types)
{
    // Positions, not entries: the table hands out its entries as values made
    // on the fly, which do not outlive the loop.
    std::vector<std::uint32_t> rows(types.size());
    for (std::uint32_t p = 0; p < rows.size(); ++p)
        rows[p] = p;
    // string_view compares its bytes as unsigned char: UTF-8 in byte order is
    // in code point order.
    std::sort(rows.begin(), rows.end(), [&types](std::uint32_t a, std::uint32_t b) {
        const Count ca = types.countAt(a), cb = types.countAt(b);
        if (ca != cb)
            return ca > cb;
        return types.typeAt(a) < types.typeAt(b);
    });
    return rows;
}

FrequencyListWriter::FrequencyListWriter(std::string path)
    : m_path(std::move(path)), m_files(std::make_unique<AtomicFiles>())
{
    // The only file added, and so the index 0 that write() passes.
    m_files->add(m_path);
}

// Defined here because the header only declares AtomicFiles, and unique_ptr needs the complete
// type to delete it.
FrequencyListWriter::~FrequencyListWriter() = default;

bool FrequencyListWriter::write(const ListHeader& header, const TypeCounts& types, const std::atomic<int>* runFlag)
{
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    std::string chunk = listHeaderText(header);
    auto flush = [&] {
        m_files->write(0, chunk);
        chunk.clear();
    };
    Count rank = 0;
    for (const std::uint32_t row : listOrder(types)) {
        // Ranks run on through ties: two types with equal frequency in second place get 2 and 3.
        appendCount(chunk, ++rank);
        chunk.push_back('\t');
        appendCount(chunk, types.countAt(row));
        chunk.push_back('\t');
        chunk += types.typeAt(row);
        chunk.push_back('\n');
        // Tested after a whole row, so a chunk never splits one and may run a little past 1 MiB.
        // The stop flag is read only here and at the end, not for every row.
        if (chunk.size() >= kChunk) {
            if (runFlag && runFlag->load() == 0)
                return false;
            flush();
        }
    }
    flush();
    // A stop during the last chunk also returns false, though all rows are written by then; the
    // caller must not commit in that case.
    return !runFlag || runFlag->load() != 0;
}

void FrequencyListWriter::commit()
{
    m_files->commit();
}

ListHeader parseListHeader(std::string_view text, const std::string& path)
{
    static const char* const prefixes[] = {"# velmora frequency list ",
                                           "# token-def: ", "# case: ", "# files: ", "# tokens: "};
    std::string_view values[5];
    std::string_view rest = text;
    for (int line = 0; line < 5; ++line) {
        // Offsets within what is left: a text that ends inside the header
        // leaves nothing for the lines after, never a position past its end.
        const bool present = !rest.empty();
        // Without a line feed, find returns npos and the line is all that is left. For a remaining
        // "abc", end is 3 and the removal below is held to 3, not 4.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view l = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        const std::string_view prefix = prefixes[line];
        if (!present || l.substr(0, prefix.size()) != prefix)
            throw RunError("Not a velmora frequency list: " + path + " (line " + std::to_string(line + 1) +
                           " does not begin with \"" + std::string(prefix) + "\")");
        values[line] = l.substr(prefix.size());
    }
    ListHeader h;
    h.version = values[0];
    // Kept escaped, so mergeLists can write it out again as it is; escaping a second time would
    // double every backslash.
    h.tokenDef = values[1];
    h.caseMode = values[2];
    Count* numbers[] = {&h.files, &h.tokens};
    for (int k = 0; k < 2; ++k) {
        // Digits only: from_chars would take a minus sign, and a count below
        // zero would be summed into the merged list's files and tokens.
        const std::string_view v = values[3 + k];
        const auto r = std::from_chars(v.data(), v.data() + v.size(), *numbers[k]);
        // from_chars stops at the first character that is no digit, so "12x" would pass as 12
        // without the check that it reached the end. A number above the maximum shows in r.ec.
        if (v.empty() || v.front() == '-' || r.ec != std::errc() || r.ptr != v.data() + v.size())
            throw RunError("Not a velmora frequency list: " + path + " (line " + std::to_string(4 + k) +
                           " holds no count from 0 to " + std::to_string(std::numeric_limits<Count>::max()) + ": \"" +
                           messageExcerpt(v) + "\")");
    }
    return h;
}

MergedList mergeLists(const std::vector<std::string>& paths, bool force, const std::string& version)
{
    // With no paths, the result has the version and zero totals, and its token-def and case values
    // are empty.
    MergedList out;
    out.header.version = version;
    const Tokenizer unused(CorpusCountJob().tokenDef, false); // list format reads no token definition
    ListHeader first;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const std::string text = readTextFile(path);
        const ListHeader h = parseListHeader(text, path);
        if (i == 0) {
            first = h;
            out.header.tokenDef = h.tokenDef;
            out.header.caseMode = h.caseMode;
        }
        // Compares with the merged value, which equals the first list's until a forced difference.
        // Forced lists with case ignore, keep, ignore go from "ignore" to "mixed" and stay there,
        // since the third no longer matches "mixed" either.
        auto settle = [&](const char* name, const std::string& firstValue, const std::string& value,
                          std::string& merged) {
            if (value == merged)
                return;
            if (!force)
                throw ListSettingsError("Lists counted with different settings: " + paths[0] + " has " + name + " \"" +
                                        firstValue + "\", " + path + " has \"" + value + "\"");
            merged = kMixed;
        };
        settle("token-def", first.tokenDef, h.tokenDef, out.header.tokenDef);
        settle("case", first.caseMode, h.caseMode, out.header.caseMode);
        // Adds this list's rows to the shared table but returns the sum for this list alone: rows
        // of 5, 3 and 2 need a tokens line of 10. A list cut off after some rows fails here.
        const Count rows = countText(text, true, path, out.types, unused);
        if (rows != h.tokens)
            throw RunError("The rows of " + path + " add up to " + std::to_string(rows) +
                           " tokens, its tokens line says " + std::to_string(h.tokens));
        if (__builtin_add_overflow(out.header.files, h.files, &out.header.files) ||
            __builtin_add_overflow(out.header.tokens, h.tokens, &out.header.tokens))
            throw RunError("The merged files or tokens leave the 64-bit range at " + path);
    }
    return out;
}

} // namespace velmora
