// End to end on a demo folder against the fake IPAT service: the race list's "買い目抽出", the voting
// screen's even stakes and vote, the vote log, and the betting history judged against the stored
// payouts. The history's totals are checked against a computation of this test's own, from the
// payouts and refund flags of the index day file; and no IPAT code reaches any file of the folder.
// Then a race day walked as a user walks it, every screen opened by the program from its main
// window: the import of the link folder, the race search over both sides, the race-day selection,
// the odds fetch, "買い目抽出", the vote and the history, each screen showing what the one before
// wrote.
#include "betgate.h"

#include "DemoGenerator.h"
#include "FakeIpat.h"
#include "acquisition/ui/TfrmLinkImport.h"
#include "app/TfrmMain.h"
#include "betting/BetgateGateway.h"
#include "betting/ShushiKanri.h"
#include "betting/TTohyoKaime.h"
#include "betting/ui/TfrmShushiKanri.h"
#include "betting/ui/TfrmTohyo.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "frame/ui/WindowLookup.h"
#include "index/TSisu.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"
#include "racelist/BetModel.h"
#include "racelist/ui/TfrmRaceIchiran.h"
#include "simulation/ui/TfrmJyokenSearch.h"
#include "store/ui/TfrmSelectKaisaibi.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <map>

using namespace varnello;
using namespace varnello::test;
namespace fs = std::filesystem;

namespace {

int32_t Confirm(void*, const char16_t*, int32_t) {
    return 1;
}

// Every file below the folder with its size and time of change.
std::map<fs::path, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const fs::path& folder) {
    std::map<fs::path, std::pair<uintmax_t, fs::file_time_type>> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[e.path()] = {e.file_size(), e.last_write_time()};
    return out;
}

int Number(std::string_view line, size_t pos, size_t len) {
    int v = 0;
    for (size_t i = pos - 1; i < pos - 1 + len && i < line.size(); ++i)
        v = v * 10 + (line[i] >= '0' && line[i] <= '9' ? line[i] - '0' : 0);
    return v;
}

struct Money {
    int64_t amount = 0, payout = 0, refund = 0;
};

// What a bet returns by the index line of its race: every combination on a refunded horse gives
// the stake back; every other one pays as the payout slots of its type say (per 100 yen).
Money Judge(const TohyoRow& row, std::string_view line) {
    static constexpr size_t kPos[9] = {0, 191, 224, 279, 345, 384, 475, 553, 598};
    static constexpr size_t kSlots[9] = {0, 3, 5, 3, 3, 7, 6, 3, 6};
    static constexpr size_t kHorses[9] = {0, 1, 1, 2, 2, 2, 2, 3, 3};
    Money m;
    std::array<std::string, 3> sel = TohyoExpansionSelections(row);
    CombinationMatrix matrix;
    ExpandKaime(row.betType, row.betForm, row.multi, sel, matrix);
    const int64_t units = row.stake / 100;
    const bool unordered = !IsOrderedType(row.betType);
    for (auto [a, b, c] : matrix.Combinations(row.betType)) {
        m.amount += units * 100;
        const int horses[3] = {a, b, c};
        bool refunded = false;
        for (size_t k = 0; k < kHorses[row.betType]; ++k)
            if (row.betType != kBetWakuren && horses[k] >= 1 && horses[k] <= 18 && line[172 + horses[k] - 1] == '1')
                refunded = true;
        if (refunded) {
            m.refund += units * 100;
            continue;
        }
        int want[3] = {a, b, c};
        if (unordered) std::sort(want, want + kHorses[row.betType]);
        const size_t width = 2 * kHorses[row.betType] + 9;
        for (size_t s = 0; s < kSlots[row.betType]; ++s) {
            const size_t at = kPos[row.betType] + s * width;
            bool same = true;
            for (size_t k = 0; k < kHorses[row.betType]; ++k)
                same = same && Number(line, at + 2 * k, 2) == want[k];
            if (same) m.payout += units * Number(line, at + 2 * kHorses[row.betType], 9);
        }
    }
    return m;
}

