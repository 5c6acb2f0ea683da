#include "platform/Cp932.h"

#include <cerrno>
#include <iconv.h>

namespace varnello {

bool ConvertText(std::string_view in, const char* from, const char* to, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out.assign(in);
        return false;
    }
    bool clean = true;
    out.reserve(in.size() * 2);
    char buf[4096];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    const std::string_view replacement = std::string_view(to).starts_with("UTF-8") ? "\xEF\xBF\xBD" : "?";
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated sequence at the end): replace one byte and go on.
            clean = false;
            out.append(replacement);
            // Skip one whole UTF-8 character when the input is UTF-8, else one byte.
            size_t skip = 1;
            if (std::string_view(from).starts_with("UTF-8")) {
                while (skip < left && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) ++skip;
            }
            src += skip;
            left -= skip;
        }
    }
    char* dst = buf;
    size_t room = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    iconv_close(cd);
    return clean;
}

std::string Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    ConvertText(cp932, "CP932", "UTF-8", out);
    return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
    std::string out;
    ConvertText(utf8, "UTF-8", "CP932", out);
    return out;
}

std::string_view Cp932Truncate(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    size_t i = 0;
    while (i < maxBytes) {
        size_t w = IsCp932LeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
        if (i + w > maxBytes) break;
        i += w;
    }
    return s.substr(0, i);
}

std::string Cp932Fit(std::string_view s, size_t width) {
    std::string out(Cp932Truncate(s, width));
    out.resize(width, ' ');
    return out;
}

} // namespace varnello
