#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

// JSON helpers of the update checker. Manifests keep their member order
// (ordered_json) so that the cache file reproduces them as received.
namespace velmora::json {

using Json = nlohmann::ordered_json;

// Deeper documents are refused rather than risking the stack.
inline constexpr int kMaxDepth = 512;

// Raised for a body that is not valid text in its detected encoding.
class DecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Raised (as a parse error) for a document nested deeper than kMaxDepth.
class DepthError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The body of an HTTP answer as UTF-8: UTF-8 unless a byte-order mark or the
// zero-byte pattern of its first bytes says UTF-16 or UTF-32.
std::string decode_body(const QByteArray& body);

// Parses UTF-8 text; throws nlohmann::json::parse_error (its what() names the
// position of the fault) or DepthError.
Json parse(const std::string& utf8);

// Two-space indented text with every non-ASCII character escaped, reals in
// their shortest round-trip form (1500.0, 1e-05), no final line break.
std::string dump_indented(const Json& value, int indent = 2);

// A real number written the way Python's repr() writes it.
std::string format_real(double value);

// Python's truth value of a JSON value: null, false, zero and empty
// strings, lists and objects are false.
bool truthy(const Json& value);

// Objects become QVariantMap, lists QVariantList, null a null QVariant
// holding std::nullptr_t, integers qint64 (quint64 above its range).
QVariant to_variant(const Json& value);

} // namespace velmora::json
