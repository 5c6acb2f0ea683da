// The download dialogs, the past-data selection, the options dialog, the vendor choice and the
// account entry, headless, against the fake vendor sites.
#include "FakeVendor.h"
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "index/VendorAccounts.h"
#include "index/ui/TfrmDownload.h"
#include "index/ui/TfrmIDEntry.h"
#include "index/ui/TfrmKakoDataSelect.h"
#include "index/ui/TfrmOption.h"
#include "index/ui/TfrmSelectGetData.h"
#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/UserStore.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace varnello;
using test::ReadFile;
using test::ScriptedPrompter;
using test::TempDir;
using test::WriteFile;

namespace {

// Builds a data folder with JRA and NAR kind lists, an ini that points the vendor sites at the one
// fake server, a user store backed by in-memory secrets, and the config and TSisu loaded from
// them. dir is declared first, so it is destroyed after the stores that work on files inside it.
struct World {
    TempDir dir;
    MemorySecretStore secrets;
    std::unique_ptr<UserStore> users;
    std::unique_ptr<TConfig> config;
    std::unique_ptr<TSisu> sisu;
    fakevendor::FakeVendor site;
    ScriptedPrompter prompter;
    // URLs the forms asked to open; the openUrl hook only records them here.
    std::vector<std::string> opened;
    // Counts calls of the openOptions hook.
    int optionsOpened = 0;

    World() {
        // The kind lists are written as CP932 with CRLF line ends. Their order sets the combo
        // indices the tests pick: JRA 0 NKNJRA, 1 ABVJRA, 2 HITJRA; NAR 0 NKNNAN, 1 HITNAN.
        WriteFile(dir / "Data/itemjra.dat",
                  Utf8ToCp932("日刊コンピ指数,NKNJRA,x,201001,0,11\r\nABV指数,ABVJRA,x,201001,0,77\r\n"
                              "HIT指数,HITJRA,x,201001,0,78\r\n"));
        WriteFile(dir / "Data/itemnan.dat",
                  Utf8ToCp932("日刊コンピ指数,NKNNAN,x,201001,0,21\r\nHIT指数,HITNAN,x,201504,0,88\r\n"));
        // Brantis, Milda and Product all point at the fake server's base URL, so every vendor
        // request from the code under test reaches it.
        WriteFile(dir / "Varnello.ini", "[VendorSites]\r\nBrantis=" + site.BaseUrl() + "\r\nMilda=" + site.BaseUrl() +
                                            "\r\nProduct=" + site.BaseUrl() + "\r\nServiceMail=svc@varnello.test\r\n");
        users = std::make_unique<UserStore>(dir / "registry.ini", &secrets);
        // The service password is put into the secret-backed store under kServicePassName before
        // the config reads the registry.
        users->WriteString(kServicePassName, "svcpass1");
        config = std::make_unique<TConfig>(dir.Path(), users.get());
        // Messages go to the scripted prompter, which the tests query with Saw and ShownTexts.
        config->SetReporting(&prompter, nullptr);
        config->LoadFromIni();
        config->LoadFromReg();
        // TSisu is built on this config, so its kind loaders read the files written above after
        // the ini and registry values are loaded.
        sisu = std::make_unique<TSisu>(*config, nullptr);
        sisu->LoadJraKinds();
        sisu->LoadNarKinds();
        fakevendor::Behaviour b;
        // Default answer: a JRA bundle of 12 races on each of two days. This gives the 24 lines
        // and the 0106 day file that the first test checks.
        b.bundle = fakevendor::Bundle(true, {"20250105", "20250106"}, 12);
        site.Configure(b);
    }

    // Hands a form the world's objects. openUrl and openOptions only record, so a test can count
    // what a form asked for.
    DownloadEnvironment Env() {
        DownloadEnvironment env;
        env.config = config.get();
        env.sisu = sisu.get();
        env.prompter = &prompter;
        env.users = users.get();
        env.openUrl = [this](const std::string& url) { opened.push_back(url); };
        env.openOptions = [this] { ++optionsOpened; };
        return env;
    }
};

// Looks a child up by object name and aborts with qFatal when it is absent, so a renamed widget
// stops the run instead of leading to a null dereference.
template <typename T> T* Find(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w) qFatal("no widget %s", name);
    return w;
}

