#pragma once
// Field access for fixed-width records held as CP932 byte strings. Positions are 1-based byte
// positions, as the record layouts give them. Reads past the end of a short record yield the part
// that exists (possibly empty); they never throw.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnello {

// The bytes at 1-based position pos, length len (shorter when the record ends first).
std::string_view FieldAt(std::string_view record, size_t pos, size_t len);

// The field as a decimal number; blanks around it are ignored. nullopt when the field is missing,
// empty or not a plain (optionally signed) decimal number.
std::optional<int64_t> FieldNumber(std::string_view record, size_t pos, size_t len);

// FieldNumber with a fallback value.
int64_t FieldInt(std::string_view record, size_t pos, size_t len, int64_t fallback = 0);

// Writes value into the field at 1-based pos (len bytes): cut or blank-padded to len.
// The record grows with blanks when it is shorter than pos + len - 1.
void SetField(std::string& record, size_t pos, size_t len, std::string_view value);

// Right-aligned, "0"-padded decimal text of width bytes ("0007"). A value that does not fit
// keeps its lowest digits; negative values get a leading "-" inside the width.
std::string ZeroPad(int64_t value, size_t width);

// Plain decimal conversion of a whole text (blanks around it allowed); nullopt when not a number.
std::optional<int64_t> ParseInt(std::string_view text);

// ParseInt with a fallback value (the "non-numbers read as 0" rule when fallback is 0).
int64_t ToIntDef(std::string_view text, int64_t fallback);

// True when the field consists only of blanks (or is missing).
bool FieldIsBlank(std::string_view record, size_t pos, size_t len);

} // namespace varnello