// The index lines of a day file by race key (date, racecourse, race number without padding).
std::map<std::string, std::string> IndexLinesByRace(const fs::path& dayFile) {
    std::map<std::string, std::string> lines;
    for (const std::string& line : SplitLines(ReadFileBytes(dayFile).value_or("")))
        if (line.size() >= 12)
            lines[line.substr(0, 8) + line.substr(8, 2) + std::to_string(Number(line, 11, 2))] = line;
    return lines;
}

} // namespace

class TohyoEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void raceListToHistory() {
        TempDir dir, certDir;
        demo::DemoOptions o;
        o.out = dir.Path() / "data";
        o.from = Date{2024, 11, 1};
        o.to = Date{2024, 11, 12};
        o.today = o.to;
        o.oddsWeeks = 2;
        o.nar = false;
        o.parallel = false;
        demo::GenerateDemoData(o);
        const fs::path data = o.out;

        // the first JRA race day of the folder
        std::string day;
        for (const DirEntry& e : ListSorted(data / "NKNJRA" / "2024"))
            if (day.empty()) day = "2024" + e.path.stem().string();
        QVERIFY(day.size() == 8);

        const fakeipat::Certificate cert = fakeipat::MakeCertificate(certDir.Path(), "service");
        fakeipat::FakeIpat fake(cert);
        fakeipat::Behaviour behaviour = fake.Current();
        // A practice account: no purchases yet, a limit of 9,999,900 yen that each vote lowers.
        behaviour.keepAccount = true;
        behaviour.dkn = "0", behaviour.dhr = "0", behaviour.mzj = "00003abcde99999xyz";
        fake.Configure(behaviour);
        setenv("BETGATE_AUTO_CONFIRM_MS", "0", 1);
        QCOMPARE(IPATDLLSetOptions(fake.BaseUrl().c_str(), cert.certFile.c_str(), (data / "IpatLog").c_str()), 0);
        IPATDLLSetConfirmHandler(&Confirm, nullptr);

        const auto before = Snapshot(data);
        TConfig config(data, nullptr);
        config.LoadFromIni();
        config.IpatInetId = behaviour.inetId;
        config.IpatKanyushaNo = behaviour.kanyushaNo;
        config.IpatAnshoNo = behaviour.anshoNo;
        config.IpatParsNo = behaviour.parsNo;
        config.IpatSlot = 1;
        ScriptedPrompter prompter;
        TErrorLog log(data / "logs", nullptr);
        log.SetShowDialog(false);
        TSisu sisu(config, &prompter);
        sisu.LoadJraKinds();

        // the race list hands the bets of every pattern over
        TohyoHandOff handOff;
        {
            TfrmRaceIchiran list(RaceListServices{config, sisu, prompter, &log, nullptr, nullptr});
            list.SetTohyoSender([&handOff](Side, const TohyoHandOff& h) { handOff = h; });
            list.SetSide(Side::JRA);
            list.ShowRaceDay(day.substr(0, 4), day.substr(4, 2), day.substr(6, 2));
            list.SendKaime({kAllPatternsEntry});
        }
        QVERIFY(!handOff.rows.empty());

        BetgateGateway gate;
        TTohyoKaime sender({&config, &log, &gate, nullptr, {}});
        sender.SetAutoMode(true);
        TohyoScreenContext c;
        c.config = &config;
        c.prompter = &prompter;
        c.log = &log;
        c.sendVote = [&sender](Side, const std::vector<TohyoRow>& rows, const Date& voteDay, bool resend) {
            const TohyoSendResult r = sender.SendJRA(TTohyoKaime::JraRecords(rows), kTohyoLimitJra, voteDay, resend);
            return TohyoSendOutcome{r.state == TohyoSendState::Done ? TohyoSendOutcome::State::Done
                                                                    : TohyoSendOutcome::State::Stopped,
                                    r.message};
        };
        c.queryBalance = [&sender](Side) {
            TohyoBalance b;
            int32_t left = 0, bets = 0;
            b.result = sender.GetIpatZandaka(b.konyuGendogaku, b.konyuKingaku, b.haraimodoshiKingaku, left, bets);
            return b;
        };
        TfrmTohyo screen(c);
        screen.ReceiveHandOff(Side::JRA, handOff);
        screen.ZandakaGet();
        QCOMPARE(screen.edtKonyuGendo->text(), QStringLiteral("9,999,900"));
        QCOMPARE(screen.edtHonjitsuToshi->text(), QStringLiteral("0"));
        screen.radKintoKai->setChecked(true);
        screen.edtTanka->setText(QStringLiteral("200"));
        screen.Haibun();
        const std::vector<TohyoRow> voted = screen.List().VoteRows(true);
        QCOMPARE(voted.size(), handOff.rows.size());
        prompter.QueueAnswer(true); // the races have started: vote all the same
        screen.btnTohyo->click();
        QVERIFY2(!prompter.Saw("投票例外"), "the vote failed");
        // The account box was queried again after the vote: the practice account took the stakes
        // off its limit, and the balance at the day's start stays as it was.
        int64_t staked = 0;
        for (const TohyoRow& r : voted)
            staked += r.TotalStake();
        QCOMPARE(screen.edtHonjitsuToshi->text(), QString::fromStdString(FormatThousands(staked)));
        QCOMPARE(screen.edtKonyuGendo->text(), QString::fromStdString(FormatThousands(9999900 - staked)));
        QCOMPARE(screen.edtKaishiZandaka->text(), QStringLiteral("9,999,900"));