// Returns the log memo's text split into lines on each newline.
QStringList MemoLines(QWidget* form) {
    return Find<QPlainTextEdit>(form, "memLog")->toPlainText().split(QLatin1Char('\n'));
}

// Runs the dialog's start button and waits for the run to end.
int RunAndWait(TfrmDownload& form) {
    // The spy is set up before the click, so a run that finishes during the click is still caught.
    QSignalSpy finished(&form, &TfrmDownload::RunFinished);
    Find<QPushButton>(&form, "btnStart")->click();
    // On a 20 s timeout, 12345 is returned. No test expects that value, so a hung run fails the
    // caller's QCOMPARE.
    if (!finished.wait(20000)) return 12345;
    // The first argument of RunFinished is the run's result code.
    return finished.takeFirst().at(0).toInt();
}

// Clicks a button of the next modal dialog once it is up.
void ClickInNextModal(const char* buttonName) {
    // Polling from a timer lets the click happen while the modal dialog's own event loop runs,
    // after the caller has already started what opens it.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, buttonName] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        // The timer stops and is only deleted later once the button is found, because this lambda
        // is still running inside the timer's own timeout.
        if (auto* b = modal->findChild<QPushButton*>(QString::fromLatin1(buttonName))) {
            timer->stop();
            timer->deleteLater();
            b->click();
        }
    });
    timer->start(20);
}

} // namespace

class VendorScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plainDialogDownloadsOnAWorkerAndSplits();
    void cancelStopsASlowDownloadAndKeepsDayFiles();
    void vendorChoiceThroughTheRealDialog();
    void computerIndexInThePlainDialogContactsNoServer();
    void notReadyClosesAndAuthErrorOffersTheOptions();
    void pastDataSelectionPages();
    void optionsDialogStoresPerKindAndAccounts();
    void optionsConnectionPageChecksAndStores();
    void accountEntryChecksAndStores();
};

void VendorScreensTest::plainDialogDownloadsOnAWorkerAndSplits() {
    World w;
    // ABVJRA already has vendor code 1 and a stored account, so the run needs no vendor choice.
    w.config->GetDataABVJRA = "1";
    QCOMPARE(StoreVendorAccount(*w.config, "1", "BR123456", "pass1234"), 0);
    TfrmDownload form(Side::JRA, w.Env());
    QCOMPARE(form.windowTitle(), QStringLiteral("中央指数データのダウンロード"));
    auto* kinds = Find<QComboBox>(&form, "cboShisuKubun");
    QCOMPARE(kinds->count(), 3); // no JV-Link: the plain list
    kinds->setCurrentIndex(1);
    auto* modes = Find<QComboBox>(&form, "cboShoriKubun");
    QCOMPARE(modes->itemText(0), QStringLiteral("リアルタイムデータ （有料）"));
    // Two bundle days at 12 races each give 24 lines.
    QCOMPARE(RunAndWait(form), 0);
    QCOMPARE(form.LastDownload().lines, 24);
    // Split output lands in KIND/YEAR/MMDD.DAT under the data folder.
    QVERIFY(std::filesystem::exists(w.dir / "ABVJRA/2025/0106.DAT"));
    // The run records the combo index of the kind it used.
    QCOMPARE(w.config->JRASelectSisuNum, 1);
    QVERIFY(MemoLines(&form).contains(QStringLiteral("*** ファイル切り分け終了 ***")));
    QCOMPARE(Find<QLineEdit>(&form, "txtPostCount")->text(), QStringLiteral("24"));
    // After the run, start is enabled again and cancel is disabled.
    QVERIFY(Find<QPushButton>(&form, "btnStart")->isEnabled());
    QVERIFY(!Find<QPushButton>(&form, "btnCancel")->isEnabled());
}

