// Pictures of the JV-Link-side download dialog after a data-mining run over a generated link
// folder, and of the start-month dialog:
//   link_download_shot DOWNLOAD.png STARTMONTH.png
// For looking at the screens under a virtual display (xvfb-run -a link_download_shot ...). The
// fetch really runs, into a temporary data folder.
#include "DemoGenerator.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "index/TSisu.h"
#include "index/ui/TfrmDownload.h"
#include "index/ui/TfrmKakoDataInput.h"
#include "platform/Cp932.h"
#include "platform/FolderLink.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace varnello;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Both picture paths are required; otherwise the program prints its usage and exits with 2.
    if (argc < 3) {
        std::fprintf(stderr, "usage: link_download_shot DOWNLOAD.png STARTMONTH.png\n");
        return 2;
    }
    test::TempDir dir;
    const Date today = Now().date;
    demo::DemoOptions o;
    o.out = dir.Path();
    // JRA demo data from 20 days back to tomorrow, with two weeks of odds.
    o.from = today.AddDays(-20);
    o.to = today.AddDays(1);
    o.today = today;
    o.oddsWeeks = 2;
    o.nar = false;
    demo::GenerateDemoData(o);
    // The generated MINTIM and MINOPP folders are removed, so the pictured run starts without
    // them.
    std::filesystem::remove_all(dir / "MINTIM");
    std::filesystem::remove_all(dir / "MINOPP");
    TConfig config(dir.Path(), nullptr);
    config.LoadFromIni();
    // Set by hand so the dialog treats JV-Link as present.
    config.JVLinkAvailable = true;
    TSisu sisu(config, nullptr);
    sisu.LoadJraKinds();
    TErrorLog log(dir / "logs", nullptr);
    test::ScriptedPrompter prompter;

    DownloadEnvironment env;
    env.config = &config;
    env.sisu = &sisu;
    env.prompter = &prompter;
    env.errorLog = &log;
    TfrmDownloadJV download(false, env);
    auto* kinds = download.findChild<QComboBox*>(QStringLiteral("cboShisuKubun"));
    // Picks the collapsed mining entry by its caption instead of a fixed index.
    kinds->setCurrentIndex(kinds->findText(QString::fromUtf8(TSisu::kMiningCollapsedCaption)));
    TfrmKakoDataInput start("200109", "MINTIM", prompter);
    // Connected before the start click. On finish it prints the counts, then saves the download
    // picture, fills the start month with 2026/11 and saves that picture too. The 300 ms delays
    // let each window be laid out before it is grabbed.
    QObject::connect(&download, &TfrmDownload::RunFinished, [&](int result) {
        std::printf("link fetch result %d, %lld records, %zu day files\n", result,
                    static_cast<long long>(download.LastLinkFetch().records), download.LastLinkFetch().dayFiles.size());
        QTimer::singleShot(300, [&] {
            download.grab().save(QString::fromLocal8Bit(argv[1]));
            download.close();
            start.show();
            start.findChild<QLineEdit*>(QStringLiteral("edtYear"))->setText(QStringLiteral("2026"));
            start.findChild<QLineEdit*>(QStringLiteral("edtMonth"))->setText(QStringLiteral("11"));
            QTimer::singleShot(300, [&] {
                start.grab().save(QString::fromLocal8Bit(argv[2]));
                app.quit();
            });
        });
    });
    download.show();
    // Start is clicked from the event loop 300 ms after show, once exec is running.
    QTimer::singleShot(300, [&] { download.findChild<QPushButton*>(QStringLiteral("btnStart"))->click(); });
    return app.exec();
}
