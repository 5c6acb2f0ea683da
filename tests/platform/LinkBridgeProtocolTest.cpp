// The link bridge's line protocol: texts and records cross intact, malformed fields are refused,
// greetings are told apart; and the bridge command line is split into words without a shell.
#include "platform/LinkBridgeProtocol.h"
#include "platform/BridgeLink.h"

#include <gtest/gtest.h>

namespace varnello::bridge {
namespace {

TEST(LinkBridgeProtocol, TextsAndRecordsCrossIntact) {
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    // CP932 record bytes above 0x80, a UTF-8 path with a space, line ends, '%', empty.
    const std::string samples[] = {
        every, "O1\x82\xa0\x83\x41\x93\xfa\r\n", "C:\\Users\\山田 太郎\\JV Data", "a%20b", "\r\n", "", "x", "xy",
        "xyz"};
    for (const std::string& s : samples) {
        const std::string text = PercentEncode(s);
        EXPECT_EQ(text.find_first_of(" \r\n"), std::string::npos);
        EXPECT_EQ(PercentDecode(text), s);
        const std::string b64 = Base64Encode(s);
        EXPECT_EQ(b64.size() % 4, 0u);
        EXPECT_EQ(Base64Decode(b64), s);
    }
    EXPECT_EQ(Base64Encode("O1ab"), "TzFhYg==");
    // A line keeps empty fields.
    EXPECT_EQ(SplitFields("OK 0  x"), (std::vector<std::string>{"OK", "0", "", "x"}));
    EXPECT_EQ(JoinFields(SplitFields("OK 0  x")), "OK 0  x");
}

TEST(LinkBridgeProtocol, MalformedFieldsAreRefused) {
    for (const char* bad : {"%", "%4", "%G0", "a%zz"})
        EXPECT_FALSE(PercentDecode(bad)) << bad;
    for (const char* bad : {"T", "TzF", "TzFh*g==", "T===", "Tz=h", "TzFhYg==TzFh"})
        EXPECT_FALSE(Base64Decode(bad)) << bad;
    for (const char* bad : {"", "-", "1a", "12 ", "0x10", "9999999999999999999"})
        EXPECT_FALSE(ParseInteger(bad)) << bad;
    EXPECT_EQ(ParseInteger("-503"), -503);
    EXPECT_EQ(RequestArgumentCount("FORMAT"), -1);
    EXPECT_EQ(RequestArgumentCount("OPEN"), 3);
    EXPECT_EQ(AnswerOutputCount("READ"), 2);
}

// Records of every length up to a few units past a whole block, and a character outside the
// alphabet (or a misplaced '=') at every place of a long text, which must be refused wherever it is.
TEST(LinkBridgeProtocol, LongRecordsCrossIntactAndABadCharacterAnywhereIsRefused) {
    std::string bytes;
    uint32_t x = 12345;
    for (int i = 0; i < 4000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 24);
    }
    for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{95}, size_t{96},
                     size_t{97}, size_t{3999}, size_t{4000}}) {
        const std::string_view record(bytes.data(), n);
        std::string text = "OK";
        Base64Append(text, record);
        EXPECT_EQ(text.substr(2), Base64Encode(record));
        std::string back = "left over";
        EXPECT_TRUE(Base64DecodeTo(text.substr(2), back)) << n;
        EXPECT_EQ(back, record) << n;
    }
    const std::string text = Base64Encode(std::string_view(bytes.data(), 3998)); // ends in one '='
    for (size_t at = 0; at < text.size(); ++at) {
        for (const char bad : {'*', '=', '\0', '\x80', ' '}) {
            if (bad == '=' && at >= text.size() - 2) continue; // padding there is base64 of one byte less
            std::string broken = text;
            broken[at] = bad;
            std::string out = "x";
            ASSERT_FALSE(Base64DecodeTo(broken, out)) << at << " " << int(bad);
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(LinkBridgeProtocol, GreetingsAreToldApart) {
    const ParsedGreeting ok = ParseGreeting(Greeting(true, "0490"));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.protocol, kProtocolVersion);
    EXPECT_EQ(ok.component, "NV");
    EXPECT_EQ(ok.version, "0490");

    struct Case {
        std::string line;
        int protocol;
        int errorCode;
    };
    const Case refused[] = {
        {"VARNELLO-LINK-BRIDGE 2 JV 0490", 2, 0}, // another protocol version
        {"VARNELLO-LINK-BRIDGE 1 XX 0490", 0, 0}, // another component
        {"VARNELLO-LINK-BRIDGE one JV 0490", 0, 0},
        {"VARNELLO-LINK-BRIDGE 1 JV", 0, 0},
        {"Welcome to Windows", 0, 0}, // a login banner
        {"ERR -401 JVDTLab.JVLink%20not%20registered", 0, -401},
    };
    for (const Case& c : refused) {
        const ParsedGreeting g = ParseGreeting(c.line);
        EXPECT_FALSE(g.ok) << c.line;
        EXPECT_EQ(g.protocol, c.protocol) << c.line;
        EXPECT_EQ(g.errorCode, c.errorCode) << c.line;
        EXPECT_FALSE(g.message.empty()) << c.line;
    }
    EXPECT_EQ(ParseGreeting("ERR -401 JVDTLab.JVLink%20not%20registered").message, "JVDTLab.JVLink not registered");
}

TEST(BridgeCommandLine, IsSplitIntoWordsWithoutAShell) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"ssh user@pc varnello-link-bridge.exe --jv", {"ssh", "user@pc", "varnello-link-bridge.exe", "--jv"}},
        {"  /mnt/c/Varnello/varnello-link-bridge.exe\t--nv  ", {"/mnt/c/Varnello/varnello-link-bridge.exe", "--nv"}},
        {"'/opt/my bridge' --folder \"/srv/jv data\"", {"/opt/my bridge", "--folder", "/srv/jv data"}},
        {"a\\ b \"q\\\"uote\" 'x\\y'", {"a b", "q\"uote", "x\\y"}},
        {"bridge; rm -rf / $(id) `id` | cat", {"bridge;", "rm", "-rf", "/", "$(id)", "`id`", "|", "cat"}},
        {"''", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BridgeLink::SplitCommandLine(c.line), c.words) << c.line;
    for (const char* bad : {"", "   ", "'open", "\"open"})
        EXPECT_FALSE(BridgeLink::SplitCommandLine(bad)) << bad;
}

} // namespace
} // namespace varnello::bridge