void VendorScreensTest::cancelStopsASlowDownloadAndKeepsDayFiles() {
    World w;
    w.config->GetDataHITNAN = "2";
    QCOMPARE(StoreVendorAccount(*w.config, "2", "user@mail.test", "pass1234"), 0);
    // This day file exists before the run, and the cancelled run must leave its content as it is.
    WriteFile(w.dir / "HITNAN/2025/0105.DAT", "KEEP\r\n");
    fakevendor::Behaviour b;
    // The slow answer holds the download for 20 s, far longer than the 5 s the cancel is given
    // below.
    b.download = fakevendor::DownloadAnswer::Slow;
    b.slowMs = 20000;
    w.site.Configure(b);
    TfrmDownload form(Side::NAR, w.Env());
    Find<QComboBox>(&form, "cboShisuKubun")->setCurrentIndex(1);
    QSignalSpy finished(&form, &TfrmDownload::RunFinished);
    Find<QPushButton>(&form, "btnStart")->click();
    // Waits until the server has seen the download request, so the cancel reaches a download in
    // flight.
    QTRY_VERIFY_WITH_TIMEOUT(!w.site.RequestsTo("/ProviderIndexDownload.do").empty(), 10000);
    // The form answers while the download runs, and its buttons say so.
    QVERIFY(form.Running());
    QVERIFY(!Find<QPushButton>(&form, "btnClose")->isEnabled());
    Find<QPushButton>(&form, "btnCancel")->click();
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.takeFirst().at(0).toInt(), -901);
    QVERIFY(w.prompter.Saw("ダウンロードがキャンセルされました"));
    QVERIFY(MemoLines(&form).contains(QStringLiteral("　指数データ ダウンロード処理キャンセル")));
    QCOMPARE(ReadFile(w.dir / "HITNAN/2025/0105.DAT"), std::string("KEEP\r\n"));
}

void VendorScreensTest::vendorChoiceThroughTheRealDialog() {
    World w;
    // Only a code-2 account exists and HITJRA has no vendor set, so the run opens the vendor
    // choice.
    QCOMPARE(StoreVendorAccount(*w.config, "2", "user@mail.test", "pass1234"), 0);
    TfrmDownload form(Side::JRA, w.Env());
    Find<QComboBox>(&form, "cboShisuKubun")->setCurrentIndex(2);
    // Armed before the run, because the choice dialog is modal and opens during it.
    ClickInNextModal("btnGetDataVN");
    QCOMPARE(RunAndWait(form), 0);
    // The choice is stored only for the kind that ran, HITJRA; ABVJRA stays empty.
    QCOMPARE(w.config->GetDataHITJRA, std::string("2"));
    QCOMPARE(w.config->GetDataABVJRA, std::string(""));
    // The download request carries the code-2 account's mail in query parameter m.
    QCOMPARE(w.site.RequestsTo("/ProviderIndexDownload.do").at(0).query.at("m"), std::string("user@mail.test"));

    // Cancelling the choice stops the run with the abort line.
    w.config->GetDataABVJRA.clear();
    Find<QComboBox>(&form, "cboShisuKubun")->setCurrentIndex(1);
    ClickInNextModal("btnCancel");
    QCOMPARE(RunAndWait(form), -901);
    QCOMPARE(MemoLines(&form).last(), QStringLiteral("*** 処理を中止しました ***"));
}

void VendorScreensTest::computerIndexInThePlainDialogContactsNoServer() {
    World w;
    TfrmDownload form(Side::NAR, w.Env());
    auto* kinds = Find<QComboBox>(&form, "cboShisuKubun");
    kinds->setCurrentIndex(0);
    // Index 0 is NKNNAN.
    QCOMPARE(Find<QComboBox>(&form, "cboShoriKubun")->itemText(1), QStringLiteral("過去データ （2016年3月配信終了）"));
    // There is no RunAndWait here: the click ends at once with memo lines and starts no run, so
    // the lines are read right after it.
    Find<QPushButton>(&form, "btnStart")->click();
    const QStringList lines = MemoLines(&form);
    QVERIFY(lines.contains(QStringLiteral("日刊コンピ指数は２０１６年３月末で配信終了となりました。")));
    QVERIFY(lines.contains(QStringLiteral("「UmaConn」のインストールとサービスの加入が必要です")));
    QVERIFY(!form.Running());
    // An empty request list shows that the fake server was never contacted.
    QVERIFY(w.site.Requests().empty());
}

