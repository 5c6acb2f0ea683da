#pragma once
// Text conversion between the CP932 bytes of every stored file and the UTF-8 of the program's
// source and screens. Records stay CP932 byte strings inside the core; conversion happens at the
// edges (screens, CLI output, comparisons with literals).
#include <string>
#include <string_view>

namespace varnello {

// CP932 -> UTF-8. Bytes that are not valid CP932 become U+FFFD; never throws.
std::string Cp932ToUtf8(std::string_view cp932);

// UTF-8 -> CP932. Characters CP932 cannot hold become "?"; never throws.
std::string Utf8ToCp932(std::string_view utf8);

// Generic iconv conversion; returns false when a byte could not be converted (the output then
// holds a replacement for it). Encodings are iconv names ("CP932", "EUC-JP-MS", "UTF-8").
bool ConvertText(std::string_view in, const char* from, const char* to, std::string& out);

// UTF-16 (host byte order) <-> UTF-8, for the wide texts of the betting library's interface.
// Unpaired surrogates and invalid bytes become U+FFFD; never throws.
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);

// True for a CP932 lead byte of a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsCp932LeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Cuts a CP932 text to at most maxBytes without splitting a double-byte character.
std::string_view Cp932Truncate(std::string_view cp932, size_t maxBytes);

// Pads (with blanks) or cuts a CP932 text to exactly width bytes, never splitting a character.
std::string Cp932Fit(std::string_view cp932, size_t width);

} // namespace varnello
