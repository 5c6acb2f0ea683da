// Pictures of the JRA import dialog on a data folder, before and after a differential import:
//   link_dialog_shot DATA_DIR BEFORE.png AFTER.png [jra|nar]
// For looking at the screen under a virtual display (xvfb-run -a link_dialog_shot ...); the import
// really runs, so give it a copy of the data folder.
#include "acquisition/ui/TfrmLinkImport.h"

#include "frame/LinkDirs.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/FolderLink.h"
#include "platform/IniFile.h"
#include "support/ScriptedPrompter.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace varnello;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: link_dialog_shot DATA_DIR BEFORE.png AFTER.png [jra|nar]\n");
        return 2;
    }
    const std::filesystem::path dataDir = argv[1];
    const bool nar = argc > 4 && std::string(argv[4]) == "nar";
    TConfig config(dataDir, nullptr);
    config.LoadFromIni();
    TErrorLog log(dataDir / "logs", nullptr);
    test::ScriptedPrompter prompter;
    IniFile ini(config.IniPath());
    ini.Load();
    const LinkDirs dirs = ReadLinkDirs(ini, dataDir);
    std::unique_ptr<TfrmLinkImport> f;
    if (nar)
        f = std::make_unique<TfrmNVLink>(config, &log, prompter, std::make_unique<FolderLink>(LinkKind::NV, dirs.nv));
    else
        f = std::make_unique<TfrmJVLink>(config, &log, prompter, std::make_unique<FolderLink>(LinkKind::JV, dirs.jv));
    f->show();
    QTimer::singleShot(500, [&] {
        f->grab().save(QString::fromLocal8Bit(argv[2]));
        f->findChild<QPushButton*>(QStringLiteral("btnExecDownload"))->click();
        QTimer::singleShot(300, [&] {
            f->grab().save(QString::fromLocal8Bit(argv[3]));
            app.quit();
        });
    });
    return app.exec();
}
