#pragma once
// How the library reaches the user during a call: error and information boxes, a yes/no question,
// and the confirmation of the bets the service echoed. The Qt form is used when the host runs a
// QApplication on the calling thread; otherwise the headless form writes to standard error and
// asks the host's confirmation handler.
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace betgate {

class KaimeConfirmation;

class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowInfo(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text) = 0;
    // Shows the echoed bets of one page; true when the vote goes ahead. In automatic mode the bets
    // are shown for pauseMs and then confirmed, provided there is something to vote.
    virtual bool ConfirmKaime(const KaimeConfirmation& kaime, bool autoMode, int pauseMs) = 0;
};

// The form for a call with the host window (a QWidget* or null).
std::unique_ptr<UserInterface> MakeUserInterface(void* window);
// Replaces MakeUserInterface for tests (empty function: the real forms again). Not exported.
void SetUserInterfaceFactoryForTesting(std::function<std::unique_ptr<UserInterface>(void*)> factory);

// The headless form: lines to standard error, confirmation through the host's handler.
std::unique_ptr<UserInterface> MakeHeadlessUserInterface();

} // namespace betgate

namespace betgate {

// The host's confirmation handler (see IPATDLLSetConfirmHandler); null when none is installed.
using ConfirmHandler = int (*)(void* context, const char16_t* rows, int totalYen);
void SetConfirmHandler(ConfirmHandler handler, void* context);
std::pair<ConfirmHandler, void*> CurrentConfirmHandler();

} // namespace betgate
