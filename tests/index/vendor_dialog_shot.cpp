// Pictures of the options dialog and of a finished download against the fake vendor sites:
//   vendor_dialog_shot OPTIONS.png DOWNLOAD.png
// For looking at the screens under a virtual display (xvfb-run -a vendor_dialog_shot ...). The
// download really runs, into a temporary data folder.
#include "FakeVendor.h"
#include "frame/TConfig.h"
#include "index/TSisu.h"
#include "index/VendorAccounts.h"
#include "index/ui/TfrmDownload.h"
#include "index/ui/TfrmOption.h"
#include "platform/Cp932.h"
#include "platform/UserStore.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace varnello;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Both picture paths are required. With fewer arguments the program stops with exit code 2,
    // before the temporary folder or the fake site is created.
    if (argc < 3) {
        std::fprintf(stderr, "usage: vendor_dialog_shot OPTIONS.png DOWNLOAD.png\n");
        return 2;
    }
    test::TempDir dir;
    fakevendor::FakeVendor site;
    fakevendor::Behaviour b;
    b.bundle = fakevendor::Bundle(true, {"20250105", "20250106", "20250111"}, 12);
    // The fake vendor is configured first because its base URL goes into the ini below. That way
    // every vendor site entry points at this one server.
    site.Configure(b);
    // The item lists are stored as CP932 with CR LF line ends. Each line is one index kind of
    // comma-separated fields: three kinds on the JRA side, one on the NAR side.
    test::WriteFile(
        dir / "Data/itemjra.dat",
        Utf8ToCp932("日刊コンピ指数,NKNJRA,手入力用データ,201604,1,NKN101\r\nアビリティ指数,ABVJRA,競馬ブランティス,"
                    "201001,1,ABV101\r\nヒット指数,HITJRA,ミルダ,201204,1,HIT101\r\n"));
    test::WriteFile(dir / "Data/itemnan.dat", Utf8ToCp932("日刊コンピ指数,NKNNAN,手入力用データ,201604,1,NKN102\r\n"));
    test::WriteFile(dir / "Varnello.ini",
                    "[VendorSites]\r\nBrantis=" + site.BaseUrl() + "\r\nMilda=" + site.BaseUrl() + "\r\nProduct=" +
                        site.BaseUrl() + "\r\nServiceMail=svc@varnello.test\r\n[DataImport]\r\nJRASelectSisuNum=1\r\n");
    MemorySecretStore secrets;
    UserStore users(dir / "registry.ini", &secrets);
    // The service password goes through the user store, whose secrets here live in the in-memory
    // store.
    users.WriteString(kServicePassName, "svcpass1");
    TConfig config(dir.Path(), &users);
    // The ini and the store are loaded first, and the GetData fields are set after both, so
    // neither load can overwrite those values.
    config.LoadFromIni();
    config.LoadFromReg();
    config.GetDataABVJRA = "1";
    config.GetDataHITJRA = "3";
    // Each account is stored under the same value just given to GetDataABVJRA or GetDataHITJRA.
    StoreVendorAccount(config, "1", "BR123456", "pass1234");
    StoreVendorAccount(config, "3", "member@example.jp", "pass5678");
    // The kinds are loaded only after the config and accounts are complete, since TSisu is built
    // from that config.
    TSisu sisu(config, nullptr);
    sisu.LoadJraKinds();
    sisu.LoadNarKinds();
    test::ScriptedPrompter prompter;

    TfrmOption options(config, sisu, prompter, &users, {});
    options.show();
    // Selecting the second entry before the picture means the shot shows the dialog in that state
    // rather than its default.
    options.findChild<QComboBox*>(QStringLiteral("cboShisuKubun"))->setCurrentIndex(1);

    DownloadEnvironment env;
    env.config = &config;
    env.sisu = &sisu;
    env.prompter = &prompter;
    env.users = &users;
    TfrmDownload download(Side::JRA, env);
    // When the run ends, the result code and line count are printed. The picture is taken 300 ms
    // later, so the form can repaint its final state before the application quits.
    QObject::connect(&download, &TfrmDownload::RunFinished, [&](int result) {
        std::printf("download result %d, %d lines\n", result, download.LastDownload().lines);
        QTimer::singleShot(300, [&] {
            download.grab().save(QString::fromLocal8Bit(argv[2]));
            app.quit();
        });
    });
    // After 500 ms the options dialog has been laid out, so it is captured and then closed. The
    // download form is shown, and its start button is clicked 300 ms later; that starts the real
    // download, whose end fires RunFinished above.
    QTimer::singleShot(500, [&] {
        options.grab().save(QString::fromLocal8Bit(argv[1]));
        options.close();
        download.show();
        QTimer::singleShot(300, [&] { download.findChild<QPushButton*>(QStringLiteral("btnStart"))->click(); });
    });
    // The event loop only ends through app.quit in the RunFinished handler, so a run that never
    // finishes keeps the program open.
    return app.exec();
}
