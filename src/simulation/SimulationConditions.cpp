#include "simulation/SimulationConditions.h"

#include "betting/OddsCondition.h"
#include "frame/CodeTables.h"
#include "index/TSisu.h"
#include "platform/RecordFields.h"
#include "racelist/BetModel.h"
#include "racelist/TCountYukoBet.h"

#include <algorithm>
#include <cstdio>

namespace varnello {

namespace {

std::optional<int64_t> Int(std::string_view text) {
    return ParseInt(text);
}

int IntOr(std::string_view text, int fallback) {
    std::optional<int64_t> v = ParseInt(text);
    if (!v) return fallback;
    return static_cast<int>(std::clamp<int64_t>(*v, -999999999, 999999999));
}

// A typed part as a fixed-width text ("%.4d" / "%.2d"); the default when empty. A part that is
// not a number never gets here (the check refuses it) and takes the default too.
std::string Part(std::string_view typed, int width, const char* fallback) {
    std::optional<int64_t> v = ParseInt(typed);
    if (typed.empty() || !v || *v < 0) return fallback;
    return ZeroPad(*v, static_cast<size_t>(width));
}

const char* const kPageSuffix[3] = {"", "A1", "A2"};

std::string Ctl(const char* base, int row, int page) {
    return std::string(base) + std::to_string(row) + kPageSuffix[page];
}

std::string Ctl(const char* base, int page) {
    return std::string(base) + kPageSuffix[page];
}

std::optional<SimulationCheckFailure> Fail(std::string message, std::string control, int page = -1) {
    return SimulationCheckFailure{std::move(message), std::move(control), page};
}

bool IsWhole(std::string_view text) {
    return Int(text).has_value();
}

bool IsWholeNonNegative(std::string_view text) {
    std::optional<int64_t> v = Int(text);
    return v && *v >= 0;
}

// The date parts of one end. isEnd selects the messages of the range end.
std::optional<SimulationCheckFailure> CheckDate(const std::string& y, const std::string& m, const std::string& d,
                                                bool isEnd) {
    const char* bad = isEnd ? "不正な日付入力です。" : "不正な日付です。";
    const std::string n = isEnd ? "2" : "1";
    if (!y.empty() && !IsWholeNonNegative(y)) return Fail(bad, "edtYear" + n);
    if (!m.empty() && !IsWholeNonNegative(m)) return Fail(bad, "edtMonth" + n);
    if (!d.empty() && !IsWholeNonNegative(d)) return Fail(bad, "edtDay" + n);
    if (!m.empty() && y.empty()) return Fail("月を指定する場合は年の指定も必要です。", "edtMonth" + n);
    if (!d.empty() && (y.empty() || m.empty())) return Fail("日を指定する場合は年月の指定も必要です。", "edtDay" + n);
    if (!y.empty()) {
        const int64_t yy = *Int(y), mm = m.empty() ? 1 : *Int(m), dd = d.empty() ? 1 : *Int(d);
        if (yy > 9999 || !IsValidDate(static_cast<int>(yy), static_cast<int>(mm), static_cast<int>(dd)))
            return Fail(bad, "edtYear" + n);
    }
    return std::nullopt;
}

// A number edit with its range end: not whole, or the start above the end.
std::optional<SimulationCheckFailure> CheckNumberPair(const std::string& from, const std::string& to, bool range,
                                                      const char* bad, const char* badRange, const char* control1,
                                                      const char* control2) {
    if (!from.empty() && !IsWholeNonNegative(from)) return Fail(bad, control1);
    if (range) {
        if (!to.empty() && !IsWholeNonNegative(to)) return Fail(bad, control2);
        if (!from.empty() && !to.empty() && *Int(from) > *Int(to)) return Fail(badRange, control2);
    }
    return std::nullopt;
}

bool RankRowFilled(const TPatternRankRow& r) {
    return !r.rank.empty() || !r.indexFrom.empty() || (r.range && !r.indexTo.empty());
}

bool DiffRowFilled(const TPatternDiffRow& r) {
    return !r.rankA.empty() || !r.rankB.empty() || !r.diffFrom.empty() || (r.range && !r.diffTo.empty());
}

int FormOf(const PatternRec& rec) {
    // Older files stored the trio two-axis wheel at its list position 4.
    if (rec.betType == kBetSanrenpuku && rec.betForm == kFormWheel2) return kFormWheel12;
    return rec.betForm;
}

std::string UnknownKindMessage(std::string_view code) {
    return "商品コードが一致しません[商品コード:" + std::string(code) + "]";
}

} // namespace

int32_t SimulationConditions::DateFromInt() const {
    return static_cast<int32_t>(ToIntDef(dateFrom, 0));
}

int32_t SimulationConditions::DateToInt() const {
    return static_cast<int32_t>(ToIntDef(dateTo, 99999999));
}

Side SimulationSide(const PatternRec& rec) {
    return rec.eastWest == "4" ? Side::NAR : Side::JRA;
}

int SimulationKindPosition(const TSisu& sisu, Side side, std::string_view code) {
    if (code.empty()) return -1;
    const std::vector<TIndexKind>& kinds = sisu.Kinds(side);
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].code == code || TSisu::ShortCode(kinds[i].code) == code) return static_cast<int>(i);
    return -1;
}

