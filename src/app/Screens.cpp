#include "app/Screens.h"

#include "acquisition/LinkFetchJob.h"
#include "acquisition/ui/TfrmLinkImport.h"
#include "app/TfrmMain.h"
#include "betting/BetgateGateway.h"
#include "betting/PracticeRakutenAccount.h"
#include "betting/TTohyoKaime.h"
#include "betting/ui/TfrmIpatNinshoCode.h"
#include "betting/ui/TfrmShushiKanri.h"
#include "betting/ui/TfrmTohyo.h"
#include "frame/ui/BackgroundTask.h"
#include "frame/ui/UiThreadPrompter.h"
#include "frame/ui/WindowLookup.h"
#include "index/TSisu.h"
#include "index/VendorAccounts.h"
#include "index/ui/TfrmDownload.h"
#include "index/ui/TfrmInputCompi.h"
#include "index/ui/TfrmOption.h"
#include "platform/FolderLink.h"
#include "platform/Prompter.h"
#include "racelist/RaceListBuilder.h"
#include "racelist/ui/TfrmRaceIchiran.h"
#include "simulation/ui/TfrmJyokenSearch.h"
#include "simulation/ui/TfrmSimulation.h"
#include "store/ui/TfrmSelectKaisaibi.h"

#include <QAction>
#include <QPointer>
#include <QUrl>

