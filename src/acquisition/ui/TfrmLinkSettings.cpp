/*
 * Builds the settings dialog of one link component and checks what is typed there. As the folder
 * field changes, the labels beside it show that folder's version and its save folder. Relative
 * folder names are taken below the data folder, and the labels, the test and OK all use that same
 * resolved path. The connection test runs on a detached thread and posts its answer back to the
 * application's thread, where the answer is shown only if the dialog still exists. OK takes a
 * bridge command that can be split into words without looking at the folder; with no bridge
 * command, the folder must be non-empty and available.
 */
#include "acquisition/ui/TfrmLinkSettings.h"

#include "acquisition/LinkImport.h"
#include "frame/LinkDirs.h"
#include "platform/BridgeLink.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QPointer>

#include <thread>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnello {

namespace fs = std::filesystem;

TfrmLinkSettings::TfrmLinkSettings(Side side, const fs::path& linkDir, const fs::path& dataDir, Prompter& prompter,
                                   QWidget* parent, const std::string& bridgeCommand)
    : QDialog(parent), m_side(side), m_dataDir(dataDir), m_prompter(prompter) {
    setObjectName(QStringLiteral("frmLinkSettings"));
    setWindowTitle(side == Side::JRA ? QStringLiteral("JV-Linkの設定") : QStringLiteral("UmaConnの設定"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_folder = new QLineEdit(QString::fromStdString(linkDir.string()), this);
    m_folder->setObjectName(QStringLiteral("edtLinkDir"));
    m_folder->setMinimumWidth(420);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    m_save = new QLabel(this);
    m_save->setObjectName(QStringLiteral("lblSaveFolder"));
    m_save->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("データフォルダ："), m_folder);
    form->addRow(QStringLiteral("バージョン："), m_version);
    form->addRow(QStringLiteral("保存フォルダ："), m_save);
    layout->addLayout(form);
    auto* note = new QLabel(QStringLiteral("フォルダの stored/ と realtime/ にあるデータを取り込みます。"), this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* bridgeForm = new QFormLayout;
    m_bridge = new QLineEdit(QString::fromStdString(bridgeCommand), this);
    m_bridge->setObjectName(QStringLiteral("edtBridge"));
    m_bridge->setPlaceholderText(side == Side::JRA ? QStringLiteral("例: ssh user@pc varnello-link-bridge.exe --jv")
                                                   : QStringLiteral("例: ssh user@pc varnello-link-bridge.exe --nv"));
    bridgeForm->addRow(QStringLiteral("ブリッジのコマンド："), m_bridge);
    layout->addLayout(bridgeForm);
    auto* bridgeNote = new QLabel(
        QStringLiteral("Windows の %1 を varnello-link-bridge で使うときのコマンドです（WSL ではそのまま .exe を、"
                       "別の PC へは ssh で）。空欄のときはフォルダのデータを使います。")
            .arg(side == Side::JRA ? QStringLiteral("JV-Link") : QStringLiteral("NV-Link")),
        this);
    bridgeNote->setWordWrap(true);
    layout->addWidget(bridgeNote);
    auto* testRow = new QHBoxLayout;
    m_test = new QPushButton(QStringLiteral("接続テスト"), this);
    m_test->setObjectName(QStringLiteral("btnConnectTest"));
    m_testResult = new QLabel(this);
    m_testResult->setObjectName(QStringLiteral("lblTestResult"));
    m_testResult->setWordWrap(true);
    m_testResult->setTextFormat(Qt::PlainText);
    m_testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testRow->addWidget(m_test);
    testRow->addWidget(m_testResult, 1);
    layout->addLayout(testRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TfrmLinkSettings::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before the call below, so the labels follow every later edit of the folder.
    connect(m_folder, &QLineEdit::textChanged, this, &TfrmLinkSettings::ShowFolderInfo);
    connect(m_test, &QPushButton::clicked, this, &TfrmLinkSettings::RunTest);
    // Filled once by hand, because the folder text given to the constructor does not emit
    // textChanged.
    ShowFolderInfo();
}

QString TfrmLinkSettings::FolderText() const {
    return m_folder->text().trimmed();
}

QString TfrmLinkSettings::BridgeText() const {
    return m_bridge->text().trimmed();
}

void TfrmLinkSettings::RunTest() {
    // Only one test runs at a time; OK also stays disabled until the answer arrives.
    if (m_testing) return;
    LinkDirs links;
    // Both folder entries get the resolved folder; only the bridge of this side is filled, and the
    // other bridge stays empty.
    links.jv = links.nv = Resolved();
    const LinkKind kind = m_side == Side::JRA ? LinkKind::JV : LinkKind::NV;
    (kind == LinkKind::JV ? links.jvBridge : links.nvBridge) = BridgeText().toStdString();
    m_testing = true;
    m_test->setEnabled(false);
    m_ok->setEnabled(false);
    m_testResult->setText(QStringLiteral("接続しています..."));
    // The bridge may take its time (an SSH login, a component starting): the test runs on its own
    // thread and hands its answer back to this dialog, if it is still there.
    QPointer<TfrmLinkSettings> self(this);
    const std::filesystem::path logDir = m_dataDir / "logs";
    // The settings, the kind and the log folder are copied into the thread, so the test reads no
    // member of the dialog while it runs.
    std::thread([self, links, kind, logDir] {
        const LinkTestResult r = TestLink(links, kind, logDir);
        // The queued call runs on the application's thread, where widgets may be touched. qApp is
        // the context object, so the call still runs after the dialog is closed and deleted, which
        // is why self is checked first.
        QMetaObject::invokeMethod(
            qApp,
            [self, r] {
                if (!self) return;
                self->m_testing = false;
                self->m_test->setEnabled(true);
                self->m_ok->setEnabled(true);
                // For result 0 and message "ready" the label reads "OK：ready". Any other result
                // starts with "失敗：", and a non-empty log path is added on its own line.
                QString text = QString::fromStdString((r.result == 0 ? "OK：" : "失敗：") + r.message);
                if (!r.log.empty()) text += QStringLiteral("\nログ：") + QString::fromStdString(r.log);
                self->m_testResult->setText(text);
            },
            Qt::QueuedConnection);
    }).detach();
}

fs::path TfrmLinkSettings::Resolved() const {
    const fs::path p(FolderText().toStdString());
    // With data folder /d, "jv" becomes /d/jv and "/x/jv" stays as it is. An empty text gives an
    // empty relative path, which resolves to /d itself.
    return p.is_relative() ? m_dataDir / p : p;
}

void TfrmLinkSettings::ShowFolderInfo() {
    const fs::path dir = Resolved();
    // The empty check is needed because an empty folder would otherwise resolve to the data folder
    // and could pass LinkAvailable.
    if (FolderText().isEmpty() || !LinkAvailable(dir)) {
        m_version->setText(QStringLiteral("（フォルダがありません）"));
        m_save->clear();
        return;
    }
    m_version->setText(QString::fromStdString(LinkVersionDisplay(LinkVersionText(dir))));
    m_save->setText(QString::fromStdString((dir / "save").string()));
}

void TfrmLinkSettings::OnOk() {
    // With a bridge command set, the command only has to split into words; why carries the reason
    // shown in the warning.
    if (!BridgeText().isEmpty()) {
        std::string why;
        if (!BridgeLink::SplitCommandLine(BridgeText().toStdString(), &why)) {
            m_prompter.Warning("ブリッジのコマンドが不正です。\r\n" + why);
            m_bridge->setFocus();
            return;
        }
        accept(); // the folder is not used while a bridge is set
        return;
    }
    if (FolderText().isEmpty()) {
        m_prompter.Warning("フォルダを指定して下さい");
        m_folder->setFocus();
        return;
    }
    // A relative folder is checked below the data folder, but the warning shows the text as typed.
    if (!LinkAvailable(Resolved())) {
        m_prompter.Warning("フォルダが見つかりません。\r\n" + FolderText().toStdString());
        m_folder->setFocus();
        return;
    }
    accept();
}

} // namespace varnello
