#pragma once
// The alarm dialog of the downloads: a caption, two message lines, an OK button whose caption the
// caller sets ("再設定") and "キャンセル".
#include <QDialog>

class QLabel;
class QPushButton;

namespace varnello {

struct AuthErrorAlarm;

class TfrmAlarm : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAlarm(const AuthErrorAlarm& alarm, QWidget* parent = nullptr);
};

} // namespace varnello
