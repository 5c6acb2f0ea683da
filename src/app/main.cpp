// varnello: the desktop program. Usage: varnello [--data-dir DIR] [1]
// Everything lives in the ui and core libraries; this file resolves the data folder, builds the
// program-wide services and runs the main window's start-up.
#include "VarnelloVersion.h"
#include "app/TfrmMain.h"
#include "betgate.h"
#include "betting/BetgateGateway.h"
#include "betting/PracticeRakutenAccount.h"
#include "frame/ui/KeychainSecretStore.h"
#include "frame/ui/QtPrompter.h"
#include "frame/ui/VarnelloApplication.h"
#include "index/VendorAccounts.h"
#include "platform/DateTime.h"
#include "platform/SecretStore.h"
#include "platform/UserStore.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

using namespace varnello;

namespace {

void PrintUsage(std::FILE* out) {
    std::fputs("使い方: varnello [--data-dir DIR] [1]\n"
               "  --data-dir DIR  the data folder (else $VARNELLO_HOME, else $XDG_DATA_HOME/Varnello)\n"
               "  1               maintenance run: no window; the program exits when it is done\n",
               out);
}

// Kanji must come out in Japanese forms, whatever the system language: prefer the Japanese
// member of the CJK font families when it is installed.
void UseJapaneseFont(QApplication& app) {
    const QStringList families = QFontDatabase::families();
    for (const QString& name : {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                                QStringLiteral("IPAexGothic"), QStringLiteral("IPAGothic")}) {
        if (families.contains(name)) {
            QFont font = app.font();
            font.setFamily(name);
            app.setFont(font);
            return;
        }
    }
}

// The maintenance run ("1" as the first of the program's own arguments) is started unattended,
// often where no display is: it opens no window and asks nothing.
bool IsMaintenanceRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data-dir") {
            ++i;
            continue;
        }
        if (a.starts_with("--data-dir=")) continue;
        return a == "1";
    }
    return false;
}

// The maintenance run's prompter: messages go to standard error, questions are answered No, since
// a box there would wait for nobody.
class StderrPrompter : public Prompter {
public:
    void Message(MessageKind, const std::string& text) override {
        std::string line = text;
        for (size_t at; (at = line.find("\r\n")) != std::string::npos;)
            line.replace(at, 2, " ");
        std::fprintf(stderr, "varnello: %s\n", line.c_str());
    }
    bool AskYesNo(MessageKind kind, const std::string& text) override {
        Message(kind, text + " -> いいえ");
        return false;
    }
    bool AskOkCancel(MessageKind kind, const std::string& text) override { return AskYesNo(kind, text); }
    std::optional<std::string> OpenFileName(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> SaveFileName(const FileDialogRequest&) override { return std::nullopt; }
};

// SIGTERM (logout, system shutdown, kill) and SIGINT close the main window the normal way, so the
// settings are saved and the end is logged. The handler only writes a byte to a socket; the event
// loop does the rest.
int g_signalFds[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &byte, 1);
}

