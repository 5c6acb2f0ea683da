/*
 * Edits the option settings through a copy kept in the dialog: the per-kind vendor choices start
 * as copies of TConfig's fields, and the edits start from the stored accounts, ini values and
 * keychain password. The side and kind combo boxes pick a kind, KindChanged shows its vendor and
 * enables that vendor's widgets, and a radio click writes into the copy. Save runs CheckSites
 * first and stores nothing if it refuses a value; otherwise it writes the accounts and vendors,
 * then the timed fetch, then the site fields and the password, and accepts. Cancel rejects without
 * writing anything.
 */
#include "index/ui/TfrmOption.h"

#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "index/VendorAccounts.h"
#include "index/VendorProtocol.h"
#include "index/ui/SisuSelector.h"
#include "platform/IniFile.h"
#include "platform/Prompter.h"
#include "platform/UserStore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace varnello {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The six kind codes whose vendor can be chosen; ConfigVendorField maps each to its TConfig field.
const char* const kKinds[] = {"ABVJRA", "HITJRA", "NKNJRA", "ABVNAN", "HITNAN", "NKNNAN"};

// Returns null for any code outside kKinds; callers pass only kKinds codes or keys of m_vendors,
// which holds the same six.
std::string* ConfigVendorField(TConfig& c, const std::string& code) {
    if (code == "ABVJRA") return &c.GetDataABVJRA;
    if (code == "HITJRA") return &c.GetDataHITJRA;
    if (code == "NKNJRA") return &c.GetDataNKNJRA;
    if (code == "ABVNAN") return &c.GetDataABVNAN;
    if (code == "HITNAN") return &c.GetDataHITNAN;
    if (code == "NKNNAN") return &c.GetDataNKNNAN;
    return nullptr;
}

// A word-wrapped label at 90% of the default point size, used for the explanatory notes.
QLabel* Note(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    l->setFont(f);
    return l;
}

} // namespace

TfrmOption::TfrmOption(TConfig& config, TSisu& sisu, Prompter& prompter, UserStore* users,
                       std::function<void(const std::string&)> openUrl, QWidget* parent)
    : QDialog(parent), m_config(config), m_sisu(sisu), m_prompter(prompter), m_users(users),
      m_openUrl(std::move(openUrl)) {
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("オプション"));
    setMinimumWidth(460);
    // m_vendors is the working copy; radio clicks change only this map, and Save copies it back.
    for (const char* code : kKinds)
        m_vendors[code] = *ConfigVendorField(m_config, code);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pagOption"));
    m_pages->addTab(BuildVendorPage(), QStringLiteral("データ取得の設定"));
    const int jraVan = m_pages->addTab(BuildJraVanPage(), QStringLiteral("JRA-VAN設定"));
    m_pages->setTabVisible(jraVan, m_config.JVLinkAvailable);
    m_pages->addTab(BuildSitesPage(), QStringLiteral("接続先"));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ok, &QPushButton::clicked, this, &TfrmOption::Save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_pages);
    top->addLayout(buttons);

    // Setting index 0 on a box already at 0 emits no currentIndexChanged, so SideChanged is called
    // directly to fill the kinds and show the first kind's vendor.
    m_side->setCurrentIndex(0);
    SideChanged();
}

