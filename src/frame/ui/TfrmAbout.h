#pragma once
// The about window "バージョン情報": the product picture, the version label and an OK button.
#include <QDialog>

class QLabel;

namespace varnello {

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    QLabel* VersionLabel() const { return m_version; }

private:
    QLabel* m_version;
};

} // namespace varnello