void VendorScreensTest::notReadyClosesAndAuthErrorOffersTheOptions() {
    World w;
    w.config->GetDataABVJRA = "3";
    QCOMPARE(StoreVendorAccount(*w.config, "3", "milda@mail.test", "pass1234"), 0);
    fakevendor::Behaviour b;
    // The Milda site's digit selects the answer. With '1' the run ends in -9001 and an alarm; with
    // '4', set below, it ends in -904.
    b.mildaDigit = '1';
    w.site.Configure(b);
    DownloadEnvironment env = w.Env();
    std::vector<AuthErrorAlarm> alarms;
    // Collects each alarm and returns true. After this, the test expects the options hook to have
    // been called once.
    env.alarm = [&](const AuthErrorAlarm& a) {
        alarms.push_back(a);
        return true;
    };
    {
        // The first form lives in its own block, so it is destroyed before the second one is built
        // on the same env.
        TfrmDownload form(Side::JRA, env);
        // The form is shown so that isVisible can tell whether the run closed it.
        form.show();
        Find<QComboBox>(&form, "cboShisuKubun")->setCurrentIndex(1);
        QCOMPARE(RunAndWait(form), -9001);
        QCOMPARE(alarms.size(), size_t(1));
        QCOMPARE(alarms[0].line2, std::string("またはパスワードが違います。"));
        QCOMPARE(w.optionsOpened, 1);
        // The auth error leaves the form open, while the not-ready answer below closes it.
        QVERIFY(form.isVisible());
    }
    b.mildaDigit = '4';
    w.site.Configure(b);
    TfrmDownload form(Side::JRA, env);
    form.show();
    Find<QComboBox>(&form, "cboShisuKubun")->setCurrentIndex(1);
    QCOMPARE(RunAndWait(form), -904);
    QVERIFY(w.prompter.Saw("対象データが準備できていません。\r\n販売元に問い合わせて下さい。"));
    QVERIFY(!form.isVisible());
}

void VendorScreensTest::pastDataSelectionPages() {
    ScriptedPrompter prompter;
    // Start month 202504, kind HITNAN, seen on 2025-11-03. With these, both of the first two pages
    // are visible.
    TfrmKakoDataSelect dialog("202504", "0", "HITNAN", {2025, 11, 3}, prompter);
    QTabWidget* pages = dialog.Pages();
    QVERIFY(pages->isTabVisible(0));
    QVERIFY(pages->isTabVisible(1));
    QCOMPARE(pages->currentIndex(), 0);
    auto* quarters = Find<QTableWidget>(&dialog, "grdThreeMonths");
    // Two quarter rows, newest first. Row 0 is July to September 2025, and row 1, selected below,
    // gives month 4.
    QCOMPARE(quarters->rowCount(), 2);
    QCOMPARE(quarters->item(0, 0)->text(), QStringLiteral("2025年 7～ 9月分"));
    pages->setCurrentIndex(1);
    quarters->selectRow(1);
    Find<QPushButton>(&dialog, "btnOK")->click();
    QVERIFY(dialog.Result().has_value());
    QCOMPARE(dialog.Result()->unit, 2);
    QCOMPARE(dialog.Result()->month, 4);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // NKNJRA from 201401 seen on 2016-08-01 hides both quarter pages and opens on page 2, whose
    // year grid starts at 2016.
    TfrmKakoDataSelect nkn("201401", "0", "NKNJRA", {2016, 8, 1}, prompter);
    QVERIFY(!nkn.Pages()->isTabVisible(0));
    QVERIFY(!nkn.Pages()->isTabVisible(1));
    QCOMPARE(nkn.Pages()->currentIndex(), 2);
    QCOMPARE(Find<QTableWidget>(&nkn, "grdYear")->item(0, 0)->text(), QStringLiteral("2016年分"));

    // A five-digit month is refused by a prompt raised during construction.
    TfrmKakoDataSelect bad("20101", "0", "ABVJRA", {2025, 1, 1}, prompter);
    QVERIFY(prompter.Saw("提供年月の桁数が正しくありません"));
}