QWidget* TfrmOption::BuildVendorPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabDataSettings"));
    m_side = new QComboBox(page);
    m_side->setObjectName(QStringLiteral("cboJRANAR"));
    m_side->addItems({QStringLiteral("中央"), QStringLiteral("南関東")});
    m_kind = new QComboBox(page);
    m_kind->setObjectName(QStringLiteral("cboShisuKubun"));
    m_kind->setMinimumWidth(220);
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(m_side);
    selectRow->addWidget(m_kind, 1);

    auto* group = new QGroupBox(QStringLiteral("各指数の購入先"), page);
    auto* grid = new QGridLayout(group);
    m_radios = new QButtonGroup(this);
    m_radios->setExclusive(true);
    // Masked edits get the dialog's event filter, which clears them on the first key typed.
    auto edit = [&](const char* name, const std::string& value, int maxLength, bool secret) {
        auto* e = new QLineEdit(Q(value), group);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        e->setMinimumWidth(200);
        if (secret) {
            e->setEchoMode(QLineEdit::Password);
            e->installEventFilter(this);
        }
        return e;
    };
    // Vendor 1 has its own length limits; vendors 2 and 3 share the limits for "2".
    const AccountLimits brantis = OptionAccountLimits("1"), others = OptionAccountLimits("2");
    m_id = edit("edtID", m_config.BrantisID, brantis.id, false);
    m_password = edit("edtPassword", m_config.BrantisPass, brantis.password, true);
    m_vnId = edit("edtVNID", m_config.VarnelloID, others.id, false);
    m_vnPassword = edit("edtVNPassword", m_config.VarnelloPass, others.password, true);
    m_quorvaneId = edit("edtQuorvaneID", m_config.QuorvaneID, others.id, false);
    m_quorvanePass = edit("edtQuorvanePass", m_config.QuorvanePass, others.password, true);

    const QString noteBrantis = QStringLiteral("有料情報はクレジットカード、QUOカードによるお支払いが可能です。");
    // Removing '\r' turns each "\n\r" into a plain line break.
    const QString noteOthers =
        QStringLiteral("有料情報はクレジットカード、銀行振込（長期間の場合、\n\rクレジットカードよりお得です）"
                       "によるお支払いが可能です。\n\r電話によるサポートが受けられます。")
            .remove(QLatin1Char('\r'));
    struct Section {
        int vendor;
        const char* radioName;
        QString radioCaption;
        QString idCaption;
        QLineEdit* id;
        QLineEdit* password;
        QString note;
    } sections[] = {
        {1, "radBrantis", QStringLiteral("競馬ブランティスの法則WEB"), QStringLiteral("ID"), m_id, m_password,
         noteBrantis},
        {2, "radVarnello", QStringLiteral("ヴァルネロ"), QStringLiteral("メールアドレス"), m_vnId, m_vnPassword,
         noteOthers},
        {3, "radMilda", QStringLiteral("ミルダの馬券術サイト"), QStringLiteral("メールアドレス"), m_quorvaneId,
         m_quorvanePass, noteOthers},
    };
    // Each section takes a radio spanning all three grid columns, then ID and password rows in
    // columns 1 and 2; vendor 2 also gets a button row, and then a note row. Column 0 stays empty
    // under the radio as an indent.
    int row = 0;
    for (const Section& s : sections) {
        auto* radio = new QRadioButton(s.radioCaption, group);
        radio->setObjectName(QString::fromLatin1(s.radioName));
        // The radio's id is the vendor number, which is what idClicked passes to VendorClicked.
        m_radios->addButton(radio, s.vendor);
        grid->addWidget(radio, row++, 0, 1, 3);
        auto* idLabel = new QLabel(s.idCaption, group);
        auto* passLabel = new QLabel(QStringLiteral("パスワード"), group);
        grid->addWidget(idLabel, row, 1);
        grid->addWidget(s.id, row++, 2);
        grid->addWidget(passLabel, row, 1);
        grid->addWidget(s.password, row++, 2);
        std::vector<QWidget*> widgets = {idLabel, s.id, passLabel, s.password};
        if (s.vendor == 2) {
            auto* first = new QPushButton(QStringLiteral("初めての方はこちら"), group);
            first->setObjectName(QStringLiteral("btnVarnello"));
            // Runs only on a click, after the constructor has also built m_siteProduct on the
            // sites page.
            connect(first, &QPushButton::clicked, this, [this] {
                // The address as the page "接続先" holds it now, else what is stored.
                std::string site = m_siteProduct->text().trimmed().toStdString();
                // An address that fails the check is dropped, so the stored product address is
                // used instead.
                if (!SiteAddressProblem(site).empty()) site.clear();
                if (site.empty()) site = LoadVendorSites(m_config).product;
                if (site.empty()) {
                    m_prompter.Warning(
                        "ヴァルネロのサイトのアドレスが設定されていないため、登録ページを開けません。\r\n"
                        "このダイアログの「接続先」で設定してください。");
                    return;
                }
                // The address is normalized when possible, else used as typed; with no openUrl
                // nothing opens.
                if (m_openUrl) m_openUrl(ProductRegistrationUrl(NormalizeBaseUrl(site).value_or(site)));
            });
            grid->addWidget(first, row++, 2, Qt::AlignLeft);
            widgets.push_back(first);
        }
        QLabel* note = Note(s.note, group);
        grid->addWidget(note, row++, 1, 1, 2);
        widgets.push_back(note);
        // EnableVendor enables only the list of the selected vendor and disables the other two.
        m_vendorWidgets[s.vendor] = widgets;
    }
    grid->setColumnMinimumWidth(0, 16);
    grid->setColumnStretch(2, 1);
    connect(m_radios, &QButtonGroup::idClicked, this, &TfrmOption::VendorClicked);
    connect(m_side, &QComboBox::currentIndexChanged, this, [this] { SideChanged(); });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { KindChanged(); });

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(selectRow);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget* TfrmOption::BuildJraVanPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabJraVan"));
    m_timer = new QCheckBox(QStringLiteral("速報データを自動取得する"), page);
    m_timer->setObjectName(QStringLiteral("chkSokuhoTimer"));
    m_time = new QLineEdit(Q(m_config.edtTime), page);
    m_time->setObjectName(QStringLiteral("edtTime"));
    m_time->setMaxLength(2);
    m_time->setMaximumWidth(48);
    // Allows only up to two digits; an empty value is allowed as well.
    m_time->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), m_time));
    auto* unit = new QLabel(QStringLiteral("分ごとに取得"), page);
    auto* only = new QLabel(QStringLiteral("（データマイニングの当日分のみ）"), page);
    m_timer->setChecked(m_config.chkSokuhoTimer);
    auto enable = [this, unit, only] {
        const bool on = m_timer->isChecked();
        m_time->setEnabled(on);
        unit->setEnabled(on);
        only->setEnabled(on);
    };
    connect(m_timer, &QCheckBox::toggled, this, enable);
    // Sets the initial enabled state from the stored checkbox; later changes come through toggled.
    enable();
    auto* row = new QHBoxLayout;
    row->addSpacing(20);
    row->addWidget(m_time);
    row->addWidget(unit);
    row->addWidget(only);
    row->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_timer);
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

