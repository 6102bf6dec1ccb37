#pragma once

// CSV read back as a spreadsheet reads it (RFC 4180): fields split at commas,
// records at CR LF, a quoted field may hold commas, CR, LF and doubled quotes.
// Without Qt, so that the fuzz harnesses share it.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

struct CsvRecords
{
    std::vector<std::vector<std::string>> records;
    // False when the text ends inside a quoted field or in a record without
    // its CR LF: an export never does.
    bool complete = true;
};

inline CsvRecords readCsv(std::string_view bytes)
{
    CsvRecords out;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            record.push_back(std::move(field));
            field.clear();
            out.records.push_back(std::move(record));
            record.clear();
            ++i;
        } else {
            field += c; // a bare CR or LF outside quotes would be a fault: it shows as a wrong field
        }
    }
    out.complete = !quoted && field.empty() && record.empty();
    return out;
}

} // namespace velmora::test
