#pragma once
// Text conversions of the library: the service speaks EUC-JP, the host UTF-16, the log files are
// CP932 with CR LF, and everything inside the library is UTF-8.
#include <string>
#include <string_view>

namespace betgate {

// Bytes in EUC-JP (with the Microsoft extensions) to UTF-8; a byte that is not EUC-JP becomes U+FFFD.
std::string EucJpToUtf8(std::string_view bytes);
// UTF-8 to EUC-JP; a character without an EUC-JP form becomes "?".
std::string Utf8ToEucJp(std::string_view text);
// UTF-8 to CP932; a character without a CP932 form becomes "?".
std::string Utf8ToCp932(std::string_view text);

// UTF-16 and UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Length of a NUL-terminated UTF-16 string (0 for null).
size_t Utf16Length(const char16_t* text);

// "1,234,567"
std::string WithThousands(long long value);
// Whole text as a decimal integer (optional sign, digits only); false when it is not one or overflows.
bool ParseInt(std::string_view text, int& value);
// As ParseInt, else fallback.
int ToIntDef(std::string_view text, int fallback);

} // namespace betgate