QWidget* TfrmOption::BuildSitesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabSites"));
    auto field = [&](const char* name, const char* section, const char* key) {
        // The stored value (empty if the key is missing) is kept so that CheckSites and StoreSites
        // act only on edits that changed.
        const std::string stored = m_config.CurrentIniValue(section, key).value_or("");
        auto* e = new QLineEdit(Q(stored), page);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(320);
        m_siteFields.push_back({e, section, key, stored});
        return e;
    };
    m_siteBrantis = field("edtSiteBrantis", kVendorSitesSection, "Brantis");
    m_siteMilda = field("edtSiteMilda", kVendorSitesSection, "Milda");
    m_siteProduct = field("edtSiteProduct", kVendorSitesSection, "Product");
    m_caFile = field("edtCAFile", kVendorSitesSection, "CAFile");
    m_serviceMail = field("edtServiceMail", kVendorSitesSection, "ServiceMail");
    m_solvantaDir = field("edtSolvantaDir", "CustomSetting", "SolvantaDir");
    for (QLineEdit* e : {m_siteBrantis, m_siteMilda, m_siteProduct})
        e->setPlaceholderText(QStringLiteral("https://"));
    // The password is shown masked and never leaves the keychain but through this edit.
    if (m_users && m_users->KeyExists()) m_storedServicePass = m_users->ReadString(kServicePassName).value_or("");
    m_servicePass = new QLineEdit(Q(m_storedServicePass), page);
    m_servicePass->setObjectName(QStringLiteral("edtServicePass"));
    m_servicePass->setEchoMode(QLineEdit::Password);
    m_servicePass->installEventFilter(this);

    auto browse = [&](const char* name, QLineEdit* target, bool folder) {
        auto* b = new QPushButton(QStringLiteral("参照..."), page);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, target, folder] {
            FileDialogRequest r;
            r.title = folder ? "Solvantaのフォルダ" : "認証局の証明書ファイル";
            r.folder = target->text().trimmed().toStdString();
            if (!folder) {
                // For a file, the dialog opens in the folder of the current path, so
                // "C:/certs/ca.pem" starts in "C:/certs".
                r.folder = std::filesystem::path(r.folder).parent_path().string();
                r.filter = "証明書 (*.pem *.crt);;すべてのファイル (*)";
            }
            const std::optional<std::string> chosen = folder ? m_prompter.FolderName(r) : m_prompter.OpenFileName(r);
            // A cancelled dialog returns no value and leaves the edit unchanged.
            if (chosen) target->setText(Q(*chosen));
        });
        auto* row = new QHBoxLayout;
        row->addWidget(target, 1);
        row->addWidget(b);
        return row;
    };

    auto* sites = new QGroupBox(QStringLiteral("販売元サイトのアドレス"), page);
    auto* siteForm = new QFormLayout(sites);
    siteForm->addRow(QStringLiteral("競馬ブランティスの法則WEB"), m_siteBrantis);
    siteForm->addRow(QStringLiteral("ミルダの馬券術サイト"), m_siteMilda);
    siteForm->addRow(QStringLiteral("ヴァルネロ（ダウンロード）"), m_siteProduct);
    siteForm->addRow(QStringLiteral("認証局の証明書"), browse("btnCAFile", m_caFile, false));
    auto* siteNote =
        Note(QStringLiteral("アドレスは https:// で始めてください（http:// はこのコンピュータのサイトにだけ使えます）。"
                            "証明書は、サイトの証明書が標準の認証局のものでないときだけ指定します。"),
             sites);
    siteForm->addRow(siteNote);

    auto* service = new QGroupBox(QStringLiteral("ダウンロード用のサービスアカウント"), page);
    auto* serviceForm = new QFormLayout(service);
    serviceForm->addRow(QStringLiteral("メールアドレス"), m_serviceMail);
    serviceForm->addRow(QStringLiteral("パスワード"), m_servicePass);

    auto* solvanta = new QGroupBox(QStringLiteral("Solvanta"), page);
    auto* solvantaForm = new QFormLayout(solvanta);
    solvantaForm->addRow(QStringLiteral("インストールフォルダ"), browse("btnSolvantaDir", m_solvantaDir, true));

    auto* layout = new QVBoxLayout(page);
    // The notice appears only when LoadVendorSites reports demo.
    if (LoadVendorSites(m_config).demo) {
        auto* demo = new QLabel(QString::fromUtf8(kDemoVendorNotice), page);
        demo->setObjectName(QStringLiteral("lblDemoVendor"));
        demo->setWordWrap(true);
        demo->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
        layout->addWidget(demo);
    }
    layout->addWidget(sites);
    layout->addWidget(service);
    layout->addWidget(solvanta);
    layout->addStretch();
    return page;
}

