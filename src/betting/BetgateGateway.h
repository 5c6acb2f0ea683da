#pragma once
// IpatGateway over betgate's exports (libbetgate.so). The window owns the library's dialogs (a
// QWidget* of the host, or null).
#include "betting/IpatGateway.h"

namespace varnello {

class BetgateGateway : public IpatGateway {
public:
    explicit BetgateGateway(void* window = nullptr) : m_window(window) {}
    void SetWindow(void* window) { m_window = window; }

    IpatPageResult Bet(const IpatCodes& codes, const std::string& page, int autoMode) override;
    int GetZandaka(const IpatCodes& codes, IpatZandaka& out) override;
    int SokuPatNyukin(const IpatCodes& codes) override;

private:
    void* m_window;
};

// True in the practice mode of "scripts/run --practice": VARNELLO_IPAT_PRACTICE is "1" and betgate
// is pointed at a service on this machine (BETGATE_BASE_URL names 127.0.0.1, [::1] or localhost).
// The setting alone, with the real service, is no practice.
bool IpatPracticeMode();
// The notice every screen shows in practice mode.
extern const char* const kIpatPracticeNotice; // "練習モード（実際の投票は行われません）"

class TConfig;
// In practice mode the codes in use are the practice service's own account, whatever is stored,
// so that no real code is ever sent to it. Does nothing outside practice mode.
void UsePracticeIpatAccount(TConfig& config);

} // namespace varnello
