/*
 * Turns a ResultSet into JSON text and reads such text back into one. Writing builds the outer
 * object by hand as a string and lets nlohmann/json print each value, so that the big tables stand
 * one row to a line. Reading parses the whole text first, judges the format and its version, and
 * then fetches each member through helpers that throw an ExportError naming the place that is
 * wrong. Names, null values and the "Bytes" members that carry exact paths are agreed between the
 * two halves, so a change to one needs the same change to the other.
 */
#include "export/Export.h"

#include "engine/io/FileIO.h"
#include "engine/text/Decoding.h"
#include "export/ExportText.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

namespace velmora {

namespace {

using nlohmann::ordered_json;

// The reader compares this with the "format" member before it looks at any other, so a different
// text here would make it refuse exports already written.
const char* const kFormat = "velmora-results";
// The reader takes this number and lower ones. With 1 here, a file marked 2 is refused as coming
// from a later version, not as damaged.
constexpr int kFormatVersion = 1;

// The indent of -1 keeps a value on a single line, which the layout of appendArray relies on.
std::string dump(const ordered_json& j)
{
    // Paths from the command line need not be UTF-8: such bytes are replaced
    // rather than failing the whole export.
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Keeps the kind of the value as well as its size: a Count of 12 is written 12 and a double of 12
// is written 12.0, from which anyNumber restores the same alternative.
ordered_json number(const Number& n)
{
    return std::holds_alternative<Count>(n) ? ordered_json(std::get<Count>(n)) : ordered_json(std::get<double>(n));
}

// An empty optional becomes null, not a missing member, because optionalReal refuses a row that
// lacks the member.
ordered_json optionalNumber(const std::optional<double>& x)
{
    return x ? ordered_json(*x) : ordered_json(nullptr);
}

// A name or path that is not UTF-8 goes out with U+FFFD in its place; the
// exact bytes of a path, which finding the file again needs, go beside it
// percent-encoded as "{member}Bytes".
void addText(ordered_json& object, const char* member, const std::string& text)
{
    object[member] = validUtf8(text);
    // The second member is written only when needed, so its mere presence tells exactText to use
    // it instead of the readable text.
    if (!isValidUtf8(text))
        object[std::string(member) + "Bytes"] = percentEncoded(text);
}

// A list of paths likewise: "{member}Bytes" lists the exact bytes of the
// paths that are not UTF-8 and null for the others.
void addTexts(ordered_json& object, const char* member, const std::vector<std::string>& texts)
{
    // Both lists grow together, so index i means the same path in each. Of three paths with only
    // the second not UTF-8, the bytes list reads null, encoded text, null.
    ordered_json values = ordered_json::array(), bytes = ordered_json::array();
    bool exact = true;
    for (const std::string& t : texts) {
        values.push_back(validUtf8(t));
        const bool valid = isValidUtf8(t);
        bytes.push_back(valid ? ordered_json(nullptr) : ordered_json(percentEncoded(t)));
        exact = exact && valid;
    }
    object[member] = std::move(values);
    // When all the texts are UTF-8, or there are none, the bytes list would hold nothing but nulls
    // and is dropped; exactTexts then takes the values as they are.
    if (!exact)
        object[std::string(member) + "Bytes"] = std::move(bytes);
}

// The alternative held by the setting decides the shape of "value". A text or a list may bring a
// "valueBytes" beside it, which is why those two are handled apart; a Count or a bool goes out as
// a plain JSON number or boolean.
ordered_json setting(const Setting& s)
{
    ordered_json out{{"key", s.key}, {"label", s.label}};
    if (const auto* text = std::get_if<std::string>(&s.value))
        addText(out, "value", *text);
    else if (const auto* list = std::get_if<std::vector<std::string>>(&s.value))
        addTexts(out, "value", *list);
    else
        out["value"] = std::visit([](const auto& v) { return ordered_json(v); }, s.value);
    return out;
}

// Starts a row of the tables that are about files. ordered_json keeps the order of insertion, so
// File and Path stand ahead of the figures the caller adds afterwards.
ordered_json fileAndPath(const std::string& baseName, const std::string& path)
{
    ordered_json out{{"File", validUtf8(baseName)}}; // the path finds the file: the name is only shown
    addText(out, "Path", path);
    return out;
}

// A big array: one element per line, so that a reader's diff shows rows.
template <typename Rows, typename Element>
void appendArray(std::string& out, const char* name, const Rows& rows, Element element, bool last = false)
{
    // The name goes in without escaping, so it has to be a plain word with no quotes or
    // backslashes.
    out += "  \"";
    out += name;
    out += "\": [";
    bool first = true;
    for (const auto& row : rows) {
        // The comma is written ahead of every row but the first, so none is left hanging after the
        // final row.
        out += first ? "\n    " : ",\n    ";
        first = false;
        out += dump(element(row));
    }
    // Without any rows the list closes on its own line as [].
    out += first ? "]" : "\n  ]";
    // JSON forbids a comma after the final member of an object, so the caller has to say when
    // nothing follows.
    out += last ? "\n" : ",\n";
}

// ---- reading ----

[[noreturn]] void fail(const std::string& what)
{
    // The full stop is added here, so callers pass a phrase without one. As this never returns,
    // the getters below need no return value after calling it.
    throw ExportError("The file is not a Velmora results export: " + what + ".");
}

// "name" in where, built by appending: gcc 12 warns falsely about "..." + std::string.
std::string namedIn(const char* name, const std::string& where)
{
    std::string out = "\"";
    out += name;
    out += "\" in ";
    out += where;
    return out;
}

// The typed getters go through here, so a missing member is reported before its type is looked at.
// The reference points into the parsed document and holds only as long as that does; `where`
// serves the messages alone.
const ordered_json& member(const ordered_json& object, const char* name, const std::string& where)
{
    if (!object.is_object())
        fail(where + " is not an object");
    const auto it = object.find(name);
    if (it == object.end())
        fail(where + " has no \"" + name + "\"");
    return *it;
}

std::string text(const ordered_json& object, const char* name, const std::string& where)
{
    const ordered_json& v = member(object, name, where);
    if (!v.is_string())
        fail(namedIn(name, where) + " is not a text");
    return v.get<std::string>();
}

// The parser stores a number with a fraction or an exponent as floating point, so 5 is accepted
// and 5.0 is refused.
Count integer(const ordered_json& object, const char* name, const std::string& where)
{
    const ordered_json& v = member(object, name, where);
    if (!v.is_number_integer())
        fail(namedIn(name, where) + " is not a whole number");
    return v.get<Count>();
}

// Integers pass too, so a 3 where the writer would put 3.0 still reads as 3.0.
double real(const ordered_json& object, const char* name, const std::string& where)
{
    const ordered_json& v = member(object, name, where);
    if (!v.is_number())
        fail(namedIn(name, where) + " is not a number");
    return v.get<double>();
}

// The counterpart of number(): the way the value is written picks the alternative, so 7 comes back
// as a Count and 7.0 as a double.
Number anyNumber(const ordered_json& object, const char* name, const std::string& where)
{
    const ordered_json& v = member(object, name, where);
    if (v.is_number_integer())
        return v.get<Count>();
    if (v.is_number_float())
        return v.get<double>();
    fail(namedIn(name, where) + " is not a number");
}

// null means there is no figure, whereas a missing member is an error: "DP": null gives an empty
// optional, but a row without "DP" is refused.
std::optional<double> optionalReal(const ordered_json& object, const char* name, const std::string& where)
{
    const ordered_json& v = member(object, name, where);
    if (v.is_null())
        return std::nullopt;
    return real(object, name, where);
}

// Hands out a reference, not a copy, so large tables are walked where they lie in the document. An
// empty list is accepted.
const ordered_json& array(const ordered_json& object, const char* name, const std::string& where)
{
    const ordered_json& v = member(object, name, where);
    if (!v.is_array())
        fail(namedIn(name, where) + " is not a list");
    return v;
}

std::vector<std::string> texts(const ordered_json& list, const std::string& where)
{
    std::vector<std::string> out;
    for (const ordered_json& v : list) {
        if (!v.is_string())
            fail(where + " holds something other than texts");
        out.push_back(v.get<std::string>());
    }
    return out;
}

// Undoes percentEncoded. A value that is not a text and a text that cannot be decoded get separate
// messages.
std::string decoded(const ordered_json& v, const std::string& where)
{
    if (!v.is_string())
        fail(where + " is not a text");
    std::optional<std::string> bytes = percentDecoded(v.get<std::string>());
    if (!bytes)
        fail(where + " is not percent-encoded");
    return std::move(*bytes);
}

// A text, or the exact bytes "{name}Bytes" gives beside it.
std::string exactText(const ordered_json& object, const char* name, const std::string& where)
{
    // The readable text must be there and be a text even when the bytes beside it are going to
    // replace it.
    std::string value = text(object, name, where);
    const auto bytes = object.find(std::string(name) + "Bytes");
    return bytes == object.end() ? value : decoded(*bytes, namedIn(name, where) + "'s bytes");
}

// A list of texts, each replaced by its entry in "{name}Bytes" where that is not null.
std::vector<std::string> exactTexts(const ordered_json& object, const char* name, const std::string& where)
{
    std::vector<std::string> values = texts(array(object, name, where), namedIn(name, where));
    const auto bytes = object.find(std::string(name) + "Bytes");
    if (bytes == object.end())
        return values;
    const std::string bytesWhere = namedIn(name, where) + "'s bytes";
    // The lists are matched by index, so one of another length would leave it open which path an
    // entry belongs to.
    if (!bytes->is_array() || bytes->size() != values.size())
        fail(bytesWhere + " is not a list as long as the texts");
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!(*bytes)[i].is_null())
            values[i] = decoded((*bytes)[i], bytesWhere);
    return values;
}

// Messages count from 1: index 0 of the ranking is called "ranking row 1".
std::string rowName(const char* table, std::size_t i)
{
    return std::string(table) + " row " + std::to_string(i + 1);
}

// Finds settings by key, so their order in the file is free and unknown keys are passed over, but
// each key asked for below must be present. Labels are not read. On a throw the job stays half
// filled; readResultsJson then drops the record it belongs to.
void readSettings(const ordered_json& settings, AnalysisJob& job)
{
    // Holds pointers into the parsed settings, so that array must not change while the lambdas
    // below are in use.
    std::unordered_map<std::string, const ordered_json*> byKey;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const std::string where = "setting " + std::to_string(i + 1);
        // Called for its check alone: `value` below uses the const operator[], which requires that
        // the member exists.
        member(settings[i], "value", where);
        // If a key occurs twice, the later entry wins.
        byKey[text(settings[i], "key", where)] = &settings[i];
    }
    // Gives the whole entry and not just its value, because the exact bytes of a text or list
    // stand beside the value in the same object.
    auto entry = [&](const char* key) -> const ordered_json& {
        const auto it = byKey.find(key);
        if (it == byKey.end())
            fail(std::string("the setting \"") + key + "\" is missing");
        return *it->second;
    };
    auto value = [&](const char* key) -> const ordered_json& { return entry(key)["value"]; };
    auto asText = [&](const char* key) {
        // exactText would refuse a wrong type as well, but its message would speak of "value" in
        // the setting; this one names the setting itself.
        if (!value(key).is_string())
            fail(std::string("the setting \"") + key + "\" is not a text");
        return exactText(entry(key), "value", std::string("the setting \"") + key + "\"");
    };
    auto asInt = [&](const char* key) {
        if (!value(key).is_number_integer())
            fail(std::string("the setting \"") + key + "\" is not a whole number");
        return value(key).get<int>();
    };
    auto asBool = [&](const char* key) {
        // Numbers do not count as truth values, so 0 and 1 are refused here.
        if (!value(key).is_boolean())
            fail(std::string("the setting \"") + key + "\" is not true or false");
        return value(key).get<bool>();
    };
    auto asList = [&](const char* key) {
        if (!value(key).is_array())
            fail(std::string("the setting \"") + key + "\" is not a list");
        return exactTexts(entry(key), "value", std::string("the setting \"") + key + "\"");
    };
    job.tabIndex = asInt("tabIndex");
    job.tarFilenames = asList("tarFilenames");
    job.refFilenames = asList("refFilenames");
    job.keywordFilenames = asList("keywordFilenames");
    job.keyness_measure = asText("keyness_measure");
    job.threshold = asText("threshold");
    job.effect_measure = asText("effect_measure");
    job.cutoff = asInt("cutoff");
    job.normValue = asInt("normValue");
    job.ignoreCase = asBool("ignoreCase");
    job.tokenDef = asText("tokenDef");
    job.useTarCorpusList = asBool("useTarCorpusList");
    job.useRefCorpusList = asBool("useRefCorpusList");
    job.useTarFilesSep = asBool("useTarFilesSep");
    job.sort_section = asText("sort_section");
    job.reverse_order = asBool("reverse_order");
    job.loggerKeywordsFile = asText("loggerKeywordsFile");
    job.loggerFileKeywordsFile = asText("loggerFileKeywordsFile");
    job.loggerStatsFile = asText("loggerStatsFile");
}

} // namespace

