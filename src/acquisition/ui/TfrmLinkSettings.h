#pragma once
// The settings dialog of a link component ("JV-Linkの設定" / "UmaConnの設定"): the component's
// folder with its version and save folder, and the command of the link bridge that reaches the
// Windows component instead ("[Link] JVBridge" / "NVBridge"; empty: the folder). "接続テスト" starts
// the bridge as typed, off the screen's thread, and shows what came back. OK is taken for a folder
// that exists or a bridge command that can be split into words.
#include "index/Side.h"

#include <QDialog>

#include <filesystem>
#include <string>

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
                     Prompter& prompter, QWidget* parent = nullptr, const std::string& bridgeCommand = {});

    // The folder and the bridge command as typed (meaningful after OK).
    QString FolderText() const;
    QString BridgeText() const;

    QLineEdit* BridgeEdit() const { return m_bridge; }
    QPushButton* TestButton() const { return m_test; }
    QLabel* TestResultLabel() const { return m_testResult; }
    // Whether a connection test is running.
    bool Testing() const { return m_testing; }

    QLineEdit* FolderEdit() const { return m_folder; }
    QLabel* VersionLabel() const { return m_version; }
    QLabel* SaveFolderLabel() const { return m_save; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void OnOk();
    std::filesystem::path Resolved() const;
    void ShowFolderInfo();
    void RunTest();

    Side m_side;
    std::filesystem::path m_dataDir;
    Prompter& m_prompter;
    QLineEdit* m_folder;
    QLabel* m_version;
    QLabel* m_save;
    QPushButton* m_ok;
    QLineEdit* m_bridge;
    QPushButton* m_test;
    QLabel* m_testResult;
    bool m_testing = false;
};

} // namespace varnello