bool TfrmOption::CheckSites() {
    std::vector<std::string> refused;
    // Only what the user changed is checked: a stored value stays as it is (a CA file that went
    // away does not block the other settings).
    auto changed = [&](QLineEdit* e) {
        for (const SiteField& f : m_siteFields)
            if (f.edit == e) return e->text().trimmed().toStdString() != f.stored;
        return true;
    };
    auto refuse = [&](QLineEdit* e, const std::string& name, const std::string& why) {
        refused.push_back(name + "：" + why);
        for (const SiteField& f : m_siteFields)
            if (f.edit == e) e->setText(Q(f.stored));
    };
    const std::pair<QLineEdit*, const char*> sites[] = {{m_siteBrantis, "競馬ブランティスの法則WEB"},
                                                        {m_siteMilda, "ミルダの馬券術サイト"},
                                                        {m_siteProduct, "ヴァルネロ（ダウンロード）"}};
    // The address check applies only to the three site edits, and only when they differ from the
    // stored values.
    for (const auto& [edit, name] : sites)
        if (const std::string why = SiteAddressProblem(edit->text().toStdString()); changed(edit) && !why.empty())
            refuse(edit, name, why);
    std::error_code ec;
    const std::string ca = m_caFile->text().trimmed().toStdString();
    if (changed(m_caFile) && !ca.empty() && !std::filesystem::is_regular_file(ca, ec))
        refuse(m_caFile, "認証局の証明書", "ファイルが見つかりません（" + ca + "）");
    const std::string solvanta = m_solvantaDir->text().trimmed().toStdString();
    if (changed(m_solvantaDir) && !solvanta.empty() && !std::filesystem::is_directory(solvanta, ec))
        refuse(m_solvantaDir, "Solvantaのフォルダ", "フォルダが見つかりません（" + solvanta + "）");
    // This check covers every field, changed or not; the ini key serves as the name in the
    // message.
    for (const SiteField& f : m_siteFields)
        if (!IniFile::IsValidValue(f.edit->text().trimmed().toStdString()))
            refuse(f.edit, f.key, "設定ファイルに書けない文字が含まれています");
    if (refused.empty()) return true;
    std::string text = "次の設定は使えないため、元の値に戻しました。\r\n";
    for (const std::string& r : refused)
        text += "\r\n" + r;
    m_prompter.Warning(text);
    // Brings the sites page forward so the restored values can be seen.
    if (auto* page = m_pages->findChild<QWidget*>(QStringLiteral("tabSites"))) m_pages->setCurrentWidget(page);
    return false;
}

void TfrmOption::StoreSites() {
    for (const SiteField& f : m_siteFields) {
        std::string value = f.edit->text().trimmed().toStdString();
        // Only the three site addresses are normalized; if NormalizeBaseUrl gives nothing, the
        // trimmed text is stored as typed.
        if (f.edit == m_siteBrantis || f.edit == m_siteMilda || f.edit == m_siteProduct)
            value = NormalizeBaseUrl(value).value_or(value);
        // Unchanged values are not written back.
        if (value != f.stored) m_config.SetIniValue(f.section, f.key, value);
    }
    const std::string pass = TrimRight(m_servicePass->text().toStdString());
    // The password is trimmed only on the right. Without a user store the stored value is empty,
    // so only a typed password reaches the error.
    if (pass != m_storedServicePass) {
        std::string err;
        if (!m_users || !m_users->WriteString(kServicePassName, pass, &err))
            m_prompter.Error("サービスアカウントのパスワードを保存できませんでした。");
    }
}

