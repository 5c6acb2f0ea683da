/*
 * Reads and writes fields of fixed-width byte records by 1-based position, and converts between
 * field text and integers. The number readers are layered: FieldAt cuts the bytes, ParseInt trims
 * and converts, and FieldNumber, FieldInt and ToIntDef add the empty-field and fallback rules.
 */
#include "platform/RecordFields.h"

#include <charconv>

namespace varnello {

std::string_view FieldAt(std::string_view record, size_t pos, size_t len) {
    // Position 0, or any position past the last byte, gives an empty view. substr clamps the
    // length, so FieldAt("ABCDE", 4, 5) gives "DE".
    if (pos == 0 || pos > record.size()) return {};
    return record.substr(pos - 1, len);
}

std::optional<int64_t> ParseInt(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n'))
        --e;
    if (b == e) return std::nullopt;
    std::string_view t = text.substr(b, e - b);
    size_t start = 0;
    // from_chars accepts no '+', so it is skipped here. A lone "+" is refused by the start check,
    // and a value outside int64 by the error code; " 0012" followed by CR LF gives 12.
    if (t[0] == '+') start = 1;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(t.data() + start, t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size() || start == t.size()) return std::nullopt;
    return v;
}

int64_t ToIntDef(std::string_view text, int64_t fallback) {
    return ParseInt(text).value_or(fallback);
}

std::optional<int64_t> FieldNumber(std::string_view record, size_t pos, size_t len) {
    std::string_view f = FieldAt(record, pos, len);
    if (f.empty()) return std::nullopt;
    return ParseInt(f);
}

int64_t FieldInt(std::string_view record, size_t pos, size_t len, int64_t fallback) {
    return FieldNumber(record, pos, len).value_or(fallback);
}

void SetField(std::string& record, size_t pos, size_t len, std::string_view value) {
    if (pos == 0 || len == 0) return;
    // SetField("AB", 4, 3, "XY") grows the record to six bytes and gives "AB XY ".
    if (record.size() < pos - 1 + len) record.resize(pos - 1 + len, ' ');
    for (size_t i = 0; i < len; ++i)
        record[pos - 1 + i] = i < value.size() ? value[i] : ' ';
}

std::string ZeroPad(int64_t value, size_t width) {
    bool neg = value < 0;
    // The magnitude is built as -(value+1)+1 so the most negative int64 does not overflow.
    // ZeroPad(-7, 4) leaves three digits of room and gives "-007"; ZeroPad(12345, 3) gives "345".
    uint64_t mag = neg ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    std::string digits = std::to_string(mag);
    size_t room = neg ? (width > 0 ? width - 1 : 0) : width;
    if (digits.size() > room) digits = digits.substr(digits.size() - room);
    std::string out = neg ? "-" : "";
    out.append(room - digits.size(), '0');
    out += digits;
    return out;
}

bool FieldIsBlank(std::string_view record, size_t pos, size_t len) {
    for (char c : FieldAt(record, pos, len))
        if (c != ' ') return false;
    return true;
}

} // namespace varnello
