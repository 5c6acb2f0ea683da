#pragma once
// The main window: the MDI frame with the menu bar, the toolbar and the action list, and the
// owner of the program's start-up and shutdown. It creates and keeps the program-wide objects
// (configuration, activity log, exception log, progress dialog); the screens get the ones they need
// from the wiring in Screens.cpp when they are made. The actions keep their guards here and open
// their screens through Screens.h, where every screen of the program plugs in.
#include "acquisition/ui/LinkImportHost.h"
#include "app/Screens.h"
#include "frame/ExceptionLog.h"
#include "frame/LinkDirs.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "index/TSisu.h"

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QMdiArea;
class QPushButton;

namespace varnello {

class Prompter;
class TfrmProgress;
class TfrmSplash;
class UserStore;

struct MainWindowSetup {
    std::filesystem::path dataDir;            // the program folder (Varnello.ini, logs/, db/ ...)
    std::string programPath;                  // full path of the running program, for the trace log
    UserStore* userStore = nullptr;           // the per-user key (not owned; may be null)
    Prompter* prompter = nullptr;             // every message box of the frame (not owned; required)
    QStringList arguments;                    // program arguments after the options; "1" = maintenance run
    std::function<bool(const QUrl&)> openUrl; // opens a web address; default: the desktop's browser
    int splashMilliseconds = 2000;
    screens::ScreenTable screens; // the screens the actions open (tests put fakes here)
};

class TfrmMain : public QMainWindow, public LinkImportHost {
    Q_OBJECT
public:
    enum class StartupResult { Run, Exit };

    explicit TfrmMain(MainWindowSetup setup);
    ~TfrmMain() override;

    // The start-up of the program. Exit: the program ends without showing the window (the
    // maintenance run, or the user chose to install UmaConn).
    StartupResult Startup();

    TConfig& Config() override { return *m_config; }
    TErrorLog& ErrorLog() override { return *m_errorLog; }
    // The index data object with the JRA and NAR kind lists (null before start-up and after close).
    TSisu* Sisu() { return m_sisu.get(); }
    ExceptionLog& Exceptions() { return *m_exceptionLog; }
    Prompter& Prompt() override { return *m_setup.prompter; }
    // The per-user key (accounts; may be null).
    UserStore* Users() { return m_setup.userStore; }
    // The shared progress dialog (created when the window is first shown, or on first use).
    TfrmProgress* Progress();
    QMdiArea* MdiArea() const { return m_mdiArea; }
    const LinkDirs& Links() const override { return m_links; }
    // Makes a folder the side's link component folder and stores it in Varnello.ini
    // ("[Link] JVLinkDir" / "NVLinkDir"; relative names are taken below the data folder).
    void SetLinkDir(Side side, const std::string& folder);
    // The side's folder and bridge command ("[Link] JVLinkDir" and "JVBridge", or the NV keys).
    void SetLinkSettings(Side side, const std::string& folder, const std::string& bridge);
    bool JVLinkAvailable() const { return m_jvLinkAvailable; }
    // NV-Link's major version as read when the window was first shown (0 without NV-Link).
    int NVLinkMajorVersion() const { return m_nvMajorVersion; }

    // Writes a screen's exception to "error.log" (method "TfrmTohyo.CalcTotal", message may be empty).
    void LogException(const std::string& method, const std::string& message, const std::exception& e);
    // The same for an exception that is no std::exception (class name and text as known).
    void LogException(const std::string& method, const std::string& message, const std::string& className,
                      const std::string& text);
    // A trace line of the download layer into "stdout.log".
    void WriteStdoutLog(const std::string& text);

    // The browse action: callers set the address, then trigger actWebOpen. Only web addresses
    // (http, https) are opened.
    void SetWebOpenAddress(const QUrl& url) { m_webOpenAddress = url; }
    QAction* Action(const QString& name) const;

    // Opens an MDI screen that may exist once: an open window of that name is shown again, else
    // create() makes the screen, which is added to the MDI area and shown (maximised when the
    // setting asks). Returns the screen. While it opens, busyButton (may be null) is disabled and
    // the hourglass shown; both come back also when create() throws (the exception goes on).
    QWidget* OpenScreen(const QString& name, const std::function<QWidget*()>& create, QWidget* busyButton = nullptr);
    // The same for the screens told apart by caption (the two race-day selections): a new one is
    // made only when no window has the caption; then the first window with it comes to the front.
    QWidget* OpenScreenByCaption(const QString& caption, const std::function<QWidget*()>& create,
                                 QWidget* busyButton = nullptr);

    // The screens and link parts the actions use (tests put fakes in).
    screens::ScreenTable& Screens() { return m_setup.screens; }
    // The size a screen had when its last window closed (empty before), kept for this run only.
    QSize& LastScreenSize(const QString& name) { return m_lastScreenSizes[name]; }

    // Runs the shutdown (also done by closing the window); false when it failed, or when a screen
    // refused to close (the shutdown is then stopped and the user told which: the program goes on).
    bool Shutdown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* AddAction(const char* name, const QString& caption);
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void FixLocale();
    void FirstShown();
    void OpenWeb(const QUrl& url);
    void ShowAbout();
    QWidget* AddScreen(QWidget* screen);
    void ConnectActions();
    QWidget* Button(const char* name) const;
    void OpenRaceDaySelection(Side side);
    void GetIndexData(Side side);
    void GetManualEntryData(Side side);
    void RunGuardedLinkDownload(Side side, screens::LinkDownloadMode mode);
    void OpenImportWindow(Side side);
    void InputCompi();
    void OpenBettingHistory();
    void SokuPatDeposit();
    void OutputSolvanta();
    void DeleteLinkCache(Side side);
    // Closes every screen; false (after saying which) when one stays open.
    bool CloseScreens();

    MainWindowSetup m_setup;
    std::unique_ptr<ExceptionLog> m_exceptionLog;
    std::unique_ptr<TConfig> m_config;
    std::unique_ptr<TErrorLog> m_errorLog;
    std::unique_ptr<TSisu> m_sisu;
    QPointer<TfrmProgress> m_progress;
    QPointer<TfrmSplash> m_splash;
    QMdiArea* m_mdiArea = nullptr;
    LinkDirs m_links;
    bool m_jvLinkAvailable = false;
    int m_nvMajorVersion = 0;
    bool m_firstShown = false;
    bool m_startedUp = false;
    bool m_shutDown = false;
    QUrl m_webOpenAddress;
    std::map<QString, QSize> m_lastScreenSizes; // stable references
};

} // namespace varnello
