/*
 * Builds the link settings dialog around one editable folder field. Each edit of the text reruns
 * ShowFolderInfo, which resolves the folder (relative text is taken below dataDir). When
 * LinkAvailable accepts the folder, it shows the version from LinkVersionText and the folder's
 * "save" subfolder. OK runs two checks in order, an empty field and then an unavailable folder. On
 * either failure it warns through the prompter and keeps the dialog open.
 */
#include "frame/ui/TfrmLinkSettings.h"

#include "acquisition/LinkImport.h"
#include "frame/LinkDirs.h"
#include "platform/Prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnello {

namespace fs = std::filesystem;

TfrmLinkSettings::TfrmLinkSettings(Side side, const fs::path& linkDir, const fs::path& dataDir, Prompter& prompter,
                                   QWidget* parent)
    : QDialog(parent), m_dataDir(dataDir), m_prompter(prompter) {
    setObjectName(QStringLiteral("frmLinkSettings"));
    // The side chooses only the title; the rest of the dialog is the same for both.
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
    connect(m_folder, &QLineEdit::textChanged, this, &TfrmLinkSettings::ShowFolderInfo);
    // Run once so the labels match the initial linkDir before any edit.
    ShowFolderInfo();
}

QString TfrmLinkSettings::FolderText() const {
    return m_folder->text().trimmed();
}

fs::path TfrmLinkSettings::Resolved() const {
    // For example, "link" with dataDir D resolves to D/link, while an absolute path is returned
    // unchanged.
    const fs::path p(FolderText().toStdString());
    return p.is_relative() ? m_dataDir / p : p;
}

void TfrmLinkSettings::ShowFolderInfo() {
    const fs::path dir = Resolved();
    // Empty text is tested on its own, because an empty path is relative and would otherwise
    // resolve to dataDir itself.
    if (FolderText().isEmpty() || !LinkAvailable(dir)) {
        m_version->setText(QStringLiteral("（フォルダがありません）"));
        m_save->clear();
        return;
    }
    m_version->setText(QString::fromStdString(LinkVersionDisplay(LinkVersionText(dir))));
    m_save->setText(QString::fromStdString((dir / "save").string()));
}

void TfrmLinkSettings::OnOk() {
    if (FolderText().isEmpty()) {
        // Unlike the invalid-date case of the date dialog, these warnings leave this dialog open
        // with focus on the field, so the user can correct it.
        m_prompter.Warning("フォルダを指定して下さい");
        m_folder->setFocus();
        return;
    }
    if (!LinkAvailable(Resolved())) {
        m_prompter.Warning("フォルダが見つかりません。\r\n" + FolderText().toStdString());
        m_folder->setFocus();
        return;
    }
    accept();
}

} // namespace varnello
