#pragma once

#include <optional>
#include <string_view>

namespace velmora {

// Use after a raw file is decoded, to warn that its text is probably
// nonsense: several encodings pass the decoding chain without error but
// wrongly (UTF-16BE, Cyrillic code pages, Windows-1252 read as UTF-16LE,
// UTF-16LE without signature read as UTF-8). The decoding itself stays as it is.

// The attempt of the decoding chain that took a file, in decodeText's order.
// ASCII never takes one: its bytes are UTF-8, and the bytes that fail
// Windows-1252 fail ASCII too.
enum class DecodeBranch { Utf8, Utf16le, Windows1252, Ascii };

// The attempt that decodeText takes for these bytes, found without decoding
// them (the whole input is scanned); none when every attempt fails. Never
// Ascii.
std::optional<DecodeBranch> decodingBranch(std::string_view bytes);

// What a wrongly decoded file probably is.
enum class LikelyEncoding {
    Utf16be,            // "UTF-16BE": signature FE FF
    Utf16le,            // "UTF-16LE": signature FF FE, read by another attempt
    Utf16beNoSignature, // "UTF-16BE without signature"
    Utf16leNoSignature, // "UTF-16LE without signature"
    Windows1252,        // "Windows-1252"
    Windows1251,        // "Windows-1251"
    Koi8r,              // "KOI8-R"
    OtherSingleByte,    // "a single-byte code page other than Windows-1252"
};

// The name the run summary shows, as in the comments above.
std::string_view likelyEncodingName(LikelyEncoding encoding);

// None when the decoding looks right, else the likely encoding. bytes are the
// file's raw bytes, `branch` the attempt that decoded them; the decoded text
// adds no evidence the bytes lack. Only the first 64 KiB are looked at:
// plenty of evidence, and the check costs little beside the decoding.
//
// - Byte pairs whose one byte is nearly always below 0x20 are UTF-16 without
//   signature (ASCII text gives NULs, Cyrillic 0x04), wrong unless read as
//   UTF-16LE with the small bytes odd.
// - Read as UTF-16LE: a signature FE FF (the text starts with U+FFFE) is
//   UTF-16BE; pairs that are not UTF-16 of text below U+2000 and whose bytes
//   read as single-byte text (no control bytes, few in 0x80 to 0xBF; UTF-16
//   of the scripts from U+2000 up has both in plenty) are a single-byte code
//   page, Windows-1252 unless letters from 0xC0 up dominate.
// - Read as Windows-1252: letters mostly in U+00C0 to U+00FF are another
//   code page; Russian letter frequencies tell Windows-1251 (lower case in
//   0xE0 to 0xFF) from KOI8-R (lower case in 0xC0 to 0xDF).
std::optional<LikelyEncoding> checkEncoding(std::string_view bytes, DecodeBranch branch);

} // namespace velmora
