/*
 * Turns AB index day files into Solvanta "O1" forecast lines. ParseSolvantaRange checks the six
 * typed texts and yields the date range. SolvantaExport::Run makes one Pass per chosen side, in
 * JRA then NAR order. Each Pass walks the year folders and the day files inside the range, turns
 * every index line into a forecast record through SolvantaForecastRecord and SolvantaPayoutRate,
 * writes it through the side's odds tables, and counts it per target file. Both passes fill the
 * same SolvantaResult, so a cancel or a failure in the first pass is still visible to the second.
 */
#include "export/SolvantaExport.h"

#include "frame/CodeTables.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "index/IndexRecord.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"
#include "platform/ResultCodes.h"
#include "store/TOddsTables.h"
#include "store/TRace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace varnello {

namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs and line breaks at both ends; an all-blank text gives an empty string.
std::string Trimmed(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// One edit: not given (empty or "*"), a positive whole number, or bad.
struct Field {
    // Set when the edit holds anything other than blank or "*". A given field is either bad or
    // carries a value above zero.
    bool given = false;
    bool bad = false;
    int value = 0;
};

// Only plain digits are accepted, at most 9 of them, so the number always fits an int. For
// example, "0", "-3" and "12a" are bad, while " 7 " gives 7.
Field ReadField(const std::string& raw) {
    const std::string text = Trimmed(raw);
    if (text.empty() || text == "*") return {};
    Field f;
    f.given = true;
    const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const auto v = digits && text.size() <= 9 ? ParseInt(text) : std::nullopt;
    if (!v || *v <= 0)
        f.bad = true;
    else
        f.value = static_cast<int>(*v);
    return f;
}

// Builds a failed range that carries the warning text and the edit to focus.
SolvantaRange Fail(const char* message, SolvantaField field) {
    SolvantaRange r;
    r.message = message;
    r.field = field;
    return r;
}

bool IsDigitText(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Each horse entry is 2 digits of horse number plus 6 characters.
constexpr size_t kEntryWidth = 8;

} // namespace

// The checks run in a fixed order, start fields before end fields, and the first failure decides
// the message and the focused edit. A field that is not given passes 0 to PeriodStart or
// PeriodEnd.
SolvantaRange ParseSolvantaRange(const SolvantaRangeTexts& t) {
    const Field y1 = ReadField(t.startYear), m1 = ReadField(t.startMonth), d1 = ReadField(t.startDay);
    const Field y2 = ReadField(t.endYear), m2 = ReadField(t.endMonth), d2 = ReadField(t.endDay);
    using F = SolvantaField;
    if (y1.bad) return Fail("年を正しく指定して下さい", F::StartYear);
    if (m1.bad) return Fail("月を正しく指定して下さい", F::StartMonth);
    if (m1.given && !y1.given) return Fail("月を指定する場合は年の指定も必要です", F::StartMonth);
    if (d1.bad) return Fail("日を正しく指定して下さい", F::StartDay);
    if (d1.given && !y1.given) return Fail("日を指定する場合は年の指定も必要です", F::StartYear);
    if (d1.given && !m1.given) return Fail("日を指定する場合は月の指定も必要です", F::StartMonth);
    if (y2.bad) return Fail("年を正しく指定して下さい", F::EndYear);
    if (m2.bad) return Fail("月を正しく指定して下さい", F::EndMonth);
    if (m2.given && !y2.given) return Fail("月を指定する場合は年の指定も必要です", F::EndYear);
    if (d2.bad) return Fail("日を正しく指定して下さい", F::EndDay);
    if (d2.given && !y2.given) return Fail("日を指定する場合は年の指定も必要です", F::EndYear);
    if (d2.given && !m2.given) return Fail("日を指定する場合は月の指定も必要です", F::EndMonth);
    const auto start = PeriodStart(y1.value, m1.value, d1.value);
    if (!start) return Fail("日付の値が不正です", F::StartYear);
    const auto end = PeriodEnd(y2.value, m2.value, d2.value);
    if (!end) return Fail("日付の値が不正です", F::EndYear);
    SolvantaRange r;
    r.ok = true;
    r.start = *start;
    r.end = *end;
    return r;
}

// Courses 0 to 10 use one rule with its own switch day. The listed group moves from 738 to 800 on
// april1. Course 44 has an extra 750 step between those two. Any other course gets 0, which makes
// every odds entry 0.
int SolvantaPayoutRate(int course, const Date& raceDate) {
    const Date april1{2014, 4, 1};
    if (course >= 0 && course <= 10) return raceDate >= Date{2014, 6, 7} ? 800 : 788;
    switch (course) {
    // clang-format off
    case 30: case 33: case 35: case 36: case 46: case 47: case 48: case 50: case 54: case 55: case 58: case 83:
    case 42: case 43: case 45:
        // clang-format on
        return raceDate >= april1 ? 800 : 738;
    case 44:
        if (raceDate < april1) return 738;
        return raceDate < Date{2014, 4, 20} ? 750 : 800;
    default:
        return 0;
    }
}

// WinRatesFromIndex must run before WinRateTenths is read, because the race model keeps the rates
// of the last record it was given.
std::optional<std::string> SolvantaForecastRecord(std::string_view indexRecord, TRace& race) {
    const IndexRecord rec(indexRecord);
    if (rec.Key() < 0) return std::nullopt;
    const Date day{rec.Year(), rec.Month(), rec.Day()};
    race.WinRatesFromIndex(indexRecord);
    const int payoutRate = SolvantaPayoutRate(rec.Course(), day);
    int runners = rec.Runners();
    // A field size of zero or less falls back to the record's own runner count.
    if (runners <= 0) runners = rec.RunnerCount();
    std::string out;
    out.reserve(12 + kEntryWidth * kIndexRunnerSlots);
    // The record starts with the first 12 characters of the key, as date, course and race number.
    out += rec.KeyText().substr(0, 8);  // race date
    out += rec.KeyText().substr(8, 2);  // racecourse
    out += rec.KeyText().substr(10, 2); // race number
    char entry[40];
    // Every runner slot gets an entry, so the output length is fixed at 12 + 8 ×
    // kIndexRunnerSlots.
    for (int h = 1; h <= kIndexRunnerSlots; ++h) {
        if (h > runners) {
            std::snprintf(entry, sizeof entry, "%02d      ", h);
        } else if (rec.IsRefunded(h)) {
            std::snprintf(entry, sizeof entry, "%02d------", h);
        } else {
            // payout rate / win rate x 10, both in tenths; halves round up.
            const int64_t win = race.WinRateTenths(h);
            // Example: payoutRate 800 and win 300 give (16000 + 300) / 600 = 27, which is 26.67
            // rounded. Horse 3 is then written as "03002700". A win rate of 0 gives odds 0.
            const int64_t odds = win > 0 ? (int64_t{20} * payoutRate + win) / (2 * win) : 0;
            std::snprintf(entry, sizeof entry, "%02d%.4lld00", h, static_cast<long long>(odds));
        }
        out += entry;
    }
    return out;
}

SolvantaExport::SolvantaExport(const TConfig& config, TErrorLog* log) : m_config(config), m_log(log) {}

void SolvantaExport::Memo(const std::string& line) {
    if (memo) memo(line);
}

SolvantaResult SolvantaExport::Run(const Date& start, const Date& end, bool jra, bool nar) {
    SolvantaResult result;
    Memo("*** Solvanta出力開始 ***");
    // Both passes share result, so counts and files add up across them.
    if (jra) Pass(true, start, end, result);
    if (nar) Pass(false, start, end, result);
    Memo("*** Solvanta出力終了 ***");
    Memo("");
    return result;
}

bool SolvantaExport::Pass(bool jra, const Date& start, const Date& end, SolvantaResult& result) {
    const std::string caption = jra ? "AB値（中央）" : "AB値（南関東）";
    // The JRA pass writes through TJVTables and the NAR pass through TNVTables. Both are opened
    // with "O1".
    std::unique_ptr<TOddsTables> writer;
    if (jra)
        writer = std::make_unique<TJVTables>(m_config, m_log);
    else
        writer = std::make_unique<TNVTables>(m_config, m_log);
    // Maps a target path to its place in result.files within this pass, so the lines of the same
    // day file add to one entry.
    std::map<std::string, size_t> fileIndex;
    // Marks the result as cancelled once the token fires. It also reports a cancel left by an
    // earlier pass, so the NAR pass stops at once after a cancelled JRA pass.
    auto stopped = [&] {
        if (cancel && cancel->Cancelled()) {
            result.result = kResultCancelled;
            return true;
        }
        return result.result == kResultCancelled;
    };
    try {
        if (m_config.SolvantaDir.empty()) throw std::runtime_error("Solvantaのフォルダが設定されていません");
        writer->OpenTables("O1");
        const fs::path kindDir = m_config.ProgramDir / (jra ? "ABVJRA" : "ABVNAN");
        const std::string startText = start.Ymd(), endText = end.Ymd();
        const std::string startYear = startText.substr(0, 4), endYear = endText.substr(0, 4);
        std::vector<std::string> years;
        // Year folders are picked by comparing their names as text with the 4-digit years of the
        // range.
        for (const DirEntry& e : ListSorted(kindDir)) {
            const std::string name = e.path.filename().string();
            if (e.kind == FileKind::Directory && name >= startYear && name <= endYear) years.push_back(name);
        }
        TRace race(m_config, m_log);
        for (const std::string& year : years) {
            if (stopped()) break;
            std::vector<std::string> days;
            for (const DirEntry& e : ListSorted(kindDir / year)) {
                const std::string name = e.path.filename().string();
                // Day files must begin with 4 digits (mmdd). Year + mmdd is then compared as text
                // with the range's Ymd texts.
                if (e.kind != FileKind::Regular || name.size() < 4 || !IsDigitText(name.substr(0, 4))) continue;
                const std::string date = year + name.substr(0, 4);
                if (date >= startText && date <= endText) days.push_back(name);
            }
            for (const std::string& file : days) {
                // On a stop the loops only break. CloseTables below still saves what was written
                // before the stop.
                if (stopped()) break;
                Memo(caption + year + file.substr(0, 4));
                const auto lines = ReadIndexDayFile(kindDir / year / file);
                if (!lines) throw std::runtime_error("指数ファイルを読めません: " + (kindDir / year / file).string());
                for (const std::string& line : *lines) {
                    const auto forecast = SolvantaForecastRecord(line, race);
                    // Lines whose key is not digits are counted as skipped, not treated as
                    // failures.
                    if (!forecast) {
                        ++result.skippedRecords;
                        continue;
                    }
                    if (writer->ReflectYosoOddsRecord(*forecast, "ABV") != kTablesOk)
                        throw std::runtime_error("予想オッズを書き込めません: " + forecast->substr(0, 12));
                    // A course that cannot be read counts as 0, which sends the record to the
                    // "JRA" folder in the JRA pass.
                    const int course = static_cast<int>(ToIntDef(forecast->substr(8, 2), 0));
                    const char* side = jra && course <= 10 ? "JRA" : "NAR";
                    // The target is <SolvantaDir>/db/<side>/ABV/<yyyy>/<mmdd>.DAT, taken from the
                    // forecast's first 8 characters.
                    const std::string path = (fs::path(m_config.SolvantaDir) / "db" / side / "ABV" /
                                              forecast->substr(0, 4) / (forecast->substr(4, 4) + ".DAT"))
                                                 .string();
                    auto [it, added] = fileIndex.emplace(path, result.files.size());
                    if (added) result.files.push_back({path, 0});
                    ++result.files[it->second].records;
                    ++result.records;
                }
            }
        }
        if (writer->CloseTables("O1", true) != kTablesOk)
            throw std::runtime_error("予想オッズファイルを保存できません");
        return true;
    } catch (const std::exception& e) {
        writer.reset();
        Memo("*** Solvanta出力エラー ***");
        result.result = kResultException;
        if (m_log) m_log->ReportError(kResultException, "OutputSolvanta - Solvanta出力", "", e.what());
        return false;
    }
}

} // namespace varnello
