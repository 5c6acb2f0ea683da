#pragma once
// The line protocol between the program (BridgeLink) and varnello-link-bridge, which serves one
// link component's calls over its standard input and output. Plain C++ (no POSIX, no Qt): the
// Windows build of the bridge compiles it too.
//
// Every line ends with LF (a CR before it is dropped) and holds fields separated by single spaces;
// a field may be empty. Text fields are percent-encoded: '%', bytes up to 0x20 and from 0x7F are
// written "%XX" (upper-case hex), so a text never holds a space or a line end. Texts are UTF-8;
// records travel as base64 of their exact bytes.
//
//   greeting (bridge, first line)   VARNELLO-LINK-BRIDGE <protocol> <JV|NV> <component version>
//                                   or, when the component cannot be started:  ERR <code> <text>
//   request                          <CALL> <arguments...>
//   answer                           OK <return code> <outputs...>   or   ERR <code> <text>
//
// ERR answers a request the bridge could not carry out (unknown call, bad arguments, the
// component failing); the code is a component code (-401 unless the bridge knows better).
// The calls and their fields are listed in kBridgeCalls (LinkBridgeProtocol.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnello::bridge {

constexpr const char* kGreetingWord = "VARNELLO-LINK-BRIDGE";
constexpr int kProtocolVersion = 1;
// The longest line either side accepts (a record of the largest read buffer in base64, its file
// name and the answer's words fit with room to spare).
constexpr size_t kMaxLineBytes = 4 * 1024 * 1024;
// How many base64 bytes of records a read-ahead answer gathers before it ends (it always holds at
// least one read, so one largest record still fits a line).
constexpr size_t kReadAheadBytes = 1024 * 1024;

std::string PercentEncode(std::string_view text);
// nullopt for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view field);

std::string Base64Encode(std::string_view bytes);
void Base64Append(std::string& out, std::string_view bytes);
// nullopt when the text is not base64 (standard alphabet, with padding).
std::optional<std::string> Base64Decode(std::string_view text);
// The same into out (its buffer reused); false (out empty) when the text is not base64.
bool Base64DecodeTo(std::string_view text, std::string& out);

// The fields of one line (without its line end); "" gives one empty field.
std::vector<std::string> SplitFields(std::string_view line);
std::string JoinFields(const std::vector<std::string>& fields);

// A whole decimal integer (optional '-'), nullopt otherwise.
std::optional<int64_t> ParseInteger(std::string_view field);

// How many argument fields a request of this call takes; -1 for a call the protocol does not know.
int RequestArgumentCount(std::string_view call);
// How many output fields after the return code an OK answer of this call carries (-1: unknown;
// -2: four for every read the return code counts, the read-ahead call).
int AnswerOutputCount(std::string_view call);

// The greeting the bridge sends: its protocol version, "JV"/"NV" and the component version.
std::string Greeting(bool nv, std::string_view componentVersion);
std::string ErrorLine(int code, std::string_view text);

// The greeting as the program reads it.
struct ParsedGreeting {
    bool ok = false;       // a greeting of this protocol version
    int protocol = 0;      // the version the bridge speaks (0 when not a greeting)
    std::string component; // "JV" / "NV"
    std::string version;   // the component's version text
    int errorCode = 0;     // an ERR greeting: the bridge could not start the component
    std::string message;   // why ok is false
};
ParsedGreeting ParseGreeting(std::string_view line);

} // namespace varnello::bridge