void VendorScreensTest::optionsDialogStoresPerKindAndAccounts() {
    World w;
    w.config->GetDataHITJRA = "3";
    // An old Brantis account that the dialog later overwrites.
    QCOMPARE(StoreVendorAccount(*w.config, "1", "BR1", "old"), 0);
    {
        TfrmOption dialog(*w.config, *w.sisu, w.prompter, w.users.get(),
                          [&](const std::string& u) { w.opened.push_back(u); });
        dialog.show();
        QVERIFY(!dialog.findChild<QTabWidget*>(QStringLiteral("pagOption"))->isTabVisible(1)); // no JV-Link
        auto* kinds = Find<QComboBox>(&dialog, "cboShisuKubun");
        kinds->setCurrentIndex(1); // ABVJRA: no vendor yet, nothing checked, no account enabled
        QVERIFY(!Find<QRadioButton>(&dialog, "radBrantis")->isChecked());
        QVERIFY(!Find<QLineEdit>(&dialog, "edtID")->isEnabled());
        Find<QRadioButton>(&dialog, "radBrantis")->click();
        QVERIFY(Find<QLineEdit>(&dialog, "edtID")->isEnabled());
        QVERIFY(!Find<QLineEdit>(&dialog, "edtVNID")->isEnabled());
        kinds->setCurrentIndex(2); // HITJRA keeps Milda
        QVERIFY(Find<QRadioButton>(&dialog, "radMilda")->isChecked());

        // A masked password starts anew with the first key and is shown while typed.
        auto* pass = Find<QLineEdit>(&dialog, "edtPassword");
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        // Enabled and focused by hand so the key clicks reach the edit.
        pass->setEnabled(true);
        pass->setFocus();
        // Two trailing blanks are typed to show that the stored password loses them.
        QTest::keyClicks(pass, QStringLiteral("abc  "));
        QCOMPARE(pass->text(), QStringLiteral("abc  "));
        QCOMPARE(pass->echoMode(), QLineEdit::Normal);
        Find<QLineEdit>(&dialog, "edtID")->setText(QStringLiteral("BR7"));
        // Enabled by hand so the click goes through. It opens the fake base URL plus
        // /TopPageRegist.do.
        Find<QPushButton>(&dialog, "btnVarnello")->setEnabled(true);
        Find<QPushButton>(&dialog, "btnVarnello")->click();
        QCOMPARE(w.opened.back(), w.site.BaseUrl() + "/TopPageRegist.do");
        // OK stores the edits; leaving the block then destroys the dialog.
        Find<QPushButton>(&dialog, "btnOK")->click();
    }
    // Three characters are fine here (the options dialog checks no length); trailing blanks go.
    QCOMPARE(w.config->BrantisPass, std::string("abc"));
    QCOMPARE(w.config->BrantisID, std::string("BR7"));
    // ABVJRA takes code 1 from the Brantis radio click, while HITJRA keeps its 3.
    QCOMPARE(w.config->GetDataABVJRA, std::string("1"));
    QCOMPARE(w.config->GetDataHITJRA, std::string("3"));
    // The password comes back through the secret store, yet the text is absent from registry.ini.
    // The vendor choice is written to Varnello.ini.
    QCOMPARE(w.users->ReadString("BrantisPass").value_or(""), std::string("abc"));
    QVERIFY(ReadFile(w.dir / "Varnello.ini").find("GetDataABVJRA=1") != std::string::npos);
    QVERIFY(ReadFile(w.dir / "registry.ini").find("abc") == std::string::npos);

    // Cancel keeps everything.
    TfrmOption again(*w.config, *w.sisu, w.prompter, w.users.get(), {});
    Find<QComboBox>(&again, "cboShisuKubun")->setCurrentIndex(1);
    Find<QRadioButton>(&again, "radVarnello")->click();
    // Cancel drops the Varnello choice made for ABVJRA.
    Find<QPushButton>(&again, "btnCancel")->click();
    QCOMPARE(w.config->GetDataABVJRA, std::string("1"));
}

