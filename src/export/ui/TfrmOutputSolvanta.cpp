/*
 * Builds the dialog that collects a date range and the two AB index kinds, then runs
 * SolvantaExport on a BackgroundTask. Init loads the texts and check boxes from TConfig, and done
 * writes them back. OnStart validates the range with ParseSolvantaRange, locks the buttons, runs
 * the export on the worker, and feeds its memo lines back to the GUI thread as queued calls. While
 * a run is active, every way of closing the window is refused.
 */
#include "export/ui/TfrmOutputSolvanta.h"

#include "frame/TConfig.h"
#include "platform/Prompter.h"
#include "platform/ResultCodes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnello {

namespace {

// Limits only the length and alignment. Digits are checked later by ParseSolvantaRange.
QLineEdit* DigitEdit(QWidget* parent, const char* name, int maxLength, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    e->setFixedWidth(width);
    e->setAlignment(Qt::AlignRight);
    return e;
}

std::string Text(const QLineEdit* e) {
    return e->text().toStdString();
}

} // namespace

TfrmOutputSolvanta::TfrmOutputSolvanta(TConfig& config, TErrorLog* log, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_config(config), m_log(log), m_prompter(prompter) {
    // A result of -1 marks that no run has happened yet.
    m_last.result = -1;
    setObjectName(QStringLiteral("frmOutputSolvanta"));
    setWindowTitle(QStringLiteral("Solvanta出力"));
    auto* layout = new QVBoxLayout(this);

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("日付範囲："), this));
    // This order must match SolvantaField, because Edit indexes m_edits by the enum value.
    const char* names[6] = {"edtImportYYYY1", "edtImportMM1", "edtImportDD1",
                            "edtImportYYYY2", "edtImportMM2", "edtImportDD2"};
    for (int i = 0; i < 6; ++i) {
        // Indexes 0 and 3 are the year edits, which get 4 characters and a wider box.
        const bool year = i % 3 == 0;
        m_edits[i] = DigitEdit(this, names[i], year ? 4 : 2, year ? 56 : 36);
        range->addWidget(m_edits[i]);
        range->addWidget(new QLabel(QString::fromUtf8(i % 3 == 0 ? "年" : i % 3 == 1 ? "月" : "日"), this));
        if (i == 2) range->addWidget(new QLabel(QStringLiteral("～"), this));
    }
    range->addStretch();
    layout->addLayout(range);

    auto* kinds = new QHBoxLayout;
    m_chkJra = new QCheckBox(QStringLiteral("AB値（中央）"), this);
    m_chkJra->setObjectName(QStringLiteral("chkABVJRA"));
    m_chkNar = new QCheckBox(QStringLiteral("AB値（南関東）"), this);
    m_chkNar->setObjectName(QStringLiteral("chkABVNAN"));
    kinds->addWidget(m_chkJra);
    kinds->addWidget(m_chkNar);
    kinds->addStretch();
    layout->addLayout(kinds);

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memLog"));
    m_memo->setReadOnly(true);
    m_memo->setTabChangesFocus(true);
    m_memo->setMinimumSize(460, 220);
    layout->addWidget(m_memo, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_start = new QPushButton(QStringLiteral("出力実行"), this);
    m_start->setObjectName(QStringLiteral("btnStart"));
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {m_start, m_cancel, m_close}) {
        // Without autoDefault, Enter in an edit does not press "出力実行" or "閉じる".
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(m_start, &QPushButton::clicked, this, &TfrmOutputSolvanta::OnStart);
    // Sets the token that the exporter tests before each year folder and each day file.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_task.Cancel(); });
    // reject goes through done, so closing also stores the settings.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit* TfrmOutputSolvanta::Edit(SolvantaField field) const {
    return m_edits[static_cast<int>(field)];
}

void TfrmOutputSolvanta::Init() {
    const std::string* values[6] = {&m_config.SolvOutputYYYY1, &m_config.SolvOutputMM1, &m_config.SolvOutputDD1,
                                    &m_config.SolvOutputYYYY2, &m_config.SolvOutputMM2, &m_config.SolvOutputDD2};
    for (int i = 0; i < 6; ++i)
        m_edits[i]->setText(QString::fromStdString(*values[i]));
    m_chkJra->setChecked(m_config.SolvOutputChkABVJRA);
    m_chkNar->setChecked(m_config.SolvOutputChkABVNAN);
}

// Stores the raw texts even when they are invalid, so the next opening shows exactly what was
// typed.
void TfrmOutputSolvanta::StoreSettings() {
    std::string* values[6] = {&m_config.SolvOutputYYYY1, &m_config.SolvOutputMM1, &m_config.SolvOutputDD1,
                              &m_config.SolvOutputYYYY2, &m_config.SolvOutputMM2, &m_config.SolvOutputDD2};
    for (int i = 0; i < 6; ++i)
        *values[i] = Text(m_edits[i]);
    m_config.SolvOutputChkABVJRA = m_chkJra->isChecked();
    m_config.SolvOutputChkABVNAN = m_chkNar->isChecked();
}

void TfrmOutputSolvanta::done(int result) {
    // This also blocks Escape, which calls reject and so reaches done.
    if (m_running) return; // the run ends first ("閉じる" is disabled meanwhile)
    StoreSettings();
    QDialog::done(result);
}

void TfrmOutputSolvanta::closeEvent(QCloseEvent* event) {
    // This refuses the title-bar close while the export is running.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmOutputSolvanta::OnStart() {
    if (m_running) return;
    SolvantaRangeTexts texts{Text(m_edits[0]), Text(m_edits[1]), Text(m_edits[2]),
                             Text(m_edits[3]), Text(m_edits[4]), Text(m_edits[5])};
    const SolvantaRange range = ParseSolvantaRange(texts);
    // Stops before anything is locked, and puts the cursor into the edit the warning is about.
    if (!range.ok) {
        m_prompter.Warning(range.message);
        Edit(range.field)->setFocus();
        return;
    }
    m_running = true;
    m_start->setEnabled(false);
    m_close->setEnabled(false);
    m_cancel->setEnabled(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    SolvantaExport exporter(m_config, m_log);
    // The export runs on a worker; the window takes its events meanwhile (the cancel button,
    // repaints, moves) and shows the memo lines as they come.
    QPointer<QPlainTextEdit> memo = m_memo;
    exporter.memo = [memo](const std::string& line) {
        QMetaObject::invokeMethod(
            memo,
            [memo, text = QString::fromStdString(line)] {
                if (memo) memo->appendPlainText(text);
            },
            Qt::QueuedConnection);
    };
    exporter.cancel = &m_task.Token();
    // The check boxes are read here on the GUI thread and copied into the worker lambda.
    const bool jra = m_chkJra->isChecked(), nar = m_chkNar->isChecked();
    try {
        m_last =
            m_task.RunAndWait([&exporter, range, jra, nar] { return exporter.Run(range.start, range.end, jra, nar); });
        QCoreApplication::sendPostedEvents(memo); // the last memo lines before the buttons come back
    } catch (...) {
        m_memo->appendPlainText(QStringLiteral("*** Solvanta出力エラー ***"));
        m_last = SolvantaResult{};
        m_last.result = kResultException;
    }
    // The cursor, the flag and the buttons are restored on both the normal path and the error
    // path.
    QGuiApplication::restoreOverrideCursor();
    m_running = false;
    m_start->setEnabled(true);
    m_close->setEnabled(true);
    m_cancel->setEnabled(false);
}

} // namespace varnello