        // the history of the day, judged against the stored payouts
        const FoldResult fold = FoldVoteLogs(TohyoLogDir(data));
        QVERIFY2(fold.ok, fold.error.c_str());
        HistoryQuery q;
        q.from = q.to = Date::FromYmd(day);
        const HistoryResult h = SearchHistory(data, data / "db", q, &log);
        QCOMPARE(h.result, 0);

        std::map<std::string, std::string> lines =
            IndexLinesByRace(data / "NKNJRA" / "2024" / (day.substr(4) + ".DAT"));
        Money want;
        for (const TohyoRow& r : voted) {
            QVERIFY(lines.count(r.RaceKey()));
            const Money m = Judge(r, lines[r.RaceKey()]);
            want.amount += m.amount, want.payout += m.payout, want.refund += m.refund;
        }
        QVERIFY(want.amount > 0);
        QCOMPARE(h.totals.amount, want.amount);
        QCOMPARE(h.totals.payout, want.payout);
        QCOMPARE(h.totals.refund, want.refund);
        QCOMPARE(h.totals.profit, want.payout + want.refund - want.amount);

        // no code, PIN or P-ARS number in any file the run wrote (data, settings, logs); the demo
        // tables written before are left out, as their digits may hold any number by chance
        config.SaveToIni();
        std::string written;
        int files = 0;
        for (const auto& [path, stamp] : Snapshot(data)) {
            const auto old = before.find(path);
            if (old != before.end() && old->second == stamp) continue;
            written += ReadFileBytes(path).value_or("") + "\n";
            ++files;
        }
        QVERIFY(files >= 2); // the settings and the history file at least
        for (const std::string& code : {behaviour.inetId, behaviour.kanyushaNo, behaviour.anshoNo + behaviour.parsNo,
                                        behaviour.kanyushaNo + behaviour.anshoNo})
            QVERIFY2(written.find(code) == std::string::npos, code.c_str());