// The record must be set, as it is used at once. Ranking Details and dispersion may be missing,
// and then their members are left out altogether, not written as null.
std::string resultsJson(const ResultSet& results)
{
    const RunRecord& record = *results.record;
    std::string out = "{\n";
    // Ends in a comma each time, so a field can't be the final member of its object. Both the
    // outer object and "rankingDetails" therefore close with a list or a nested object.
    auto field = [&](const char* name, const ordered_json& value) {
        out += "  \"";
        out += name;
        out += "\": ";
        out += dump(value);
        out += ",\n";
    };
    field("format", kFormat);
    field("formatVersion", kFormatVersion);
    field("application", results.application);
    field("version", results.version);
    field("runStarted", record.started);
    field("stopped", record.stopped);
    // null keeps an unknown count apart from a count of 0.
    field("candidates", record.candidates ? ordered_json(*record.candidates) : ordered_json(nullptr));
    appendArray(out, "settings", runSettings(record.job), setting);
    // For a run that was not stopped the reader takes the targets from the settings, so the list
    // is written only here. addTexts needs an object to fill; the scratch one receives the list
    // and perhaps its "Bytes" partner, and the loop moves up whichever members it got.
    if (record.stopped) {
        ordered_json counted;
        addTexts(counted, "countedTargets", record.countedTargets());
        for (const auto& [name, value] : counted.items())
            field(name.c_str(), value);
    }
    // Rows go out in the record's order and without a position number, so that order is all a
    // reader has to go by.
    appendArray(out, "ranking", record.ranking, [](const RankedRow& r) {
        ordered_json row = fileAndPath(r.baseName, r.path);
        row["KeyTypes"] = r.keyTypes;
        row["KeyTokens"] = r.keyTokens;
        row["NormKeyTypes"] = r.normKeyTypes;
        row["NormKeyTokens"] = r.normKeyTokens;
        row["AllTypes"] = r.allTypes;
        row["AllTokens"] = r.allTokens;
        return row;
    });
    // A row of the record holds indexes into fileKeywordWords, each of which must lie within that
    // list. The words themselves are written, so the export doesn't depend on the numbering, and
    // reading builds a new one.
    appendArray(out, "fileKeywords", record.fileKeywords, [&record](const FileKeywordsRow& f) {
        ordered_json words = ordered_json::array();
        for (std::uint32_t k : f.keywords)
            words.push_back(record.fileKeywordWords[k]);
        ordered_json row = fileAndPath(f.baseName, f.path);
        row["Keywords"] = std::move(words);
        return row;
    });
    // "keywords" closes the outer object only when neither optional part comes after it; its comma
    // depends on this.
    const bool more = results.rankingDetails || results.dispersion;
    appendArray(
        out, "keywords", record.keywords,
        [](const KeywordRow& k) {
            // Keyness and Effect go through number() because each may be a Count or a double.
            return ordered_json{
                {"Keyword", k.keyword}, {"Freq", k.freq}, {"Keyness", number(k.keyness)}, {"Effect", number(k.effect)}};
        },
        !more);
    if (results.rankingDetails) {
        const RobustFigures& f = *results.rankingDetails;
        // The two spaces put in front of each part here add to the two that field and appendArray
        // write themselves, which indents the nested members by four.
        out += "  \"rankingDetails\": {\n  ";
        field("sampleSize", f.sampleSize ? ordered_json(*f.sampleSize) : ordered_json(nullptr));
        out += "  ";
        field("rho", ordered_json{{"NormKeyTypes", optionalNumber(f.rhoNormKeyTypes)},
                                  {"NormKeyTokens", optionalNumber(f.rhoNormKeyTokens)},
                                  {"RarefiedKeyTypes", optionalNumber(f.rhoRarefied)}});
        out += "  ";
        appendArray(
            out, "rows", f.rows,
            [](const RobustRow& r) {
                ordered_json row = fileAndPath(r.baseName, r.path);
                row["AllTokens"] = r.allTokens;
                row["KeyTypes"] = r.keyTypes;
                row["KeyTokens"] = r.keyTokens;
                row["NormKeyTypes"] = r.normKeyTypes;
                row["RarefiedKeyTypes"] = optionalNumber(r.rarefied);
                row["NormKeyTokens"] = r.normKeyTokens;
                row["Top3Share"] = optionalNumber(r.top3);
                return row;
            },
            true);
        // The comma after the closing brace belongs to the outer object, so it depends on whether
        // dispersion follows, while "rows" inside is the final member in either case.
        out += results.dispersion ? "  },\n" : "  }\n";
    }
    if (results.dispersion)
        appendArray(
            out, "dispersion", *results.dispersion,
            [](const KeywordDispersionRow& r) {
                const Dispersion& d = r.figures;
                // Freq and Range are plain numbers in every row; the other four figures may be
                // null.
                return ordered_json{{"Keyword", r.keyword},
                                    {"Freq", d.freq},
                                    {"Range", d.range},
                                    {"Range%", optionalNumber(d.rangePercent)},
                                    {"DP", optionalNumber(d.dp)},
                                    {"DPnorm", optionalNumber(d.dpNorm)},
                                    {"D", optionalNumber(d.juillandD)}};
            },
            true);
    out += "}\n";
    return out;
}