SimulationConditions BuildSimulationConditions(const PatternRec& rec, bool excludeScratched) {
    SimulationConditions c;
    const std::string& ew = rec.eastWest;
    const bool known = ew.size() == 1 && ew[0] >= '0' && ew[0] <= '4';
    c.eastWest = known ? ew : "5";
    c.side = c.eastWest == "4" ? Side::NAR : Side::JRA;
    c.bothSides = c.eastWest == "5";

    c.dateFrom = Part(rec.startYear, 4, "0000") + Part(rec.startMonth, 2, "00") + Part(rec.startDay, 2, "00");
    if (rec.dateRange)
        c.dateTo = Part(rec.endYear, 4, "9999") + Part(rec.endMonth, 2, "99") + Part(rec.endDay, 2, "99");
    else
        c.dateTo = Part(rec.startYear, 4, "9999") + Part(rec.startMonth, 2, "99") + Part(rec.startDay, 2, "99");

    const std::optional<int64_t> course = ParseInt(rec.courseCode);
    if (course && *course > 0) {
        c.courseFrom = c.courseTo = ZeroPad(*course, 2);
    } else if (c.eastWest == "4") {
        c.courseFrom = "42", c.courseTo = "45";
    } else if (c.bothSides) {
        c.courseFrom = "01", c.courseTo = "45";
    }

    auto pair2 = [](const std::string& from, const std::string& to, bool range, std::string& outFrom,
                    std::string& outTo) {
        if (range) {
            outFrom = Part(from, 2, outFrom.c_str());
            outTo = Part(to, 2, outTo.c_str());
        } else if (!from.empty()) {
            outFrom = outTo = Part(from, 2, outFrom.c_str());
        }
    };
    pair2(rec.raceFrom, rec.raceTo, rec.raceRange, c.raceFrom, c.raceTo);
    pair2(rec.runnersFrom, rec.runnersTo, rec.runnersRange, c.runnersFrom, c.runnersTo);
    if (rec.distanceRange) {
        c.distanceFrom = IntOr(rec.distanceFrom, 0);
        c.distanceTo = IntOr(rec.distanceTo, 9999);
    } else if (!rec.distanceFrom.empty()) {
        c.distanceFrom = c.distanceTo = IntOr(rec.distanceFrom, 0);
    }
    if (const int t = IntOr(rec.track, 0); t > 0) c.trackFrom = c.trackTo = t;
    if (const int g = IntOr(rec.going, 0); g > 0) c.goingFrom = c.goingTo = g;
    c.raceName = rec.raceName;
    c.raceNameExact = rec.raceNameExact;

    for (int p = 0; p < 3; ++p) {
        const TPatternConditionPage& page = rec.conditions[p];
        c.conditionKinds[p] = page.kind;
        for (int r = 0; r < 3; ++r) {
            const TPatternRankRow& row = page.ranks[r];
            SimRankCondition& rc = c.ranks[p][r];
            rc.rank = IntOr(row.rank, 0);
            if (rc.rank < 0) rc.rank = 0;
            if (row.range) {
                rc.from = IntOr(row.indexFrom, 0);
                rc.to = IntOr(row.indexTo, 999);
            } else if (!row.indexFrom.empty()) {
                rc.from = rc.to = IntOr(row.indexFrom, 0);
            }
            const TPatternDiffRow& drow = page.diffs[r];
            SimDiffCondition& dc = c.diffs[p][r];
            dc.active = !drow.rankA.empty();
            dc.rankA = IntOr(drow.rankA, 1);
            dc.rankB = IntOr(drow.rankB, 18);
            if (drow.range) {
                dc.from = IntOr(drow.diffFrom, 0);
                dc.to = IntOr(drow.diffTo, 999);
            } else if (!drow.diffFrom.empty()) {
                dc.from = dc.to = IntOr(drow.diffFrom, 0);
            }
        }
    }

    c.betType = rec.betType;
    c.betForm = FormOf(rec);
    c.multi = rec.multi;
    for (int q = 0; q < 3; ++q) {
        const TPatternBetPage& page = rec.bets[q];
        SimBetPage& b = c.bets[q];
        b.kind = page.kind;
        b.mode = page.mode;
        b.marks = page.marks;
        for (int k = 0; k < 3; ++k) {
            const TPatternBetPosition& pos = page.positions[k];
            if (pos.range) {
                b.indexFrom[k] = IntOr(pos.indexFrom, 0);
                b.indexTo[k] = IntOr(pos.indexTo, 90);
            } else if (!pos.indexFrom.empty()) {
                b.indexFrom[k] = b.indexTo[k] = IntOr(pos.indexFrom, 0);
            }
            b.percent[k] = IntOr(pos.percent, 100);
        }
    }

    c.oddsFilter = rec.oddsRange && !rec.oddsTo.empty();
    if (c.oddsFilter) {
        c.oddsLower = ParseDecimal4(rec.oddsFrom).value_or(0);
        c.oddsUpper = ParseDecimal4(rec.oddsTo).value_or(c.oddsUpper);
    }
    c.stake = ToIntDef(rec.stake, 0);
    c.aggregation = std::clamp(rec.aggregation, 0, 3);
    c.excludeScratched = excludeScratched;
    return c;
}