        IPATDLLSetConfirmHandler(nullptr, nullptr);
        IPATDLLSetOptions("", "", "");
    }

    void aRaceDayWalkedThroughTheScreens() {
        const Date today{2026, 12, 12}; // a Saturday; before the first race
        SetClockForTesting([today] { return DateTime{today, 8, 0, 0, 0}; });
        TempDir dir, certDir;
        demo::DemoOptions o;
        o.out = dir.Path() / "data";
        o.from = today.AddDays(-13);
        o.to = today.AddDays(1);
        o.today = today;
        o.oddsWeeks = 2;
        o.realtimeDays = 3;
        o.parallel = false;
        demo::GenerateDemoData(o);
        const fs::path data = o.out;
        // The odds and payout tables come from the link folder through the import.
        fs::remove_all(data / "db" / "JRA");

        const fakeipat::Certificate cert = fakeipat::MakeCertificate(certDir.Path(), "service");
        fakeipat::FakeIpat fake(cert);
        const fakeipat::Behaviour behaviour = fake.Current();
        QCOMPARE(IPATDLLSetOptions(fake.BaseUrl().c_str(), cert.certFile.c_str(), (data / "IpatLog").c_str()), 0);

        ScriptedPrompter prompter;
        MainWindowSetup setup;
        setup.dataDir = data;
        setup.prompter = &prompter;
        setup.splashMilliseconds = 10;
        auto window = std::make_unique<TfrmMain>(std::move(setup));
        window->Startup();
        window->resize(1600, 1000);
        window->show();
        TConfig& config = window->Config();
        config.IpatInetId = behaviour.inetId;
        config.IpatKanyushaNo = behaviour.kanyushaNo;
        config.IpatAnshoNo = behaviour.anshoNo;
        config.IpatParsNo = behaviour.parsNo;
        config.IpatSlot = 1;
        auto trigger = [&](const char* action) { window->Action(QString::fromLatin1(action))->trigger(); };

        // 1. "中央オッズ・払戻一括取得": the tables of the link folder's days
        config.RACE = "20000101000000";
        trigger("OzzGetIkkatsuJV");
        TfrmJVLink* import = TfrmJVLink::Instance();
        QVERIFY(import);
        import->SetPollInterval(0);
        import->findChild<QPushButton*>(QStringLiteral("btnExecDownload"))->click();
        QVERIFY(import->LastTotals().records > 0);
        import->close();

        // 2. "レース検索" with 東西 left blank: the races of both sides, matched against the patterns
        trigger("btnRaceSearchClick");
        auto* search = qobject_cast<TfrmJyokenSearch*>(FormByName(QStringLiteral("frmJyokenSearch")));
        QVERIFY(search);
        search->cmbTozai->setCurrentIndex(0);
        search->edtYear1->setText(QString::number(today.year));
        search->edtMonth1->setText(QString::number(today.month));
        search->chkRank1[0]->setChecked(true);
        search->edtRank[0]->setText(QStringLiteral("1"));
        search->edtSisu1[0]->setText(QStringLiteral("40"));
        QSignalSpy searched(search, &TfrmJyokenSearch::SearchFinished);
        search->btnRaceIchiranClick();
        QVERIFY(searched.wait(60000));
        auto* list = qobject_cast<TfrmRaceIchiran*>(FormByName(QStringLiteral("frmRaceIchiran")));
        QVERIFY(list && list->SearchMode());
        bool jraMatched = false, narMatched = false;
        for (const RaceListRow& row : list->Result().rows)
            (std::stoi(row.courseCode) <= 10 ? jraMatched : narMatched) |= !row.matches.empty();
        QVERIFY(jraMatched);
        QVERIFY(narMatched);

        // 3. "中央開催日選択": today, shown in the race list the search opened, with the imported odds
        trigger("btnSelectKaisaibiClick");
        auto* select = qobject_cast<TfrmSelectKaisaibi*>(FormByCaption(QStringLiteral("中央開催日選択")));
        QVERIFY(select);
        int dayRow = 0;
        for (size_t i = 0; i < select->Days().size(); ++i)
            if (select->Days()[i].date == today) dayRow = static_cast<int>(i) + 1;
        QVERIFY(dayRow > 0);
        select->OpenRaceListOfRow(dayRow);
        QCOMPARE(FormByName(QStringLiteral("frmRaceIchiran")), static_cast<QWidget*>(list));
        QVERIFY(!list->SearchMode());
        QCOMPARE(list->Result().date, today);
        QVERIFY(!list->Result().rows.empty());
        QVERIFY(list->Result().oddsStored);
        for (const RaceListRow& row : list->Result().rows)
            QVERIFY2(std::any_of(row.ranks.begin(), row.ranks.end(),
                                 [](const RaceListRank& k) { return k.winOddsTenths > 0; }),
                     (row.courseCode + std::to_string(row.raceNumber)).c_str());

        // 4. "ｵｯｽﾞ取得": the final odds the import stored are seen as such
        prompter.Clear();
        auto* oddsButton = list->findChild<QPushButton*>(QStringLiteral("btnOddsGet"));
        QVERIFY(oddsButton->isEnabled());
        oddsButton->click();
        for (const auto& shown : prompter.ShownTexts())
            QVERIFY2(shown.kind == MessageKind::Information && shown.text == "すでに確定オッズを表示中です",
                     shown.text.c_str());

        // 5. "買い目抽出" of every pattern: the voting screen holds the race list's bets
        auto* patterns = list->findChild<QComboBox*>(QStringLiteral("cmbPatternName"));
        patterns->setCurrentIndex(patterns->findText(QString::fromUtf8(kAllPatternsEntry)));
        QVERIFY(patterns->currentIndex() >= 0);
        list->findChild<QPushButton*>(QStringLiteral("btnPatternKaime"))->click();
        auto* voting = qobject_cast<TfrmTohyo*>(FormByName(QStringLiteral("frmTohyo")));
        QVERIFY(voting);
        QVERIFY(!voting->List().Rows().empty());
        std::map<std::string, const RaceListRow*> shownRaces;
        for (const RaceListRow& row : list->Result().rows)
            shownRaces[row.date.Ymd() + row.courseCode + std::to_string(row.raceNumber)] = &row;
        for (const TohyoRow& row : voting->List().Rows()) {
            const auto race = shownRaces.find(row.RaceKey());
            QVERIFY2(race != shownRaces.end(), row.RaceKey().c_str());
            QVERIFY(!race->second->matches.empty());
            if (row.betType == kBetTansho && row.IsSingle()) // the win odds the race list showed
                for (const RaceListRank& k : race->second->ranks)
                    if (k.horse == row.horses[0]) QCOMPARE(row.oddsTenths, k.winOddsTenths);
        }

        // 6. even stakes of 200 yen a point, voted; the library's confirmation answered "OK"
        voting->radKintoKai->setChecked(true);
        voting->edtTanka->setText(QStringLiteral("200"));
        voting->Haibun();
        const std::vector<TohyoRow> voted = voting->List().VoteRows(true);
        QVERIFY(!voted.empty());
        QTimer confirm;
        int confirmed = 0;
        connect(&confirm, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("frmInfo") && w->isVisible()) {
                    ++confirmed;
                    w->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
                }
        });
        confirm.start(20);
        prompter.Clear();
        voting->btnTohyo->click();
        confirm.stop();
        QVERIFY(confirmed > 0);
        for (const auto& shown : prompter.ShownTexts())
            QVERIFY2(shown.kind == MessageKind::Information, shown.text.c_str());

        // 7. "投票履歴": today's bets, judged against the payouts the import stored
        trigger("actShushiKanriShow");
        auto* history = qobject_cast<TfrmShushiKanri*>(FormByName(QStringLiteral("frmShushiKanri")));
        QVERIFY(history);
        if (history->IsRunning()) QVERIFY(QSignalSpy(history, &TfrmShushiKanri::WorkFinished).wait(30000));
        history->findChild<QLineEdit*>(QStringLiteral("edtYear1"))->setText(QString::number(today.year));
        history->findChild<QLineEdit*>(QStringLiteral("edtMonth1"))->setText(QString::number(today.month));
        history->findChild<QLineEdit*>(QStringLiteral("edtDay1"))->setText(QString::number(today.day));
        QSignalSpy judged(history, &TfrmShushiKanri::WorkFinished);
        history->btnKensakuClick();
        QVERIFY(judged.wait(30000));
        const HistoryResult& h = history->LastResult();
        QCOMPARE(h.result, 0);
        QVERIFY(h.problems.empty());
        const auto lines = IndexLinesByRace(data / "NKNJRA" / "2026" / "1212.DAT");
        Money want;
        for (const TohyoRow& r : voted) {
            QVERIFY(lines.count(r.RaceKey()));
            const Money m = Judge(r, lines.at(r.RaceKey()));
            want.amount += m.amount, want.payout += m.payout, want.refund += m.refund;
        }
        QCOMPARE(h.totals.amount, want.amount);
        QCOMPARE(h.totals.payout, want.payout);
        QCOMPARE(h.totals.refund, want.refund);
        size_t bets = 0;
        for (const RaceBetInfo& race : h.races) {
            QVERIFY(race.judged);
            bets += static_cast<size_t>(race.bets);
        }
        QCOMPARE(bets, voted.size());

        window->close();
        window.reset();
        IPATDLLSetOptions("", "", "");
        SetClockForTesting({});
    }
};

QTEST_MAIN(TohyoEndToEndTest)
#include "TohyoEndToEndTest.moc"
