/*
 * Holds the pieces the link commands share: the side word, a side's link component from the [Link]
 * settings, memo lines echoed to stderr, and a scoped guard that turns SIGINT and SIGTERM into a
 * cancel request. The guard keeps the token and the earlier handlers in file-scope globals, so
 * each guard restores what was there when it was built.
 */
#include "CliImport.h"

#include "frame/LinkDirs.h"

#include <csignal>
#include <ostream>

namespace varnello::cli {

namespace {
CancelToken* g_stopToken = nullptr;
void (*g_oldInt)(int) = SIG_DFL;
void (*g_oldTerm)(int) = SIG_DFL;

extern "C" void OnStopSignal(int) {
    // The handler only calls Cancel, and does nothing once no guard holds a token.
    if (g_stopToken) g_stopToken->Cancel();
}
} // namespace

std::optional<Side> ParseSideWord(const std::string& word) {
    if (word == "jra") return Side::JRA;
    if (word == "nar") return Side::NAR;
    return std::nullopt;
}

std::unique_ptr<LinkComponent> OpenSideLink(const TConfig& config, Side side) {
    return MakeLink(ReadLinkDirs(config.Ini(), config.ProgramDir), side == Side::JRA ? LinkKind::JV : LinkKind::NV,
                    config.ProgramDir / "logs");
}

void CliImportProgress::Memo(const std::string& line) {
    m_lines.push_back(line);
    m_err << line << "\n";
    // Flushing each line shows progress while a long import is still running.
    m_err.flush();
}

StopOnSignal::StopOnSignal(CancelToken& token) {
    g_stopToken = &token;
    // The previous handlers are kept so that the destructor can put them back.
    g_oldInt = std::signal(SIGINT, OnStopSignal);
    g_oldTerm = std::signal(SIGTERM, OnStopSignal);
}

StopOnSignal::~StopOnSignal() {
    std::signal(SIGINT, g_oldInt);
    std::signal(SIGTERM, g_oldTerm);
    g_stopToken = nullptr;
}

} // namespace varnello::cli