// The version is judged before the content, so a later format gets its own message instead of a
// complaint about some member that it lacks or changed. A result is returned only once every part
// has been read; any problem ends in an exception.
ResultSet readResultsJson(std::string_view text_)
{
    ordered_json j;
    try {
        j = ordered_json::parse(text_);
    } catch (const ordered_json::exception&) {
        fail("it is not JSON, or it is cut short");
    }
    // The order of the tests matters: on an object that isn't const, operator[] would add a
    // missing member, so contains is asked first.
    if (!j.is_object() || !j.contains("format") || j["format"] != kFormat)
        fail("it has no \"format\": \"velmora-results\"");
    const Count version = integer(j, "formatVersion", "the file");
    if (version > kFormatVersion)
        throw ExportError("The results were saved by a later version of Velmora (results format " +
                          std::to_string(version) + "; this version reads format " + std::to_string(kFormatVersion) +
                          " and earlier).");

    ResultSet out;
    auto record = std::make_shared<RunRecord>();
    try {
        out.application = text(j, "application", "the file");
        out.version = text(j, "version", "the file");
        record->started = text(j, "runStarted", "the file");
        const ordered_json& stopped = member(j, "stopped", "the file");
        if (!stopped.is_boolean())
            fail("\"stopped\" is not true or false");
        record->stopped = stopped.get<bool>();
        const ordered_json& candidates = member(j, "candidates", "the file");
        // The parser stores 0 and above as unsigned, so such a number passes the first test. -1
        // fails both halves, and 2.5 is no integer; neither is null, so both are refused.
        if (candidates.is_number_unsigned() || (candidates.is_number_integer() && candidates.get<Count>() >= 0))
            record->candidates = candidates.get<std::size_t>();
        else if (!candidates.is_null())
            fail("\"candidates\" is not a whole number");
        // Has to come before the lists of counted files are worked out below, since those are
        // taken from the job.
        readSettings(array(j, "settings", "the file"), record->job);
        AnalysisJob& job = record->job;

        const ordered_json& ranking = array(j, "ranking", "the file");
        for (std::size_t i = 0; i < ranking.size(); ++i) {
            const ordered_json& r = ranking[i];
            const std::string where = rowName("ranking", i);
            // The values are placed by position, so they must stand in the order of RankedRow's
            // members. Two neighbouring counts changed round would still compile. Only Path is
            // restored to its exact bytes.
            record->ranking.push_back({text(r, "File", where), exactText(r, "Path", where),
                                       integer(r, "KeyTypes", where), integer(r, "KeyTokens", where),
                                       real(r, "NormKeyTypes", where), real(r, "NormKeyTokens", where),
                                       integer(r, "AllTypes", where), integer(r, "AllTokens", where)});
        }
        // Rebuilds the shared word list, giving each new word the next index at its first
        // appearance. Rows with a, b and then b, c yield the words a, b, c and the indexes 0, 1
        // and 1, 2.
        std::unordered_map<std::string, std::uint32_t> words;
        const ordered_json& fileKeywords = array(j, "fileKeywords", "the file");
        for (std::size_t i = 0; i < fileKeywords.size(); ++i) {
            const ordered_json& f = fileKeywords[i];
            const std::string where = rowName("file keywords", i);
            FileKeywordsRow row{text(f, "File", where), exactText(f, "Path", where), {}};
            for (std::string& w : texts(array(f, "Keywords", where), where)) {
                // try_emplace copies w as the key, so w can still be moved into the list
                // afterwards. The index offered is the list's size before the word is added, which
                // is where the word will land.
                auto [it, added] = words.try_emplace(w, std::uint32_t(record->fileKeywordWords.size()));
                if (added)
                    record->fileKeywordWords.push_back(std::move(w));
                row.keywords.push_back(it->second);
            }
            record->fileKeywords.push_back(std::move(row));
        }
        const ordered_json& keywords = array(j, "keywords", "the file");
        for (std::size_t i = 0; i < keywords.size(); ++i) {
            const ordered_json& k = keywords[i];
            const std::string where = rowName("keywords", i);
            record->keywords.push_back({text(k, "Keyword", where), integer(k, "Freq", where),
                                        anyNumber(k, "Keyness", where), anyNumber(k, "Effect", where)});
        }

        // What the run counted: a stopped run names its counted targets.
        record->counted = job.keywordListMode() ? job.keywordFilenames : job.refFilenames;
        // The targets follow the keyword or reference files. A stopped run may not have counted
        // all the targets in its settings, so the names in the export decide; a stopped export
        // without that member is treated like a finished run and gets them all.
        if (record->stopped && j.contains("countedTargets")) {
            for (const std::string& p : exactTexts(j, "countedTargets", "the file"))
                record->counted.push_back(p);
        } else {
            record->counted.insert(record->counted.end(), job.tarFilenames.begin(), job.tarFilenames.end());
        }

        // A missing member leaves the optional empty, but one that is present has to be complete.
        if (j.contains("rankingDetails")) {
            const ordered_json& d = j["rankingDetails"];
            RobustFigures f;
            const ordered_json& n = member(d, "sampleSize", "\"rankingDetails\"");
            if (!n.is_null())
                f.sampleSize = integer(d, "sampleSize", "\"rankingDetails\"");
            const ordered_json& rho = member(d, "rho", "\"rankingDetails\"");
            f.rhoNormKeyTypes = optionalReal(rho, "NormKeyTypes", "\"rho\"");
            f.rhoNormKeyTokens = optionalReal(rho, "NormKeyTokens", "\"rho\"");
            f.rhoRarefied = optionalReal(rho, "RarefiedKeyTypes", "\"rho\"");
            const ordered_json& rows = array(d, "rows", "\"rankingDetails\"");
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const ordered_json& r = rows[i];
                const std::string where = rowName("ranking details", i);
                // Again by position. The writer puts RarefiedKeyTypes ahead of NormKeyTokens and
                // here it comes after; that does no harm, as members are found by name.
                f.rows.push_back({text(r, "File", where), exactText(r, "Path", where), integer(r, "AllTokens", where),
                                  integer(r, "KeyTypes", where), integer(r, "KeyTokens", where),
                                  real(r, "NormKeyTypes", where), real(r, "NormKeyTokens", where),
                                  optionalReal(r, "RarefiedKeyTypes", where), optionalReal(r, "Top3Share", where)});
            }
            out.rankingDetails = std::move(f);
        }
        if (j.contains("dispersion")) {
            const ordered_json& rows = array(j, "dispersion", "the file");
            std::vector<KeywordDispersionRow> dispersion;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const ordered_json& r = rows[i];
                const std::string where = rowName("dispersion", i);
                Dispersion d;
                d.freq = integer(r, "Freq", where);
                d.range = integer(r, "Range", where);
                d.rangePercent = optionalReal(r, "Range%", where);
                d.dp = optionalReal(r, "DP", where);
                d.dpNorm = optionalReal(r, "DPnorm", where);
                d.juillandD = optionalReal(r, "D", where);
                dispersion.push_back({text(r, "Keyword", where), d});
            }
            // An empty list still sets the optional, so a dispersion without rows stays distinct
            // from none at all.
            out.dispersion = std::move(dispersion);
        }
    } catch (const ordered_json::exception& e) {
        fail(e.what()); // a value out of range for its kind
    }
    // From here on the record is reachable only as const.
    out.record = std::move(record);
    return out;
}

ResultSet loadResultsJson(const std::string& path)
{
    std::string bytes;
    try {
        bytes = readFileBytes(path);
    } catch (const std::exception&) {
        // Only the reading of the file is inside the try, so what readResultsJson says about the
        // content reaches the caller unchanged.
        throw ExportError("Unable to read the results file: " + path);
    }
    return readResultsJson(bytes);
}

} // namespace velmora
