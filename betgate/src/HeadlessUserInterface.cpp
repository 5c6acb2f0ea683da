/*
 * Provides the user interface used when there is no window: each message goes to standard error as
 * a single prefixed line, and confirming bets is delegated to a callback the host registers. The
 * callback and its context sit in mutex-guarded globals that SetConfirmHandler writes and
 * CurrentConfirmHandler reads as a pair. The interface reads that pair each time it needs an
 * answer, so a handler registered later still takes effect.
 */
#include "KaimeConfirmation.h"
#include "Text.h"
#include "UserInterface.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <thread>

namespace betgate {
namespace {

std::mutex g_handlerMutex;
ConfirmHandler g_handler = nullptr;
void* g_context = nullptr;

// Drops the CR of each CR LF so a message keeps one LF per line, e.g. "a\r\nb" becomes "a\nb".
std::string OneLinePerLine(std::string text) {
    for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos;)
        text.erase(pos, 1);
    return text;
}

void ToStderr(const std::string& text) {
    // Each message is prefixed and ends with a newline, and it is flushed at once so it is not
    // lost if the process ends.
    std::string line = "betgate: " + OneLinePerLine(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// No window to show: lines go to standard error, the confirmation to the host's handler.
class HeadlessUserInterface : public UserInterface {
public:
    void ShowError(const std::string& text) override { ToStderr(text); }
    void ShowInfo(const std::string& text) override { ToStderr(text); }
    bool AskYesNo(const std::string& text) override {
        // Going on means voting the next page, which the handler confirms again; without a
        // handler nothing more can be confirmed, so the answer is no.
        bool yes = CurrentConfirmHandler().first != nullptr;
        ToStderr(text + (yes ? " → はい" : " → いいえ"));
        return yes;
    }
    bool ConfirmKaime(const KaimeConfirmation& kaime, bool autoMode, int pauseMs) override {
        // A total of zero or less means nothing was accepted, so the message is printed and the
        // vote declined.
        if (kaime.GokeiKingaku <= 0) {
            ToStderr(kaime.Message);
            return false;
        }
        // Automatic mode only waits pauseMs and accepts, without asking the handler.
        if (autoMode) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            return true;
        }
        auto [handler, context] = CurrentConfirmHandler();
        if (!handler) {
            ToStderr("確認の手段がないため投票を取り消しました");
            return false;
        }
        std::u16string rows = Utf8ToUtf16(kaime.RowsText());
        // The handler takes an int while GokeiKingaku is a long long, so larger totals are clamped
        // to INT_MAX.
        int total = kaime.GokeiKingaku > INT_MAX ? INT_MAX : static_cast<int>(kaime.GokeiKingaku);
        // Only a return of exactly 1 counts as yes; any other value cancels the vote.
        return handler(context, rows.c_str(), total) == 1;
    }
};

} // namespace

void SetConfirmHandler(ConfirmHandler handler, void* context) {
    std::lock_guard lock(g_handlerMutex);
    g_handler = handler;
    // The context is cleared together with the handler, so a stale context is never handed out.
    g_context = handler ? context : nullptr;
}

std::pair<ConfirmHandler, void*> CurrentConfirmHandler() {
    std::lock_guard lock(g_handlerMutex);
    return {g_handler, g_context};
}

std::unique_ptr<UserInterface> MakeHeadlessUserInterface() {
    return std::make_unique<HeadlessUserInterface>();
}

} // namespace betgate
