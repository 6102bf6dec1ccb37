#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The whole file as bytes. RunError "Unable to read file: {path}", OS text as cause.
std::string readFileBytes(const std::string& path);

// Four attempts in order: UTF-8 (signature dropped), UTF-16LE, Windows-1252,
// ASCII. Valid UTF-8 out, or RunError ending "Unable to decode file: {path}".
std::string decodeBytes(std::string_view bytes, const std::string& path);

// decodeBytes on bytes the caller gives up (decoded where they stand when
// they are UTF-8).
std::string decodeText(std::string bytes, const std::string& path);

// decodeText on bytes already found to be UTF-8 as its first attempt takes
// it (decodingBranch gave DecodeBranch::Utf8): only the signature goes.
std::string decodeKnownUtf8(std::string bytes);

// readFileBytes then decodeText.
std::string readTextFile(const std::string& path);

// Strict UTF-8 (shortest forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

} // namespace velmora