namespace varnello::screens {

namespace {

// The real-time data-mining steps of today into MINTIM and MINOPP through JV-Link. The race list's
// timer asks for it and waits for the number: the fetch runs on a worker while the screens go on
// painting (no user input meanwhile, so nothing else starts); its questions are asked on the
// window's thread.
int FetchMiningToday(TfrmMain& main) {
    const auto link = MakeLink(main.Links(), LinkKind::JV, main.Config().ProgramDir / "logs");
    LinkFetchRequest request;
    request.side = Side::JRA;
    request.family = LinkFetchFamily::Mining;
    request.mode = LinkFetchMode::MiningTodayOnly;
    UiThreadPrompter prompter(&main, main.Prompt());
    ImportProgress progress; // nothing to show
    BackgroundTask task(&main);
    return task.RunAndWait(
        [&] {
            return RunLinkFetchJob(request, *link, main.Config(), &main.ErrorLog(), &prompter, progress, task.Token())
                .result;
        },
        QEventLoop::ExcludeUserInputEvents);
}

} // namespace

const char* RaceDaySelectionCaption(Side side) {
    return side == Side::JRA ? "中央開催日選択" : "南関東開催日選択";
}

QWidget* NewRaceDaySelection(TfrmMain& main, Side side) {
    auto* select = new TfrmSelectKaisaibi(main.Config(), *main.Sisu(), main.Prompt(), main.Progress());
    TfrmMain* mainWindow = &main;
    select->SetOpenRaceList([mainWindow](const TfrmSelectKaisaibi::ChosenDay& chosen) {
        const Date day{std::stoi(chosen.yyyy), std::stoi(chosen.mm), std::stoi(chosen.dd)};
        bool created = false;
        QWidget* w = mainWindow->OpenScreen(QStringLiteral("frmRaceIchiran"), [&] {
            created = true;
            auto* list = qobject_cast<TfrmRaceIchiran*>(NewRaceList(*mainWindow, chosen.side, day, std::string()));
            if (list) list->SetRaceDayTitle(chosen.title);
            return list;
        });
        // An open race list is told the new side and day.
        auto* list = qobject_cast<TfrmRaceIchiran*>(w);
        if (!list || created) return;
        list->SetSide(chosen.side);
        list->SetRaceDayTitle(chosen.title);
        list->ShowRaceDay(chosen.yyyy, chosen.mm, chosen.dd);
    });
    select->SetOpenInputCompi([mainWindow](const TfrmSelectKaisaibi::ChosenDay& chosen) {
        const Date day{std::stoi(chosen.yyyy), std::stoi(chosen.mm), std::stoi(chosen.dd)};
        QWidget* w = mainWindow->OpenScreen(QStringLiteral("frmInputCompi"),
                                            [mainWindow] { return NewInputCompi(*mainWindow); });
        if (w) SetInputCompiDay(w, chosen.side, day);
    });
    select->SetSelectionSide(side);
    return select;
}

namespace {

// The race list with every hook wired, whoever opens it (the race-day selection, the race search,
// the simulation): the same window serves all of them in turn.
TfrmRaceIchiran* MakeRaceList(TfrmMain& main) {
    auto* list = new TfrmRaceIchiran(RaceListServices{main.Config(), *main.Sisu(), main.Prompt(), &main.ErrorLog(),
                                                      &main.Exceptions(), main.Progress()});
    TfrmMain* mainWindow = &main;
    list->SetTohyoSender([mainWindow](Side s, const TohyoHandOff& rows) { SendToVotingScreen(*mainWindow, s, rows); });
    // "ｵｯｽﾞ取得": the real-time odds of one race through the side's import window (made hidden
    // when it is not open).
    list->SetOddsFetcher([mainWindow](Side s, const std::string& course, int race, const Date& date) {
        TfrmLinkImport* link = s == Side::JRA ? static_cast<TfrmLinkImport*>(TfrmJVLink::Ensure(mainWindow))
                                              : static_cast<TfrmLinkImport*>(TfrmNVLink::Ensure(mainWindow));
        if (!link) throw std::runtime_error("オッズ取得画面を開けません");
        return link->FetchRaceOdds(course, race, date);
    });
    // The timed real-time fetch of a data-mining kind (armed by the list itself).
    list->SetSokuhoFetcher([mainWindow] { return FetchMiningToday(*mainWindow); });
    return list;
}

TfrmRaceIchiran* OpenRaceList() {
    return qobject_cast<TfrmRaceIchiran*>(FormByName(QStringLiteral("frmRaceIchiran")));
}

} // namespace

QWidget* NewRaceList(TfrmMain& main, Side side, const Date& day, const std::string& kindCode) {
    TfrmRaceIchiran* list = MakeRaceList(main);
    // A kind given by code becomes the side's selected kind; otherwise the saved one is shown.
    for (int k = 0; !kindCode.empty() && k < main.Sisu()->KindCount(side); ++k)
        if (main.Sisu()->Code(side, k) == kindCode)
            (side == Side::JRA ? main.Config().JRASelectSisuNum : main.Config().NARSelectSisuNum) = k;
    list->SetSide(side);
    list->ShowRaceDay(day);
    return list;
}

QWidget* NewRaceSearch(TfrmMain& main) {
    RaceSearchScreenContext c;
    c.config = &main.Config();
    c.sisu = main.Sisu();
    c.prompter = &main.Prompt();
    TfrmMain* frame = &main;
    // The races found are shown by the race list in its search mode.
    c.showResults = [frame](Side side, int kindPosition, const std::vector<std::string>& lines) {
        QWidget* w = frame->OpenScreen(QStringLiteral("frmRaceIchiran"), [frame] { return MakeRaceList(*frame); });
        auto* list = qobject_cast<TfrmRaceIchiran*>(w);
        if (!list) return;
        list->BeginSearchMode(side, kindPosition);
        for (const std::string& line : lines)
            list->AddSearchRace(line);
        list->EndSearchMode();
    };
    return new TfrmJyokenSearch(std::move(c));
}

QWidget* NewSimulation(TfrmMain& main) {
    SimulationScreenContext c;
    c.config = &main.Config();
    c.sisu = main.Sisu();
    c.prompter = &main.Prompt();
    c.log = &main.Exceptions();
    TfrmMain* frame = &main;
    // A result row opens the race list of its day: a new one, or the open one told the day.
    c.openRaceList = [frame](Side side, const Date& day, const std::string& kindCode) {
        bool created = false;
        QWidget* w = frame->OpenScreen(QStringLiteral("frmRaceIchiran"), [&] {
            created = true;
            return NewRaceList(*frame, side, day, kindCode);
        });
        auto* list = qobject_cast<TfrmRaceIchiran*>(w);
        if (!list || created) return;
        for (int k = 0; !kindCode.empty() && k < frame->Sisu()->KindCount(side); ++k)
            if (frame->Sisu()->Code(side, k) == kindCode)
                (side == Side::JRA ? frame->Config().JRASelectSisuNum : frame->Config().NARSelectSisuNum) = k;
        list->SetSide(side);
        list->ShowRaceDay(day);
    };
    return new TfrmSimulation(std::move(c));
}

QWidget* NewBettingHistory(TfrmMain& main) {
    return new TfrmShushiKanri(main.Config(), main.Prompt(), &main.ErrorLog());
}

QWidget* NewInputCompi(TfrmMain& main) {
    if (!main.Sisu()) return nullptr;
    return new TfrmInputCompi(main.Config(), *main.Sisu(), main.Prompt());
}

void SetInputCompiDay(QWidget* inputCompi, Side side, const Date& day) {
    // An open window with unsaved entries asks first; it keeps its day when that save fails.
    if (auto* form = qobject_cast<TfrmInputCompi*>(inputCompi)) form->OpenDay(side, day.year, day.month, day.day);
}

namespace {
void OpenUrl(TfrmMain& main, const std::string& url);
} // namespace

QWidget* NewVotingScreen(TfrmMain& main) {
    TohyoScreenContext c;
    c.config = &main.Config();
    c.prompter = &main.Prompt();
    c.exceptions = &main.Exceptions();
    c.log = &main.ErrorLog();
    c.progress = main.Progress();
    c.lastSize = &main.LastScreenSize(QStringLiteral("frmTohyo"));
    TfrmMain* frame = &main;
    // "ｵｯｽﾞ取得": the real-time odds of one race through the side's import window.
    c.fetchOdds = [frame](Side s, const std::string& course, int race, const Date& date) {
        TfrmLinkImport* link = s == Side::JRA ? static_cast<TfrmLinkImport*>(TfrmJVLink::Ensure(frame))
                                              : static_cast<TfrmLinkImport*>(TfrmNVLink::Ensure(frame));
        if (!link) throw std::runtime_error("オッズ取得画面を開けません");
        return link->FetchRaceOdds(course, race, date);
    };
    c.askIpatCodes = [frame] { return RunIpatCodeSettings(*frame); };
    c.openUmaConnInstaller = [frame] {
        std::string site = LoadVendorSites(frame->Config()).product;
        if (site.empty()) site = "https://www.varnello.jp";
        while (!site.empty() && site.back() == '/')
            site.pop_back();
        OpenUrl(*frame, site + "/NAR-VAN/UmaConn/UmaConn.msi");
    };
    c.askUwagaki = [frame](UwagakiKind kind, const std::string& fileName) {
        TfrmUwagakiKakunin dialog(kind, QString::fromStdString(fileName), frame);
        dialog.exec();
        return dialog.Answer();
    };
    // The vote sender lives as long as the screen's hooks: one login to Rakuten serves every page
    // and every vote, and bets of a page that may have been bought are remembered between votes.
    struct Sender {
        BetgateGateway ipat;
        TTohyoKaime kaime;
        explicit Sender(TfrmMain& m)
            : ipat(&m), kaime({&m.Config(), &m.ErrorLog(), &ipat, nullptr, [&m] { return RunIpatCodeSettings(m); }}) {}
    };
    auto sender = std::make_shared<Sender>(main);
    auto nvLink = [frame]() -> LinkComponent* {
        TfrmNVLink* window = frame->Config().NVLinkAvailable ? TfrmNVLink::Ensure(frame) : nullptr;
        return window ? &window->Link() : nullptr;
    };
    auto outcome = [](const TohyoSendResult& r) {
        TohyoSendOutcome o;
        o.state = r.state == TohyoSendState::Done          ? TohyoSendOutcome::State::Done
                  : r.state == TohyoSendState::Stopped     ? TohyoSendOutcome::State::Stopped
                  : r.state == TohyoSendState::MaybeBought ? TohyoSendOutcome::State::MaybeBought
                                                           : TohyoSendOutcome::State::ResendWarning;
        o.message = r.message;
        return o;
    };
    c.sendVote = [sender, nvLink, outcome](Side side, const std::vector<TohyoRow>& rows, const Date& day,
                                           bool resendConfirmed) {
        if (side == Side::JRA)
            return outcome(sender->kaime.SendJRA(TTohyoKaime::JraRecords(rows), kTohyoLimitJra, day, resendConfirmed));
        sender->kaime.SetNVLink(nvLink());
        return outcome(sender->kaime.SendNAR(TTohyoKaime::NarRecords(rows), kTohyoLimitNar, day, resendConfirmed));
    };
    c.queryBalance = [sender, nvLink](Side side) {
        TohyoBalance b;
        if (side == Side::JRA) {
            int32_t zanKen = 0, zanBet = 0;
            b.result =
                sender->kaime.GetIpatZandaka(b.konyuGendogaku, b.konyuKingaku, b.haraimodoshiKingaku, zanKen, zanBet);
        } else {
            sender->kaime.SetNVLink(nvLink());
            NarZandaka z;
            b.result = sender->kaime.GetNarZandaka(z);
            b.konyuGendogaku = z.konyuGendogaku;
            b.konyuKingaku = z.konyuKingaku;
            b.haraimodoshiKingaku = z.haraimodoshiKingaku;
        }
        return b;
    };
    c.accountNote = [frame](Side side) -> std::string {
        if (side == Side::JRA) return IpatPracticeMode() ? kIpatPracticeNotice : "";
        return PracticeRakutenAccountExists(frame->Links().nv) ? kPracticeAccountNotice : "";
    };
    auto* screen = new TfrmTohyo(std::move(c));
    // The NV-Link import window serves NAR odds and votes; it is made hidden when UmaConn is there.
    if (main.Config().NVLinkAvailable) TfrmNVLink::Ensure(frame);
    return screen;
}

void SendToVotingScreen(TfrmMain& main, Side side, const TohyoHandOff& rows) {
    auto* voting = qobject_cast<TfrmTohyo*>(
        main.OpenScreen(QStringLiteral("frmTohyo"), [&main] { return NewVotingScreen(main); }));
    if (!voting) return;
    voting->ReceiveHandOff(side, rows);
}

namespace {

void OpenUrl(TfrmMain& main, const std::string& url) {
    main.SetWebOpenAddress(QUrl(QString::fromStdString(url)));
    if (QAction* open = main.Action(QStringLiteral("actWebOpen"))) open->trigger();
}

DownloadEnvironment DownloadEnv(TfrmMain& main) {
    DownloadEnvironment env;
    env.config = &main.Config();
    env.sisu = main.Sisu();
    env.prompter = &main.Prompt();
    env.users = main.Users();
    env.exceptions = &main.Exceptions();
    env.openUrl = [&main](const std::string& url) { OpenUrl(main, url); };
    env.openOptions = [&main] { RunOptions(main); };
    env.errorLog = &main.ErrorLog();
    // An open race list shows the new day files: it switches to the side and the kind chosen
    // here, and shows its day again when it showed one of this side.
    env.reloadRaceList = [](Side side, int) {
        auto* list = OpenRaceList();
        if (!list) return;
        const bool sameSide = list->CurrentSide() == side && !list->SearchMode();
        const Date shown = list->Result().date;
        list->SetSide(side);
        if (sameSide && shown.IsValid()) list->ShowRaceDay(shown);
    };
    return env;
}

} // namespace

void RunIndexDownload(TfrmMain& main, Side side) {
    if (!main.Sisu()) return;
    TfrmDownload dialog(side, DownloadEnv(main), &main);
    dialog.exec();
}

void RunLinkIndexDownload(TfrmMain& main, Side side, LinkDownloadMode mode) {
    if (!main.Sisu()) return;
    const bool manualEntry = mode == LinkDownloadMode::ManualEntryData;
    if (side == Side::JRA) {
        TfrmDownloadJV dialog(manualEntry, DownloadEnv(main), &main);
        dialog.exec();
    } else {
        TfrmDownloadNV dialog(manualEntry, DownloadEnv(main), &main);
        dialog.exec();
    }
}

void ShowImportWindow(TfrmMain& main, Side side) {
    TfrmLinkImport* window = side == Side::JRA ? static_cast<TfrmLinkImport*>(TfrmJVLink::ShowDialog(&main))
                                               : static_cast<TfrmLinkImport*>(TfrmNVLink::ShowDialog(&main));
    // An open race list of the side shows what an import stored (odds, payouts, changes) at once.
    if (!window || window->property("reloadsRaceList").toBool()) return;
    window->setProperty("reloadsRaceList", true);
    QObject::connect(window, &TfrmLinkImport::ImportFinished, window, [side](int) {
        TfrmRaceIchiran* list = OpenRaceList();
        if (list && list->CurrentSide() == side) list->Reload();
    });
}

void RunOptions(TfrmMain& main) {
    if (!main.Sisu()) return;
    TfrmOption dialog(
        main.Config(), *main.Sisu(), main.Prompt(), main.Users(),
        [&main](const std::string& url) { OpenUrl(main, url); }, &main);
    // An open race list follows the timed-fetch settings at once.
    dialog.onSaved = [] {
        if (TfrmRaceIchiran* list = OpenRaceList()) list->TimerSettingsChanged();
    };
    dialog.exec();
}

bool RunIpatCodeSettings(TfrmMain& main) {
    return RunIpatNinshoCode(main.Config(), main.Users(), main.Prompt(), &main.Exceptions(), &main);
}

void RunSokuPatDeposit(TfrmMain& main) {
    if (IpatPracticeMode()) {
        main.Prompt().Information(std::string(kIpatPracticeNotice) + "\r\n練習用の口座に入金は要りません。");
        return;
    }
    BetgateGateway gate(&main);
    TTohyoKaime sender(
        {&main.Config(), &main.ErrorLog(), &gate, nullptr, [&main] { return RunIpatCodeSettings(main); }});
    // The library takes the call and opens nothing itself: the deposit is made on the IPAT site.
    if (sender.SokuPatNyukin() != 0) return;
    if (main.Prompt().AskYesNo(MessageKind::Confirmation,
                               "即PAT入金はIPATのサイトの入金指示から行います。\r\nIPATのサイトを開きますか？"))
        if (QAction* open = main.Action(QStringLiteral("actWebOpenInetIDNyuryoku"))) open->trigger();
}

} // namespace varnello::screens
