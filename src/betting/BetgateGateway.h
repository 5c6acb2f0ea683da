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

// True when betgate is pointed at a service on this machine (the practice service of
// "scripts/run --practice"): BETGATE_BASE_URL names 127.0.0.1, ::1 or localhost.
bool IpatPracticeMode();
// The notice every screen shows in practice mode.
extern const char* const kIpatPracticeNotice; // "練習モード（実際の投票は行われません）"

} // namespace varnello
