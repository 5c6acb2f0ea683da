#pragma once
// The dialog "Solvanta出力": a date range, the two AB index kinds, a memo of the run and the
// buttons "出力実行", "キャンセル" (only while a run is active) and "閉じる". The range and the
// check boxes come from the settings when it opens and go back to them when it closes. The run
// works day file by day file, keeping the window responsive; "キャンセル" stops it before the
// next file.
#include "export/SolvantaExport.h"
#include "frame/ui/BackgroundTask.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace varnello {

class Prompter;
class TConfig;
class TErrorLog;

class TfrmOutputSolvanta : public QDialog {
    Q_OBJECT
public:
    // config and prompter are not owned; log may be null.
    TfrmOutputSolvanta(TConfig& config, TErrorLog* log, Prompter& prompter, QWidget* parent = nullptr);

    // Fills the edits and check boxes from the settings.
    void Init();
    // The result of the last run (result -1 before any run).
    const SolvantaResult& LastResult() const { return m_last; }
    bool Running() const { return m_running; }

    QLineEdit* Edit(SolvantaField field) const;
    QCheckBox* JraCheck() const { return m_chkJra; }
    QCheckBox* NarCheck() const { return m_chkNar; }
    QPlainTextEdit* Memo() const { return m_memo; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* CloseButton() const { return m_close; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnStart();
    void StoreSettings();

    TConfig& m_config;
    TErrorLog* m_log;
    Prompter& m_prompter;
    QLineEdit* m_edits[6];
    QCheckBox* m_chkJra;
    QCheckBox* m_chkNar;
    QPlainTextEdit* m_memo;
    QPushButton* m_start;
    QPushButton* m_cancel;
    QPushButton* m_close;
    bool m_running = false;
    SolvantaResult m_last;
    BackgroundTask m_task{this}; // the export, on a worker
};

} // namespace varnello
