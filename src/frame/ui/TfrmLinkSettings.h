#pragma once
// The settings dialog of a folder-backed link component ("JV-Linkの設定" / "UmaConnの設定"): it
// shows the component's folder, its version and its save folder, and lets the user choose another
// folder. OK is taken only for a folder that exists.
#include "index/Side.h"

#include <QDialog>

#include <filesystem>

class QLabel;
class QLineEdit;
class QPushButton;

namespace varnello {

class Prompter;

class TfrmLinkSettings : public QDialog {
    Q_OBJECT
public:
    // dataDir: relative folder names are taken below it. prompter: the warnings (not owned).
    TfrmLinkSettings(Side side, const std::filesystem::path& linkDir, const std::filesystem::path& dataDir,
                     Prompter& prompter, QWidget* parent = nullptr);

    // The folder as typed (meaningful after OK).
    QString FolderText() const;

    QLineEdit* FolderEdit() const { return m_folder; }
    QLabel* VersionLabel() const { return m_version; }
    QLabel* SaveFolderLabel() const { return m_save; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void OnOk();
    std::filesystem::path Resolved() const;
    void ShowFolderInfo();

    std::filesystem::path m_dataDir;
    Prompter& m_prompter;
    QLineEdit* m_folder;
    QLabel* m_version;
    QLabel* m_save;
    QPushButton* m_ok;
};

} // namespace varnello
