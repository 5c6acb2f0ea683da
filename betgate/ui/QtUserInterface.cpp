// The user interface of a call made from a Qt Widgets host: message boxes and the confirmation
// dialog owned by the host's window.
#include "KaimeConfirmation.h"
#include "TfrmInfo.h"
#include "UserInterface.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace betgate {
namespace {

// Guards g_factory, which SetUserInterfaceFactoryForTesting can replace while MakeUserInterface
// reads it on another thread.
std::mutex g_factoryMutex;
std::function<std::unique_ptr<UserInterface>(void*)> g_factory;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

class QtUserInterface : public UserInterface {
public:
    explicit QtUserInterface(QWidget* owner) : m_owner(owner) {}

    void ShowError(const std::string& text) override {
        QMessageBox::critical(m_owner, QStringLiteral("エラー"), Q(text), QMessageBox::Ok);
    }
    void ShowInfo(const std::string& text) override {
        QMessageBox::information(m_owner, QStringLiteral("情報"), Q(text), QMessageBox::Ok);
    }
    bool AskYesNo(const std::string& text) override {
        return QMessageBox::question(m_owner, QStringLiteral("確認"), Q(text), QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    // In manual mode the dialog runs modally, and the result needs both an accepted dialog and a
    // positive total, so a zero total returns false even after OK. In automatic mode the dialog is
    // shown without blocking and a local event loop runs for pauseMs; then OK is pressed unless
    // the total is zero or less.
    bool ConfirmKaime(const KaimeConfirmation& kaime, bool autoMode, int pauseMs) override {
        TfrmInfo dialog(m_owner);
        dialog.Fill(kaime);
        if (!autoMode) return dialog.exec() == QDialog::Accepted && kaime.GokeiKingaku > 0;
        // Shown for the pause, then confirmed; only this wait lets the host's window work.
        dialog.show();
        QEventLoop loop;
        QTimer::singleShot(pauseMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (kaime.GokeiKingaku <= 0) return false;
        dialog.btnOK->click();
        return true;
    }

private:
    // A QPointer becomes null when the owner widget is destroyed, so later message boxes and
    // dialogs open without a parent.
    QPointer<QWidget> m_owner;
};

} // namespace

void SetUserInterfaceFactoryForTesting(std::function<std::unique_ptr<UserInterface>(void*)> factory) {
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

// A factory set for tests wins. Otherwise a Qt interface is made only on the thread of a running
// QApplication, and every other caller gets the headless interface; window must be a QWidget or
// null.
std::unique_ptr<UserInterface> MakeUserInterface(void* window) {
    {
        std::lock_guard lock(g_factoryMutex);
        if (g_factory) return g_factory(window);
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread())
        return std::make_unique<QtUserInterface>(static_cast<QWidget*>(window));
    return MakeHeadlessUserInterface();
}

} // namespace betgate