std::optional<SimulationCheckFailure> CheckSimulationStake(std::string_view stakeText) {
    if (stakeText.empty()) return Fail("買い目金額を入力して下さい。", "edtKingaku");
    std::optional<int64_t> v = ParseInt(stakeText);
    if (!v) return Fail("不正な抽出条件です。", "edtKingaku");
    if (*v < 100) return Fail("買い目金額が不正です(100円単位で金額をご入力下さい)", "edtKingaku");
    if (*v % 100 != 0) return Fail("買い目金額が不正です(100円単位で金額を入力して下さい)", "edtKingaku");
    return std::nullopt;
}

std::optional<SimulationCheckFailure> CheckSimulationConditions(const PatternRec& rec, const TSisu& sisu) {
    const Side side = SimulationSide(rec);
    if (sisu.KindCount(side) == 0) return Fail(TSisu::kIndexNotReadyMessage, "");

    if (auto f = CheckDate(rec.startYear, rec.startMonth, rec.startDay, false)) return f;
    if (rec.dateRange) {
        if (auto f = CheckDate(rec.endYear, rec.endMonth, rec.endDay, true)) return f;
        const SimulationConditions c = BuildSimulationConditions(rec, false);
        if (c.dateFrom > c.dateTo) return Fail("不正な日付範囲指定です。", "edtYear2");
    }
    if (auto f = CheckNumberPair(rec.raceFrom, rec.raceTo, rec.raceRange, "不正なレース番号です。",
                                 "不正なレース番号範囲指定です。", "edtRaceNum1", "edtRaceNum2"))
        return f;
    if (auto f = CheckNumberPair(rec.runnersFrom, rec.runnersTo, rec.runnersRange, "不正な出走頭数です。",
                                 "不正な出走頭数範囲指定です。", "edtTosu1", "edtTosu2"))
        return f;
    if (auto f = CheckNumberPair(rec.distanceFrom, rec.distanceTo, rec.distanceRange, "不正な距離です。",
                                 "不正な距離範囲指定です。", "edtKyori1", "edtKyori2"))
        return f;

    for (int p = 0; p < 3; ++p) {
        const TPatternConditionPage& page = rec.conditions[p];
        bool anyRow = false;
        for (int r = 0; r < 3; ++r)
            anyRow = anyRow || RankRowFilled(page.ranks[r]) || DiffRowFilled(page.diffs[r]);
        const std::string kindControl = Ctl("cboShisuKubun", p);
        if (!page.kind.empty() && !anyRow) return Fail("指数区分選択時は指数条件を入力してください。", kindControl, p);
        if (page.kind.empty() && anyRow)
            return Fail("ランク値、指数値を指定する場合は指数区分の選択も必要です。", kindControl, p);
        if (!page.kind.empty() && SimulationKindPosition(sisu, side, page.kind) < 0)
            return Fail(UnknownKindMessage(page.kind), kindControl, p);
        for (int r = 1; r <= 3; ++r) {
            const TPatternRankRow& row = page.ranks[r - 1];
            if (!RankRowFilled(row)) continue;
            std::optional<int64_t> rank = Int(row.rank);
            if (!rank || *rank < 1 || *rank > 18) return Fail("不正なランク値です。", Ctl("edtRank", r, p), p);
            if (row.indexFrom.empty()) return Fail("指数値が未入力です。", Ctl("edtSisu1_", r, p), p);
            if (!IsWholeNonNegative(row.indexFrom)) return Fail("不正な指数値です。", Ctl("edtSisu1_", r, p), p);
            if (row.range && !row.indexTo.empty()) {
                if (!IsWholeNonNegative(row.indexTo)) return Fail("不正な指数値です。", Ctl("edtSisu2_", r, p), p);
                if (*Int(row.indexFrom) > *Int(row.indexTo))
                    return Fail("不正な指数範囲指定です。", Ctl("edtSisu2_", r, p), p);
            }
        }
        for (int r = 1; r <= 3; ++r) {
            const TPatternDiffRow& row = page.diffs[r - 1];
            if (!DiffRowFilled(row)) continue;
            if (row.rankA.empty()) return Fail("ランク値が未入力です。", Ctl("edtRankSa1_", r, p), p);
            if (row.rankB.empty()) return Fail("ランク値が未入力です。", Ctl("edtRankSa2_", r, p), p);
            std::optional<int64_t> a = Int(row.rankA), b = Int(row.rankB);
            if (!a || !b || *a < 1 || *a > 18 || *b < 2 || *b > 18 || *a >= *b)
                return Fail("不正なランク範囲指定です。", Ctl("edtRankSa1_", r, p), p);
            if (row.diffFrom.empty()) return Fail("指数値が未入力です。", Ctl("edtSisuSa1_", r, p), p);
            if (!IsWhole(row.diffFrom)) return Fail("不正な指数値です。", Ctl("edtSisuSa1_", r, p), p);
            if (row.range && !row.diffTo.empty()) {
                if (!IsWhole(row.diffTo)) return Fail("不正な指数値です。", Ctl("edtSisuSa2_", r, p), p);
                if (*Int(row.diffFrom) > *Int(row.diffTo))
                    return Fail("不正な指数範囲指定です。", Ctl("edtSisuSa2_", r, p), p);
            }
        }
    }

    static constexpr int kTypes[] = {kBetTansho, kBetFukusho, kBetUmaren, kBetWide, kBetUmatan, kBetSanrenpuku,
                                     kBetSanrentan};
    if (std::find(std::begin(kTypes), std::end(kTypes), rec.betType) == std::end(kTypes))
        return Fail("馬券種類を入力して下さい。", "cmbKensyu");
    const int form = FormOf(rec);
    const bool byMarks = rec.bets[0].mode == kSelectMarks || rec.bets[0].mode == kSelectNone;
    if ((byMarks ? SelectionRowCount(rec.betType, form) : SelectionRowCountByRange(rec.betType, form)) == 0)
        return Fail("方式を入力して下さい。", "cmbHosiki");

    for (int q = 0; q < 3; ++q) {
        const TPatternBetPage& page = rec.bets[q];
        if (q > 0 && page.kind.empty()) continue; // an AND tab without kind restricts nothing
        if (SimulationKindPosition(sisu, side, page.kind) < 0)
            return Fail(UnknownKindMessage(page.kind), Ctl("cboShisuKubunK", q), q);
        if (page.mode == kSelectMarks) {
            if (TCountYukoBet::CountRankMarks(rec.betType, form, rec.multi, page.marks) == 0)
                return Fail("有効な買い目がありません。", Ctl("grdMark", q), q);
        } else if (page.mode == kSelectIndex) {
            const int rows = SelectionRowCountByRange(rec.betType, form);
            for (int k = 1; k <= rows; ++k) {
                const TPatternBetPosition& pos = page.positions[k - 1];
                if (!pos.indexFrom.empty() && !IsWholeNonNegative(pos.indexFrom))
                    return Fail("不正な値です。", Ctl("radSisuEdt1_", k, q), q);
                if (pos.range && !pos.indexTo.empty()) {
                    if (!IsWholeNonNegative(pos.indexTo)) return Fail("不正な値です。", Ctl("radSisuEdt2_", k, q), q);
                    if (!pos.indexFrom.empty() && *Int(pos.indexFrom) > *Int(pos.indexTo))
                        return Fail("不正な値です。", Ctl("radSisuEdt2_", k, q), q);
                }
            }
        } else if (page.mode == kSelectPercent) {
            const int rows = SelectionRowCountByRange(rec.betType, form);
            for (int k = 1; k <= rows; ++k) {
                const std::string& pct = page.positions[k - 1].percent;
                if (!pct.empty() && (!IsWholeNonNegative(pct) || *Int(pct) > 100))
                    return Fail("不正な値です。", Ctl("radParcentEdt1_", k, q), q);
            }
        }
    }

    const OddsCondition odds{rec.oddsFrom, rec.oddsTo, rec.oddsRange};
    if (!OddsFieldValid(rec.oddsFrom)) return Fail(kOddsValueMessage, "edtOdds1");
    if (rec.oddsRange && !OddsFieldValid(rec.oddsTo)) return Fail(kOddsValueMessage, "edtOdds2");
    if (CheckOdds(odds, nullptr) != 0) return Fail(kOddsRangeMessage, "edtOdds1");
    return std::nullopt;
}

} // namespace varnello