void VendorScreensTest::optionsConnectionPageChecksAndStores() {
    World w;
    // Snapshot taken to show that a refused OK writes nothing to the ini.
    const std::string before = ReadFile(w.dir / "Varnello.ini");
    std::filesystem::create_directories(w.dir / "solv");
    const std::string pass = "Sv9#fresh";
    auto open = [&] {
        // Each call builds and shows a fresh dialog, which reads whatever is stored at that
        // moment.
        auto d = std::make_unique<TfrmOption>(*w.config, *w.sisu, w.prompter, w.users.get(), [](const std::string&) {});
        d->show();
        return d;
    };
    auto edit = [](QWidget* d, const char* name) { return Find<QLineEdit>(d, name); };
    {
        auto d = open();
        QCOMPARE(edit(d.get(), "edtSiteProduct")->text(), QString::fromStdString(w.site.BaseUrl()));
        QCOMPARE(edit(d.get(), "edtServicePass")->echoMode(), QLineEdit::Password);
        // One refused value among good ones: nothing is stored, each refusal is named with its
        // reason, and the refused edits show their stored values again.
        struct Case {
            const char* edit;
            std::string value;
            const char* reason; // nullptr: accepted
        } cases[] = {
            {"edtSiteBrantis", "https://brantis.example/", nullptr},
            {"edtSiteMilda", "http://milda.example", "http:// はこのコンピュータのサイト"},
            {"edtSiteProduct", "http://127.0.0.1:9/", nullptr},
            {"edtCAFile", (w.dir / "missing.pem").string(), "ファイルが見つかりません"},
            {"edtServiceMail", "svc2@varnello.test", nullptr},
        };
        // All values go in before a single OK, so the two refusals must also hold back the three
        // good values.
        for (const Case& c : cases)
            edit(d.get(), c.edit)->setText(QString::fromStdString(c.value));
        // The folder comes from the chooser.
        w.prompter.QueueFileName((w.dir / "solv").string());
        // The chooser button takes the name queued in the prompter.
        Find<QPushButton>(d.get(), "btnSolvantaDir")->click();
        QCOMPARE(edit(d.get(), "edtSolvantaDir")->text(), QString::fromStdString((w.dir / "solv").string()));
        auto* password = edit(d.get(), "edtServicePass");
        password->setFocus();
        QTest::keyClicks(password, QString::fromStdString(pass));
        QCOMPARE(password->echoMode(), QLineEdit::Normal); // shown while typed

        // The first OK is refused: the result stays 0 and the ini is byte for byte unchanged.
        Find<QPushButton>(d.get(), "btnOK")->click();
        QCOMPARE(d->result(), 0);
        QCOMPARE(ReadFile(w.dir / "Varnello.ini"), before);
        // The last prompt holds every refusal reason.
        const std::string warning = w.prompter.ShownTexts().back().text;
        for (const Case& c : cases) {
            if (!c.reason) continue;
            QVERIFY2(warning.find(c.reason) != std::string::npos, warning.c_str());
            // Refused edits show their stored values again: Milda its base URL from the ini, and
            // the CA file an empty text, since World never set one.
            QCOMPARE(edit(d.get(), c.edit)->text(),
                     QString::fromStdString(std::string(c.edit) == "edtSiteMilda" ? w.site.BaseUrl() : ""));
        }
        // The second OK has the refused edits reverted, so every value passes and the dialog
        // accepts.
        Find<QPushButton>(d.get(), "btnOK")->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
    }
    IniFile ini(w.dir / "Varnello.ini");
    QVERIFY(ini.Load());
    QCOMPARE(ini.ReadString("VendorSites", "Brantis", ""), std::string("https://brantis.example"));
    QCOMPARE(ini.ReadString("VendorSites", "Milda", ""), w.site.BaseUrl());
    QCOMPARE(ini.ReadString("VendorSites", "Product", ""), std::string("http://127.0.0.1:9"));
    QCOMPARE(ini.ReadString("VendorSites", "ServiceMail", ""), std::string("svc2@varnello.test"));
    // The folder is stored under CustomSetting and the sites under VendorSites, and the config
    // field is updated as well.
    QCOMPARE(ini.ReadString("CustomSetting", "SolvantaDir", ""), (w.dir / "solv").string());
    QCOMPARE(w.config->SolvantaDir, (w.dir / "solv").string());
    // The password is in the keychain only.
    QCOMPARE(w.users->ReadString(kServicePassName).value_or(""), pass);
    // The new password must appear in none of the ini, the registry file or either log.
    for (const char* file : {"Varnello.ini", "registry.ini", "logs/error.log", "logs/stdout.log"})
        QVERIFY2(ReadFile(w.dir / file).find(pass) == std::string::npos, file);
    // A download now uses what the page stored.
    QCOMPARE(LoadVendorSites(*w.config).brantis, std::string("https://brantis.example"));
    QCOMPARE(LoadServiceAccount(*w.config, w.users.get()).id, std::string("svc2@varnello.test"));

    // Opened again: the stored values; the password masked.
    auto d = open();
    QCOMPARE(edit(d.get(), "edtSiteBrantis")->text(), QStringLiteral("https://brantis.example"));
    QCOMPARE(edit(d.get(), "edtSolvantaDir")->text(), QString::fromStdString((w.dir / "solv").string()));
    QCOMPARE(edit(d.get(), "edtServicePass")->echoMode(), QLineEdit::Password);
}

