#include "platform/LinkBridgeProtocol.h"

#include <array>
#include <bit>
#include <cstring>

namespace varnello::bridge {

namespace {

struct CallShape {
    std::string_view name;
    int arguments; // fields after the call's name
    int outputs;   // fields after the return code of an OK answer
};

// Every call of the protocol. Outputs in order:
//   OPEN      read count, download count, last file time stamp
//   READ      file name, record (base64; empty unless the return code is above 0)
//   READS     reads ahead: the return code is the number of reads n (at least 1), followed by n
//             times a read's return code, file name, record and the size of the file just
//             finished (after a -1, else 0). The bridge goes on past the end of a file (-1) and
//             stops after any other return code of 0 or less, after the count, or once the
//             records fill kReadAheadBytes.
//   VERSION / SAVEPATH   the text;  TOTALSIZE / FILESIZE   the size in bytes
//   RVOTE     message, three numbers;  RBALANCE   four numbers
//   CLEARCACHE  the save folder (return code 0 cleared, 1 no save folder, 2 not all deleted)
constexpr std::array<CallShape, 24> kBridgeCalls{{
    {"INIT", 1, 0},                                              // sid
    {"OPEN", 3, 3},                                              // data spec, from-time, option
    {"STATUS", 0, 0},   {"CANCEL", 0, 0},      {"READ", 1, 2},   // buffer size
    {"READS", 2, -2},                                            // most reads, buffer size
    {"SKIP", 0, 0},     {"CLOSE", 0, 0},       {"RTOPEN", 2, 0}, // data spec, key
    {"SETTINGS", 0, 0}, {"VERSION", 0, 1},     {"TOTALSIZE", 0, 1},  {"FILESIZE", 0, 1},
    {"SAVEPATH", 0, 1}, {"SETSAVEPATH", 1, 0}, // folder
    {"PARENT", 1, 0},                          // native window handle
    {"RLOGIN", 2, 0},                          // user id, password
    {"RLOGOUT", 0, 0},  {"RVOTE", 3, 4},       // account, bets, flag
    {"RBALANCE", 1, 4},                        // account
    {"RDEPOSIT", 0, 0}, {"RDIALOG", 0, 0},     {"CLEARCACHE", 0, 1}, {"QUIT", 0, 0},
}};

const CallShape* Shape(std::string_view call) {
    for (const CallShape& s : kBridgeCalls)
        if (s.name == call) return &s;
    return nullptr;
}

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string PercentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || c == '%') {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> PercentDecode(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 2 >= field.size()) return std::nullopt;
        const int hi = HexValue(field[i + 1]), lo = HexValue(field[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Base64 goes through tables of whole units: two output characters for every 12 bits when
// encoding, and one 24-bit-aligned value per input character when decoding, with a bit above
// the 24 data bits marking a character outside the alphabet.
namespace {

using Base64Pair = std::array<char, 2>;

const std::array<Base64Pair, 4096>& Base64Pairs() {
    static const auto table = [] {
        std::array<Base64Pair, 4096> t{};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = {kBase64[i >> 6], kBase64[i & 63]};
        return t;
    }();
    return table;
}

// Encodes whole units of six bytes (eight characters) and returns how many bytes it took; it reads
// two bytes past the last unit, so it stops eight bytes before the end. Only where the machine's
// byte order is known and a byte swap is at hand; elsewhere the units of three do all.
size_t Base64AppendSixes(char* o, const unsigned char* b, size_t size) {
#if defined(__GNUC__)
    if constexpr (std::endian::native == std::endian::little) {
        const std::array<Base64Pair, 4096>& pairs = Base64Pairs();
        size_t i = 0;
        for (; i + 8 <= size; i += 6) {
            uint64_t w;
            std::memcpy(&w, b + i, 8);
            w = __builtin_bswap64(w); // the first byte in the top bits
            uint16_t p[4];
            std::memcpy(&p[0], pairs[(w >> 52) & 0xFFF].data(), 2);
            std::memcpy(&p[1], pairs[(w >> 40) & 0xFFF].data(), 2);
            std::memcpy(&p[2], pairs[(w >> 28) & 0xFFF].data(), 2);
            std::memcpy(&p[3], pairs[(w >> 16) & 0xFFF].data(), 2);
            const uint64_t eight = uint64_t{p[0]} | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 32 | uint64_t{p[3]} << 48;
            std::memcpy(o, &eight, 8);
            o += 8;
        }
        return i;
    }
#endif
    (void)o;
    (void)b;
    (void)size;
    return 0;
}

constexpr uint32_t kNotBase64 = 1u << 24;

struct Base64Values {
    std::array<uint32_t, 256> at[4]; // the value of a character in each place of a unit of four
};

const Base64Values& Base64Table() {
    static const auto table = [] {
        Base64Values v;
        for (auto& place : v.at)
            place.fill(kNotBase64);
        for (uint32_t k = 0; k < 64; ++k) {
            const auto c = static_cast<unsigned char>(kBase64[k]);
            v.at[0][c] = k << 18;
            v.at[1][c] = k << 12;
            v.at[2][c] = k << 6;
            v.at[3][c] = k;
        }
        return v;
    }();
    return table;
}

} // namespace

void Base64Append(std::string& out, std::string_view bytes) {
    const size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + start;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::array<Base64Pair, 4096>& pairs = Base64Pairs();
    size_t i = Base64AppendSixes(o, b, bytes.size());
    o += i / 3 * 4;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(b[i]) << 16 | static_cast<uint32_t>(b[i + 1]) << 8 | b[i + 2];
        std::memcpy(o, pairs[v >> 12].data(), 2);
        std::memcpy(o + 2, pairs[v & 0xFFF].data(), 2);
        o += 4;
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned>(b[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned>(b[i + 1]) << 8;
        *o++ = kBase64[v >> 18];
        *o++ = kBase64[(v >> 12) & 63];
        *o++ = rest == 2 ? kBase64[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    Base64Append(out, bytes);
    return out;
}

bool Base64DecodeTo(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    out.resize(text.size() / 4 * 3 - pad);
    char* o = out.data();
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const Base64Values& v = Base64Table();
    const size_t full = pad ? text.size() - 4 : text.size();
    uint32_t bad = 0; // collects the marks of characters outside the alphabet; checked once at the end
    for (size_t i = 0; i < full; i += 4) {
        const uint32_t n = v.at[0][t[i]] | v.at[1][t[i + 1]] | v.at[2][t[i + 2]] | v.at[3][t[i + 3]];
        bad |= n;
        o[0] = static_cast<char>(n >> 16);
        o[1] = static_cast<char>(n >> 8);
        o[2] = static_cast<char>(n);
        o += 3;
    }
    if (pad) {
        const size_t i = full;
        const uint32_t n = v.at[0][t[i]] | v.at[1][t[i + 1]] | (pad == 2 ? 0 : v.at[2][t[i + 2]]);
        bad |= n;
        *o++ = static_cast<char>(n >> 16);
        if (pad == 1) *o++ = static_cast<char>(n >> 8);
    }
    if (bad & kNotBase64) {
        out.clear();
        return false;
    }
    return true;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    std::string out;
    if (!Base64DecodeTo(text, out)) return std::nullopt;
    return out;
}

std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, space - start));
        start = space + 1;
    }
}

std::string JoinFields(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ' ';
        out += fields[i];
    }
    return out;
}

std::optional<int64_t> ParseInteger(std::string_view field) {
    size_t i = 0;
    const bool negative = !field.empty() && field[0] == '-';
    if (negative) i = 1;
    if (i == field.size() || field.size() - i > 18) return std::nullopt;
    int64_t v = 0;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

int RequestArgumentCount(std::string_view call) {
    const CallShape* s = Shape(call);
    return s ? s->arguments : -1;
}

// -2 (READS): four outputs for every read counted by the return code.
int AnswerOutputCount(std::string_view call) {
    const CallShape* s = Shape(call);
    return s ? s->outputs : -1;
}

std::string Greeting(bool nv, std::string_view componentVersion) {
    return std::string(kGreetingWord) + " " + std::to_string(kProtocolVersion) + " " + (nv ? "NV" : "JV") + " " +
           PercentEncode(componentVersion);
}

std::string ErrorLine(int code, std::string_view text) {
    return "ERR " + std::to_string(code) + " " + PercentEncode(text);
}

ParsedGreeting ParseGreeting(std::string_view line) {
    ParsedGreeting g;
    const std::vector<std::string> f = SplitFields(line);
    if (f.size() == 3 && f[0] == "ERR") {
        const auto code = ParseInteger(f[1]);
        const auto text = PercentDecode(f[2]);
        g.errorCode = code ? static_cast<int>(*code) : -401;
        g.message = text ? *text : f[2];
        return g;
    }
    if (f.size() != 4 || f[0] != kGreetingWord) {
        g.message = "no greeting of the link bridge";
        return g;
    }
    const auto protocol = ParseInteger(f[1]);
    const auto version = PercentDecode(f[3]);
    if (!protocol || !version || (f[2] != "JV" && f[2] != "NV")) {
        g.message = "a malformed greeting";
        return g;
    }
    g.protocol = static_cast<int>(*protocol);
    g.component = f[2];
    g.version = *version;
    if (g.protocol != kProtocolVersion) {
        g.message = "the bridge speaks protocol " + std::to_string(g.protocol) + ", this program " +
                    std::to_string(kProtocolVersion);
        return g;
    }
    g.ok = true;
    return g;
}

} // namespace varnello::bridge
