/*
 * Converts text between encodings through iconv and cuts CP932 text by bytes. ConvertText does the
 * work; each named converter calls it with fixed encoding names and drops its success flag, so a
 * bad byte only shows as a replacement in the result. The truncating helpers walk characters by
 * their lead byte and never call iconv.
 */
#include "platform/Cp932.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace varnello {

bool ConvertText(std::string_view in, const char* from, const char* to, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    // When iconv does not know the pair of encodings, the input is returned unchanged and the call
    // reports failure.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out.assign(in);
        return false;
    }
    bool clean = true;
    out.reserve(in.size() * 2);
    char buf[4096];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    const std::string_view toName(to), fromName(from);
    // The replacement is written in the target encoding: the UTF-8 bytes of U+FFFD, the same
    // character as two little-endian bytes, or "?" for any other target.
    const std::string_view replacement = toName.starts_with("UTF-8")      ? std::string_view("\xEF\xBF\xBD")
                                         : toName.starts_with("UTF-16LE") ? std::string_view("\xFD\xFF", 2)
                                                                          : std::string_view("?");
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (rc == static_cast<size_t>(-1)) {
            // E2BIG only means the 4096-byte buffer filled; its bytes are already appended, so the
            // loop converts on from where iconv stopped.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated sequence at the end): replace one byte and go on.
            clean = false;
            out.append(replacement);
            // Skip one character: a whole UTF-8 sequence, one UTF-16 unit, else one byte.
            size_t skip = fromName.starts_with("UTF-16") ? std::min<size_t>(2, left) : 1;
            // For UTF-8 input the lead byte and the continuation bytes (10xxxxxx) after it are
            // skipped together, so one bad sequence yields one replacement rather than one per
            // byte.
            if (fromName.starts_with("UTF-8")) {
                while (skip < left && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80)
                    ++skip;
            }
            src += skip;
            left -= skip;
        }
    }
    char* dst = buf;
    size_t room = sizeof buf;
    // Converting with null input writes any pending shift sequence the target encoding needs at
    // the end.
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

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // The char16_t units are handed to iconv as raw bytes labelled little-endian.
    ConvertText(std::string_view(reinterpret_cast<const char*>(utf16.data()), utf16.size() * sizeof(char16_t)),
                "UTF-16LE", "UTF-8", out);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::string bytes;
    ConvertText(utf8, "UTF-8", "UTF-16LE", bytes);
    // Units are rebuilt from little-endian byte pairs; an odd trailing byte would be dropped by
    // the halving.
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string_view Cp932Truncate(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    size_t i = 0;
    // Each step takes a whole character, two bytes after a lead byte: for "aあ" with maxBytes 2 the
    // result is "a", because the double-byte character would end at byte 3.
    while (i < maxBytes) {
        size_t w = IsCp932LeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
        if (i + w > maxBytes) break;
        i += w;
    }
    return s.substr(0, i);
}

std::string Cp932Fit(std::string_view s, size_t width) {
    std::string out(Cp932Truncate(s, width));
    // After cutting, blanks fill up to width, so "aあ" fitted to width 2 gives "a " and a short
    // text is padded.
    out.resize(width, ' ');
    return out;
}

} // namespace varnello