void VendorScreensTest::accountEntryChecksAndStores() {
    World w;
    TfrmVNIDEntry entry(*w.config, w.prompter);
    QCOMPARE(entry.windowTitle(), QStringLiteral("認証ID登録"));
    QCOMPARE(entry.PasswordEdit()->echoMode(), QLineEdit::Normal); // empty: shown while typed
    // a@b is three characters and is refused with the mail-address length message.
    entry.IdEdit()->setText(QStringLiteral("a@b"));
    entry.PasswordEdit()->setText(QStringLiteral("abcd"));
    entry.Register();
    QVERIFY(w.prompter.Saw("メールアドレスの桁数が不正です"));
    // The two trailing blanks on the ID are gone from the stored VarnelloID below.
    entry.IdEdit()->setText(QStringLiteral("user@mail.test  "));
    // abc is refused as too short here, while abcd passes below, unlike the options dialog, which
    // took three characters.
    entry.PasswordEdit()->setText(QStringLiteral("abc"));
    entry.Register();
    QVERIFY(w.prompter.Saw("パスワードの桁数が不正です"));
    // Refusals leave the dialog unaccepted.
    QCOMPARE(entry.result(), 0);
    // abcd with a trailing blank is stored as abcd.
    entry.PasswordEdit()->setText(QStringLiteral("abcd "));
    entry.Register();
    QVERIFY(w.prompter.Saw("登録されました"));
    QCOMPARE(entry.result(), int(QDialog::Accepted));
    QCOMPARE(w.config->VarnelloID, std::string("user@mail.test"));
    QCOMPARE(w.users->ReadString("VarnelloPass").value_or(""), std::string("abcd"));

    // The Brantis entry refuses a three-character ID.
    TfrmIDEntry brantis(*w.config, w.prompter);
    brantis.IdEdit()->setText(QStringLiteral("abc"));
    brantis.PasswordEdit()->setText(QStringLiteral("abcd"));
    brantis.Register();
    QVERIFY(w.prompter.Saw("IDの桁数が不正です"));

    // The vendor choice stores its value for the kind it was given.
    TfrmSelectGetData choice(*w.sisu, Side::NAR, "HITNAN");
    Find<QPushButton>(&choice, "Button1")->click();
    QCOMPARE(w.config->GetDataHITNAN, std::string("3"));
    QCOMPARE(choice.result(), int(QDialog::Accepted));
}

// Creates the QApplication the widgets need and runs each private slot as a test.
QTEST_MAIN(VendorScreensTest)
#include "VendorScreensTest.moc"
