#pragma once
// The shared progress dialog "処理中": a tool window owned by the main window, centred on it, with
// a message, an optional bar, optional counts ("reading count / total count") and an optional
// "キャンセル" button that sets the cancel flag long operations test between items. While the
// button is shown, a timer (500 ms) shows the arrow pointer over the dialog and the hourglass
// elsewhere, so the user sees where the program still listens.
#include <QDialog>
#include <QRect>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace varnello {

class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* owner);
    ~TfrmProgress() override;

    // Clears the cancel flag, sets the message, resets the bar, shows the parts asked for and the
    // dialog, and processes pending events.
    void StartProgress(const QString& message = QStringLiteral("しばらくお待ち下さい"), bool showBar = false,
                       bool showCounts = false, bool showCancel = false);
    // Advances the bar by n and shows the new position as the reading count.
    void StepProgress(int n = 1);
    // True once the user pressed "キャンセル" since the last StartProgress.
    bool ProgressCancelled() const { return m_cancelled; }

    // Callers set the bar's maximum and the total count text themselves.
    QProgressBar* Bar() const { return m_bar; }
    QLabel* TotalCountLabel() const { return m_total; }
    QLabel* ReadCountLabel() const { return m_read; }
    QLabel* MessageLabel() const { return m_message; }
    QPushButton* CancelButton() const { return m_cancel; }
    bool MouseTimerActive() const { return m_mouseTimer.isActive(); }

    // The cursor rule of the mouse timer for a pointer position (global coordinates): the arrow
    // inside the rectangle remembered when the dialog was shown (edges included), else the
    // hourglass.
    void UpdateCursorFor(const QPoint& globalPos);

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnMouseTimer();
    void StopMouseTimer();
    QLabel* m_message;
    QProgressBar* m_bar;
    QLabel* m_read;
    QLabel* m_slash;
    QLabel* m_total;
    QPushButton* m_cancel;
    QTimer m_mouseTimer;
    QRect m_shownRect;
    bool m_cancelled = false;
    bool m_cursorOverridden = false;
};

} // namespace varnello
