#pragma once
// The options dialog ("オプション"). Page "データ取得の設定": the vendor of each downloadable index
// kind (per side and kind, three radio buttons) and the three vendor accounts. Page "JRA-VAN設定"
// (only with JV-Link): the race list's timed fetch of real-time data. Page "接続先": the vendor
// sites' addresses, the CA file, the program's service account and the Solvanta folder. "OK"
// checks the connection settings (an address must be https://, plain http:// only to this
// machine; the CA file and the folder must exist): a refused value is named with the reason, put
// back to its stored value, and nothing is stored until OK passes. Then it stores everything (the
// accounts in the per-user key, passwords in the keychain; the rest in Varnello.ini); "キャンセル"
// keeps everything as it was.
#include <QDialog>

#include <functional>
#include <map>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace varnello {

class Prompter;
class TConfig;
class TSisu;
class UserStore;

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    // users: the per-user key of the service account's password (may be null: that password is
    // then not shown nor stored). openUrl opens a web page.
    TfrmOption(TConfig& config, TSisu& sisu, Prompter& prompter, UserStore* users,
               std::function<void(const std::string&)> openUrl, QWidget* parent = nullptr);

    // Called after "OK" stored the settings (an open race list re-arms its timed fetch).
    std::function<void()> onSaved;

    void Save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SideChanged();
    void KindChanged();
    void VendorClicked(int vendor);
    void EnableVendor(int vendor);
    std::string SelectedCode() const;
    QWidget* BuildVendorPage();
    QWidget* BuildJraVanPage();
    QWidget* BuildSitesPage();
    // The checks of the page "接続先"; false after telling what was refused (those edits show
    // their stored values again).
    bool CheckSites();
    void StoreSites();

    TConfig& m_config;
    TSisu& m_sisu;
    Prompter& m_prompter;
    UserStore* m_users;
    std::function<void(const std::string&)> m_openUrl;
    std::map<std::string, std::string> m_vendors; // kind code -> vendor value (the dialog's copy)

    QTabWidget* m_pages = nullptr;
    QComboBox* m_side = nullptr;
    QComboBox* m_kind = nullptr;
    QButtonGroup* m_radios = nullptr;
    std::map<int, std::vector<QWidget*>> m_vendorWidgets; // 1..3 -> labels, edits, notes
    QLineEdit *m_id = nullptr, *m_password = nullptr, *m_vnId = nullptr, *m_vnPassword = nullptr,
              *m_quorvaneId = nullptr, *m_quorvanePass = nullptr;
    QCheckBox* m_timer = nullptr;
    QLineEdit* m_time = nullptr;
    // Page "接続先": each edit with its section, key and stored value.
    struct SiteField {
        QLineEdit* edit;
        const char* section;
        const char* key;
        std::string stored;
    };
    std::vector<SiteField> m_siteFields;
    QLineEdit *m_siteBrantis = nullptr, *m_siteMilda = nullptr, *m_siteProduct = nullptr, *m_caFile = nullptr,
              *m_serviceMail = nullptr, *m_servicePass = nullptr, *m_solvantaDir = nullptr;
    std::string m_storedServicePass;
};

} // namespace varnello