void CloseOnTerminationSignals(QWidget& window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    // Help and version need no display.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (a == "--version") {
            std::puts("varnello Ver." VARNELLO_VERSION);
            return 0;
        }
        if (a == "--data-dir") ++i;
    }
    // Without a window the maintenance run needs no display: the offscreen platform serves it
    // wherever it is started (a scheduled task, a machine without a desktop).
    const bool maintenanceRun = IsMaintenanceRun(argc, argv);
    if (maintenanceRun) qputenv("QT_QPA_PLATFORM", "offscreen");
    VarnelloApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnello"));
    // No display name: the window system would append it to every title ("… — ヴァルネロ"), and the
    // main window's title already is the product's name.
    QApplication::setApplicationVersion(QStringLiteral(VARNELLO_VERSION));

    // Options; what remains are the program's own arguments ("1" for the maintenance run).
    std::string dataDirOption;
    QStringList arguments;
    const QStringList all = QApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        const QString& a = all[i];
        if (a == QStringLiteral("--data-dir")) {
            if (i + 1 >= all.size()) {
                std::fputs("varnello: --data-dir needs a folder\n", stderr);
                return 2;
            }
            dataDirOption = all[++i].toStdString();
        } else if (a.startsWith(QStringLiteral("--data-dir="))) {
            dataDirOption = a.mid(11).toStdString();
        } else {
            arguments << a;
            continue;
        }
        if (dataDirOption.empty()) {
            std::fputs("varnello: --data-dir needs a folder, not an empty name\n", stderr);
            return 2;
        }
    }

    QTranslator qtTranslations;
    if (qtTranslations.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);
    UseJapaneseFont(app);

    QtPrompter boxes;
    StderrPrompter console;
    Prompter& prompter = maintenanceRun ? static_cast<Prompter&>(console) : boxes;
    const std::filesystem::path dataDir = ResolveDataDir(dataDirOption);
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (!std::filesystem::is_directory(dataDir)) {
        prompter.Error("データフォルダを作成できません。\r\n" + dataDir.string() +
                       (ec ? "\r\n" + ec.message() : std::string()));
        return 1;
    }

    // betgate's log goes below the data folder, as the command line's does, unless the
    // environment names another folder.
    if (const char* logDir = std::getenv("BETGATE_LOG_DIR"); !logDir || !*logDir)
        IPATDLLSetOptions(nullptr, nullptr, (dataDir / "IpatLog").c_str());

    // The per-user key: plain values in the user's configuration folder, secrets in the keychain
    // (for this session only, with one notice, when the keychain cannot be used). The maintenance
    // run's notice goes to stderr through its prompter.
    std::unique_ptr<SecretStore> secrets =
        CreateProgramSecretStore([&prompter] { prompter.Information(kSecretFallbackNotice); });
    UserStore userStore(UserConfigDir() / "registry.ini", secrets.get());

    // NV-Link's Rakuten operations reach the practice account when its folder holds one.
    InstallPracticeRakutenAccount([&prompter](PracticeRakutenAccount& account) {
        PracticeRakutenAccount::State state;
        if (!account.Load(state)) return static_cast<int>(kLinkInternalError);
        prompter.Information(std::string(kPracticeAccountNotice) + "\r\n\r\n残高：" + FormatThousands(state.balance) +
                             "円\r\n本日の購入額：" + FormatThousands(state.purchased) + "円\r\n1日の購入限度額：" +
                             FormatThousands(state.purchaseLimit) + "円\r\n\r\n口座の設定は " +
                             (account.Folder() / "account.ini").string() + " にあります。");
        return static_cast<int>(kLinkOk);
    });

    MainWindowSetup setup;
    setup.dataDir = dataDir;
    setup.programPath = QApplication::applicationFilePath().toStdString();
    setup.userStore = &userStore;
    setup.prompter = &prompter;
    setup.arguments = arguments;
    TfrmMain mainWindow(std::move(setup));
    boxes.SetParent(&mainWindow);
    if (mainWindow.Startup() == TfrmMain::StartupResult::Exit) return 0;
    // Practice mode (scripts/run --practice): the local practice service and its own account.
    if (IpatPracticeMode()) {
        UsePracticeIpatAccount(mainWindow.Config());
        mainWindow.setWindowTitle(QStringLiteral("ヴァルネロ　") + QString::fromUtf8(kIpatPracticeNotice));
        auto* notice = new QLabel(QString::fromUtf8(kIpatPracticeNotice), &mainWindow);
        notice->setObjectName(QStringLiteral("lblPracticeMode"));
        notice->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold; padding: 0 8px;"));
        mainWindow.statusBar()->addPermanentWidget(notice);
    }
    // The demo vendor service (scripts/run starts it for a demo folder): the downloads use it.
    if (LoadVendorSites(mainWindow.Config()).demo) {
        auto* notice = new QLabel(QString::fromUtf8(kDemoVendorNotice), &mainWindow);
        notice->setObjectName(QStringLiteral("lblDemoVendor"));
        notice->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold; padding: 0 8px;"));
        mainWindow.statusBar()->addPermanentWidget(notice);
    }
    CloseOnTerminationSignals(mainWindow);
    mainWindow.show();
    return app.exec();
}
