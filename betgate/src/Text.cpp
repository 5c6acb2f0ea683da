/*
 * Converts text between EUC-JP, CP932, UTF-8 and UTF-16, and formats and parses decimal integers.
 * The three EUC-JP and CP932 functions go through Convert, which runs iconv into a 4096-byte
 * buffer. For each sequence iconv cannot read or write, Convert writes a replacement and carries
 * on rather than failing. The UTF-16 and UTF-8 pair is coded by hand and turns bad input into
 * U+FFFD. Both Convert and Utf8ToUtf16 use Utf8SequenceLength to judge how far one lead byte
 * reaches.
 */
#include "Text.h"

#include <cerrno>
#include <charconv>
#include <iconv.h>
#include <stdexcept>

namespace betgate {
namespace {

// Length of the UTF-8 sequence starting with lead (1 for a byte that starts none).
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    // C2-DF start two-byte sequences. C0, C1, the continuation bytes 80-BF and F5-FF all get 1,
    // since no valid sequence starts with them.
    if (lead >= 0xC2) return 2;
    return 1;
}

// Converts with iconv; an input sequence that cannot be read or written is replaced and skipped.
std::string Convert(std::string_view bytes, const char* from, const char* to, std::string_view replacement,
                    size_t skipOnBadInput) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv cannot convert ") + from);
    std::string out;
    out.reserve(bytes.size() * 3 / 2 + 8);
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        // iconv advances in and o past what it used. The bytes written before any stop are
        // therefore appended on the next line, even when the call fails.
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (r != static_cast<size_t>(-1)) continue;
        // E2BIG only means the buffer filled up. The loop goes round again with an empty buffer
        // and the input where iconv left it.
        if (errno == E2BIG) continue;
        // EILSEQ (a sequence that is not valid or has no form in the target) or EINVAL (a cut
        // sequence at the end): replace it and go on.
        out.append(replacement);
        // From UTF-8 (skipOnBadInput 0) an unmappable character is skipped whole.
        size_t skip = errno == EINVAL  ? inLeft
                      : skipOnBadInput ? skipOnBadInput
                                       : Utf8SequenceLength(static_cast<unsigned char>(*in));
        // The skip is clamped so in never passes the end. E.g. F0 followed by 'A' as the last two
        // bytes has length 4 but only 2 bytes left, so it skips 2. EINVAL consumes the whole cut
        // tail.
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
    }
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    iconv_close(cd);
    return out;
}

} // namespace

std::string EucJpToUtf8(std::string_view bytes) {
    return Convert(bytes, "EUC-JP-MS", "UTF-8", "\xEF\xBF\xBD", 1);
}

std::string Utf8ToEucJp(std::string_view text) {
    // Skip 0 makes Convert skip by UTF-8 sequence length. A four-byte character with no EUC-JP
    // form then costs one "?" rather than four.
    return Convert(text, "UTF-8", "EUC-JP-MS", "?", 0);
}

std::string Utf8ToCp932(std::string_view text) {
    return Convert(text, "UTF-8", "CP932", "?", 0);
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one combines, and both units are consumed. E.g. D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t n = Utf8SequenceLength(lead);
        char32_t c = 0xFFFD;
        bool ok = i + n <= text.size();
        if (ok && n == 1) {
            c = lead < 0x80 ? lead : 0xFFFD;
        } else if (ok) {
            // Keeps only the lead's payload bits: 0x1F for n 2, 0x0F for n 3, 0x07 for n 4.
            c = lead & (0xFF >> (n + 1));
            for (size_t k = 1; k < n; ++k) {
                unsigned char b = static_cast<unsigned char>(text[i + k]);
                // A byte that is not 10xxxxxx ends the attempt. Only the lead is skipped, so that
                // byte is decoded afresh on the next pass.
                if ((b & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                c = (c << 6) | (b & 0x3F);
            }
            if (!ok) {
                c = 0xFFFD;
                n = 1;
            }
        } else {
            n = 1;
        }
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

size_t Utf16Length(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n] != 0)
            ++n;
    return n;
}

std::string WithThousands(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it. E.g.
        // "1234567" (7 digits) gets one before index 1 and one before index 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

bool ParseInt(std::string_view text, int& value) {
    if (text.empty()) return false;
    const char* b = text.data();
    const char* e = b + text.size();
    // from_chars accepts a leading '-' but not '+', so a plus is stepped over here. A lone "+" is
    // then rejected.
    if (*b == '+') ++b;
    if (b == e) return false;
    auto [p, ec] = std::from_chars(b, e, value);
    return ec == std::errc() && p == e;
}

int ToIntDef(std::string_view text, int fallback) {
    int v = 0;
    return ParseInt(text, v) ? v : fallback;
}

} // namespace betgate
