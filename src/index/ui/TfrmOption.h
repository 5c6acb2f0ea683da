#pragma once
// The options dialog ("オプション"). Page "データ取得の設定": the vendor of each downloadable index
// kind (per side and kind, three radio buttons) and the three vendor accounts. Page "JRA-VAN設定"
// (only with JV-Link): the race list's timed fetch of real-time data. "OK" stores everything (the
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

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    // openUrl opens a web page; productSite is the product site's base address ("" when unset).
    TfrmOption(TConfig& config, TSisu& sisu, Prompter& prompter, std::function<void(const std::string&)> openUrl,
               std::string productSite, QWidget* parent = nullptr);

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

    TConfig& m_config;
    TSisu& m_sisu;
    Prompter& m_prompter;
    std::function<void(const std::string&)> m_openUrl;
    std::string m_productSite;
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
};

} // namespace varnello
