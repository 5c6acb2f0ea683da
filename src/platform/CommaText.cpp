/*
 * Converts between a list of strings and one comma-separated line. ToCommaText quotes only the
 * items that need it and doubles quotes inside them; FromCommaText undoes that, splitting on
 * commas and on blanks outside quotes. Neither function keeps state between calls.
 */
#include "platform/CommaText.h"

namespace varnello {

namespace {
// Bytes 1 through 32 are skipped between items; NUL is excluded because the reader treats it as
// the end of the text.
bool IsBlankOrControl(unsigned char c) {
    return c >= 1 && c <= ' ';
}
} // namespace

std::string ToCommaText(const std::vector<std::string>& items) {
    // A lone empty item is written as a pair of quotes, since an empty string reads back as an
    // empty list; an empty item among others is written as nothing, as in {"a",""} -> "a,".
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& s = items[i];
        bool quote = false;
        for (unsigned char c : s) {
            if (c <= ' ' || c == '"' || c == ',') {
                quote = true;
                break;
            }
        }
        if (i > 0) out += ',';
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            out += c;
            if (c == '"') out += '"';
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> FromCommaText(std::string_view text) {
    std::vector<std::string> items;
    size_t p = 0, n = text.size();
    auto at = [&](size_t i) -> unsigned char { return i < n ? static_cast<unsigned char>(text[i]) : 0; };
    while (p < n && IsBlankOrControl(at(p)))
        ++p;
    // Reading stops at a NUL byte even when more text follows.
    while (p < n && at(p) != 0) {
        std::string item;
        // A quoted item runs to its closing quote, with a doubled quote giving one quote; without
        // a closing quote it takes the rest of the text.
        if (at(p) == '"') {
            ++p;
            while (p < n) {
                if (at(p) == '"') {
                    if (at(p + 1) == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            size_t start = p;
            while (p < n && at(p) > ' ' && at(p) != ',')
                ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (p < n && IsBlankOrControl(at(p)))
            ++p;
        if (at(p) == ',') {
            // A comma that is the text's last byte adds an empty item, so "a," reads as {"a",""};
            // a leading comma gives an empty item through the unquoted branch instead, as in ",a"
            // -> {"","a"}.
            if (p + 1 >= n) items.emplace_back();
            do {
                ++p;
            } while (p < n && IsBlankOrControl(at(p)));
        }
    }
    return items;
}

} // namespace varnello
