#pragma once
// The serving loop of varnello-link-bridge: the greeting, then one answer line for every request
// line until QUIT or the end of the input. Back ends (the folder link, the COM components) are
// LinkComponent implementations; the loop is the same for all of them.
//
// Nothing a call carries is logged: the log (standard error) gets the start, the end and the
// protocol faults by call name only, never a record, a password, a bet or an account value.
#include "platform/LinkComponent.h"

#include <cstdio>
#include <string>

namespace varnello::bridge {

// Serves link over in/out. Returns the process exit code: 0 after QUIT or the end of the input,
// 1 when the output could not be written.
int Serve(LinkComponent& link, std::FILE* in, std::FILE* out, std::FILE* log);

// The answer line (without its line end) to one request line.
std::string Answer(LinkComponent& link, const std::string& line, bool& quit, std::FILE* log);

} // namespace varnello::bridge