std::string TfrmOption::SelectedCode() const {
    // Combo index 1 is the second side (NAR); index 0 is JRA.
    const Side side = m_side->currentIndex() == 1 ? Side::NAR : Side::JRA;
    return SelectedKindCode(m_sisu, side, m_kind);
}

void TfrmOption::SideChanged() {
    const Side side = m_side->currentIndex() == 1 ? Side::NAR : Side::JRA;
    {
        // Blocks the kind box's signals while it is refilled so KindChanged is not run once per
        // item; it runs once after the block ends.
        QSignalBlocker block(m_kind);
        FillSideSelector(m_sisu, m_kind, side);
    }
    KindChanged();
}

void TfrmOption::KindChanged() {
    const std::string code = SelectedCode();
    auto it = m_vendors.find(code);
    const bool hasVendor = it != m_vendors.end();
    // The vendor is the value's first digit, so "2" gives 2; a missing or non-vendor value gives
    // 0, which matches no radio id.
    const int vendor = hasVendor && IsVendorValue(it->second) ? it->second[0] - '0' : 0;
    // Show the kind's vendor; a kind without one (or a data-mining kind) checks none.
    m_radios->setExclusive(false);
    for (QAbstractButton* b : m_radios->buttons()) {
        b->setChecked(m_radios->id(b) == vendor);
        b->setEnabled(hasVendor);
    }
    m_radios->setExclusive(true);
    EnableVendor(vendor);
}

void TfrmOption::VendorClicked(int vendor) {
    const std::string code = SelectedCode();
    // Only the six kinds in m_vendors take a vendor; for other kinds the click only changes which
    // widgets are enabled.
    if (m_vendors.count(code)) m_vendors[code] = std::to_string(vendor);
    EnableVendor(vendor);
}

void TfrmOption::EnableVendor(int vendor) {
    for (auto& [v, widgets] : m_vendorWidgets)
        for (QWidget* w : widgets)
            w->setEnabled(v == vendor);
}

bool TfrmOption::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Applies only to the four password edits; other events and edits go on to the base filter.
    if (edit && (edit == m_password || edit == m_vnPassword || edit == m_quorvanePass || edit == m_servicePass)) {
        // Leaving the edit masks it again, so a newly typed password is shown only while it is
        // being typed.
        if (event->type() == QEvent::FocusOut) {
            edit->setEchoMode(QLineEdit::Password);
        } else if (event->type() == QEvent::KeyPress && edit->echoMode() == QLineEdit::Password) {
            // The first key typed into a masked password starts a new one, shown as it is typed.
            auto* key = static_cast<QKeyEvent*>(event);
            // Only keys that change text start a new password; arrows, Tab and modifiers leave the
            // masked value alone.
            if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
                edit->clear();
                edit->setEchoMode(QLineEdit::Normal);
                // Backspace or Delete is consumed after clearing the edit. A character key passes
                // through and becomes the first character of the new password.
                if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmOption::Save() {
    // A refusal returns before anything is written, and the dialog stays open.
    if (!CheckSites()) return;
    auto trimmed = [](QLineEdit* e) { return TrimRight(e->text().toStdString()); };
    m_config.BrantisID = trimmed(m_id);
    m_config.BrantisPass = trimmed(m_password);
    m_config.VarnelloID = trimmed(m_vnId);
    m_config.VarnelloPass = trimmed(m_vnPassword);
    m_config.QuorvaneID = trimmed(m_quorvaneId);
    m_config.QuorvanePass = trimmed(m_quorvanePass);
    // Writes all six kinds back, including any not touched in this session.
    for (const auto& [code, value] : m_vendors)
        *ConfigVendorField(m_config, code) = value;
    // A failed write is logged and shown by the configuration; the other settings are kept anyway.
    m_config.SaveToReg();
    // The timed fetch is stored only when its page was visible.
    if (m_config.JVLinkAvailable) {
        m_config.chkSokuhoTimer = m_timer->isChecked();
        m_config.edtTime = m_time->text().toStdString();
    }
    // The site values are set before SaveToIni and FindSolvantaDir run, so both see the edited
    // values.
    StoreSites();
    m_config.SaveToIni();
    m_config.FindSolvantaDir();
    if (onSaved) onSaved();
    accept();
}

} // namespace varnello
