/*
 * Keeps the per-day odds and payout table files and merges JV-Data records into them one line per
 * race. Reflect strips the line end, keeps race-day change records in memory and sends table kinds
 * to MergeTable, which validates the line, applies the NAR racecourse filter and picks a
 * replacement rule. MergeLine holds exactly one file in m_lines: on a path change it saves the
 * dirty lines through SaveLoaded, then loads the new file, then inserts or replaces the line by
 * race key. OpenTables and the Begin calls drop the loaded file unsaved, while CloseTables and the
 * End calls save it, so a group must end with one of them for its lines to reach the disk.
 */
#include "store/TOddsTables.h"

#include "frame/CodeTables.h"
#include "frame/ExceptionLog.h"
#include "frame/TConfig.h"
#include "frame/TErrorLog.h"
#include "platform/Cp932.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "store/OddsRecordLayout.h"

#include <exception>
#include <system_error>

namespace varnello {

namespace {

// Stored lines whose creation date is invalid count as this date, so any valid incoming date is at
// least as new.
constexpr int kOldestStoredDate = 19800101; // creation date of stored data that has none
constexpr size_t kTableDetailLength = 27;
constexpr size_t kRecordDetailLength = 19;
constexpr size_t kYosoDetailLength = 12;
constexpr size_t kYosoRecordLength = 156;

// Positions are 1-based as in the record layouts; position 0 or one past the end gives an empty
// view, and a length past the end is cut off, so Field("RA1", 3, 5) is "1".
std::string_view Field(std::string_view s, size_t pos, size_t len) {
    if (pos == 0 || pos > s.size()) return {};
    return s.substr(pos - 1, len);
}

bool IsDigits(std::string_view s, size_t len) {
    if (s.size() != len) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Expects only digits, as checked by IsDigits before each use; at most 8 digits are passed, which
// fits an int.
int DigitsValue(std::string_view s) {
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

std::string_view StripLineEnd(std::string_view record) {
    // Every trailing CR and LF is removed, so a record with CR LF, with LF alone or with none
    // compares the same.
    while (!record.empty() && (record.back() == '\n' || record.back() == '\r'))
        record.remove_suffix(1);
    return record;
}

bool IsOddsKind(std::string_view kind) {
    return kind == "O1" || kind == "O2" || kind == "O3" || kind == "O4" || kind == "O5" || kind == "O6" || kind == "OA";
}

// Records are single lines of text: a control byte inside (a line break above all) would split the
// stored line and damage the table.
bool HasControlBytes(std::string_view record) {
    for (char c : record)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

bool IsChangeKind(std::string_view kind) {
    return kind == "WH" || kind == "WE" || kind == "AV" || kind == "JC";
}

// "yyyymmdd" as a number when it is a valid date, else nullopt.
std::optional<int> DateNumber(std::string_view text) {
    if (!IsDigits(text, 8)) return std::nullopt;
    // The range check of month and day is left to IsValidDate; "20261340" has month 13 and yields
    // nullopt.
    int y = DigitsValue(text.substr(0, 4)), m = DigitsValue(text.substr(4, 2)), d = DigitsValue(text.substr(6, 2));
    if (!IsValidDate(y, m, d)) return std::nullopt;
    return DigitsValue(text);
}

// Creation date (positions 4-11) of a record; fallback when it is zeros, blanks or no date.
int CreationDate(std::string_view record, int fallback) {
    // In real time the fallback is 0, so against a stored line with an invalid date (19800101) an
    // incoming record with an invalid date never replaces a payout line.
    return DateNumber(Field(record, 4, 8)).value_or(fallback);
}

// Race keys compare as text: date (12-19), racecourse (20-21), race number (26-27); "WF" lines by
// the date alone.
int CompareKeys(std::string_view a, std::string_view b, bool dateOnly) {
    // Each field is fixed-width digits, so text order equals numeric order; a key with a shorter
    // field compares as smaller.
    if (int c = Field(a, 12, 8).compare(Field(b, 12, 8))) return c;
    if (dateOnly) return 0;
    if (int c = Field(a, 20, 2).compare(Field(b, 20, 2))) return c;
    return Field(a, 26, 2).compare(Field(b, 26, 2));
}

// Odds data kinds: "1" intermediate, "2"-"5" final (the last of the pre-day sale, final after the
// close, confirmed, confirmed on Monday). Only intermediate odds carry an announcement time; final
// odds carry "00000000".
bool IsIntermediateOdds(char dataKind) {
    return dataKind == '1';
}
bool IsFinalOdds(char dataKind) {
    return dataKind >= '2' && dataKind <= '5';
}

// Whether an odds record of the same race and creation date as the stored line is of a later
// stage: final odds replace intermediate ones and never the other way round; two final records by
// data kind (confirmed after final); two intermediate records, and records of any other data kind
// (deleted, cancelled), by announcement time.
bool IsLaterOddsStage(std::string_view incoming, std::string_view stored) {
    auto dataKind = [](std::string_view record) {
        const std::string_view f = Field(record, layout::kDataKind.pos, layout::kDataKind.width);
        return f.empty() ? '\0' : f[0];
    };
    const char in = dataKind(incoming), was = dataKind(stored);
    // For example stored data kind '1' and incoming '3' replace; stored '3' and incoming '1' keep
    // the stored line.
    if (IsFinalOdds(in) && IsIntermediateOdds(was)) return true;
    if (IsIntermediateOdds(in) && IsFinalOdds(was)) return false;
    // Confirmed '4' over final '3': the higher kind character wins, and a lower one is kept out.
    if (IsFinalOdds(in) && IsFinalOdds(was) && in != was) return in > was;
    const layout::Field announced = layout::kAnnounced;
    // Equal announcement texts give false, so a repeat of the same intermediate record leaves the
    // stored line unchanged.
    return Field(incoming, announced.pos, announced.width).compare(Field(stored, announced.pos, announced.width)) > 0;
}

bool IsPlainFolderName(std::string_view name) {
    // Refuses separators and the dot names so that the folder argument stays one level below the
    // side folder.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos;
}

} // namespace

size_t TableLineLength(std::string_view kind) {
    return layout::RecordLength(kind);
}

bool IsValidTableLine(std::string_view kind, std::string_view line, std::string* why) {
    auto refuse = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    const size_t length = TableLineLength(kind);
    // The first two bytes must equal the kind asked for, and a kind without a layout length is
    // refused before any other check.
    if (length == 0 || line.substr(0, 2) != kind) return refuse("レコード種別が不正です");
    if (line.size() != length)
        return refuse("レコード長が不正です(" + std::to_string(line.size()) + "バイト、正しくは" +
                      std::to_string(length) + "バイト)");
    if (HasControlBytes(line)) return refuse("レコードに制御文字が含まれています");
    // "WF" lines are keyed by the race date alone, so only their date is checked; every other kind
    // also needs two-digit racecourse and race fields.
    const bool keyOk = DateNumber(Field(line, 12, 8)).has_value() &&
                       (kind == "WF" || (IsDigits(Field(line, 20, 2), 2) && IsDigits(Field(line, 26, 2), 2)));
    if (!keyOk) return refuse("レースキーが不正です");
    return true;
}

TOddsTables::TOddsTables(Side side, const TConfig& config, TErrorLog* log)
    : m_side(side), m_config(config), m_log(log) {}

std::string TOddsTables::Process(const std::string& operation) const {
    return std::string(ClassName()) + " - " + operation;
}

bool TOddsTables::AcceptsTableKind(std::string_view kind) const {
    // "OA" is refused on the JRA side; TNVTables accepts it.
    return kind == "HR" || (IsOddsKind(kind) && kind != "OA");
}

bool TOddsTables::AcceptsCloseKind(std::string_view kind) const {
    return AcceptsTableKind(kind);
}

// The JRA side keeps every racecourse.
bool TOddsTables::PassesCourseFilter(std::string_view, int) const {
    return true;
}

const char* TOddsTables::YosoSideFolder(int course) const {
    return SideFolder(SideOfCourse(course));
}

bool TNVTables::AcceptsTableKind(std::string_view kind) const {
    return kind == "HR" || IsOddsKind(kind);
}

bool TNVTables::AcceptsCloseKind(std::string_view kind) const {
    return AcceptsTableKind(kind) || kind == "WF";
}

bool TNVTables::PassesCourseFilter(std::string_view kind, int course) const {
    // Payouts of every racecourse pass; only odds kinds are limited to 42-45.
    return !IsOddsKind(kind) || (course >= 42 && course <= 45);
}

void TOddsTables::Fail(const std::string& process, std::string_view record, size_t detailLength,
                       const std::string& content) {
    if (!m_log) return;
    m_log->ReportError(kTablesFailed, process, Cp932ToUtf8(Cp932Truncate(record, detailLength)), content);
    // After the short error entry, the whole record goes to the log as a second entry.
    if (!record.empty()) m_log->Add(Cp932ToUtf8(record));
}

void TOddsTables::Forget() {
    m_loadedPath.clear();
    m_lines.clear();
    m_dirty = false;
}

int TOddsTables::OpenTables(std::string_view kind) {
    if (!AcceptsTableKind(kind)) return kTablesKindNotWanted;
    Forget();
    return kTablesOk;
}

bool TOddsTables::SaveLoaded(const std::string& process, const std::string& detail) {
    // Nothing is written without a loaded path, without changes or with no lines, and each of
    // these counts as success.
    if (m_loadedPath.empty() || !m_dirty || m_lines.empty()) return true;
    std::string err;
    bool written = false;
    try {
        // The whole file is rewritten from m_lines with CR LF line ends; a thrown exception is
        // turned into the error text so it is logged like a failed write.
        written = WriteFileAtomic(m_loadedPath, JoinLinesCrLf(m_lines), &err);
    } catch (const std::exception& e) {
        err = ExceptionClassName(e) + " " + e.what();
    }
    if (!written) {
        if (m_log) m_log->ReportError(kTablesFailed, process, detail, m_loadedPath.string() + " : " + err);
        return false;
    }
    // m_dirty stays set after a failure, so a later call retries the save of the same lines.
    m_dirty = false;
    return true;
}

int TOddsTables::CloseTables(std::string_view kind, bool) {
    const std::string process = Process("CloseTables");
    const std::string detail = "レコード種別 = " + Cp932ToUtf8(kind);
    // A kind the side does not close is refused before saving, so the loaded lines stay in memory.
    if (!AcceptsCloseKind(kind)) {
        if (m_log) m_log->ReportError(kTablesFailed, process, detail, "受け付けないレコード種別です");
        return kTablesFailed;
    }
    return SaveLoaded(process, detail) ? kTablesOk : kTablesFailed;
}

int TOddsTables::BeginRealTime() {
    Forget();
    return kTablesOk;
}

int TOddsTables::EndRealTime() {
    return SaveLoaded(Process("EndRealTime"), "") ? kTablesOk : kTablesFailed;
}

int TOddsTables::BeginRealTimeOdds() {
    Forget();
    return kTablesOk;
}

int TOddsTables::EndRealTimeOdds() {
    return SaveLoaded(Process("EndRealTimeOdds"), "") ? kTablesOk : kTablesFailed;
}

std::filesystem::path TOddsTables::TablePath(std::string_view kind, std::string_view record) const {
    std::string_view yyyy = Field(record, 12, 4), mmdd = Field(record, 16, 4);
    // The path is built only from digit fields, so yyyy and mmdd never carry separators into the
    // path.
    if (!IsDigits(yyyy, 4) || !IsDigits(mmdd, 4) || TableLineLength(kind) == 0) return {};
    return m_config.DbDir / SideFolder(m_side) / std::string(kind) / std::string(yyyy) / (std::string(mmdd) + ".DAT");
}

int TOddsTables::ReflectRecord(std::string_view record) {
    return Reflect(record, false);
}

int TOddsTables::ReflectSokuhoRecord(std::string_view record) {
    return Reflect(record, true);
}

int TOddsTables::Reflect(std::string_view record, bool realTime) {
    const std::string process = Process(realTime ? "ReflectSokuhoRecord" : "ReflectRecord");
    try {
        record = StripLineEnd(record);
        if (record.size() < 2) {
            Fail(process, record, kRecordDetailLength, "レコードが短すぎます");
            return kTablesFailed;
        }
        const std::string_view kind = record.substr(0, 2);
        // Stored data with an invalid creation date counts as 19800101, real-time data as 0.
        const int creationDate = CreationDate(record, realTime ? 0 : kOldestStoredDate);
        if (IsChangeKind(kind)) {
            // Change records are kept before any length or key check and never touch a table file.
            m_changes.emplace_back(record);
            return kTablesOk;
        }
        // "WF" passes here only on the NAR side, though AcceptsTableKind refuses it, so imports
        // through OpenTables skip it while Reflect still stores it.
        if (AcceptsTableKind(kind) || (kind == "WF" && m_side == Side::NAR))
            return MergeTable(kind, record, creationDate, realTime);
        return kTablesKindNotWanted;
    } catch (const std::exception& e) {
        Fail(process, record, kRecordDetailLength, ExceptionClassName(e) + " " + e.what());
        return kTablesFailed;
    }
}

int TOddsTables::MergeTable(std::string_view kind, std::string_view line, int creationDate, bool realTime) {
    const std::string process = Process("Reflect" + std::string(kind) + "Text");
    const bool dateOnly = kind == "WF";
    const size_t detailLength = dateOnly ? kRecordDetailLength : kTableDetailLength;
    std::string why;
    if (!IsValidTableLine(kind, line, &why)) {
        Fail(process, line, detailLength, why);
        return kTablesFailed;
    }
    // A filtered record returns 0 and the loaded file stays as it is.
    if (!dateOnly && !PassesCourseFilter(kind, DigitsValue(Field(line, 20, 2)))) return kTablesOk;
    const Rule rule = kind == "HR" ? Rule::Payout : dateOnly ? Rule::Date : Rule::Odds;
    return MergeLine(TablePath(kind, line), line, rule, creationDate, realTime, process, detailLength);
}

bool TOddsTables::LoadFile(const std::filesystem::path& path, std::string& error) {
    if (!Exists(path)) {
        // Created empty when first needed, so a day that got records always has its file.
        EnsureFile(path);
        if (!Exists(path)) {
            error = "ファイルを作成できません: " + path.string();
            return false;
        }
    }
    auto bytes = ReadFileBytes(path);
    if (!bytes) {
        // Never take over a file that could not be read: saving would overwrite what it holds.
        error = "ファイルを読み込めません: " + path.string();
        return false;
    }
    m_lines = SplitLines(*bytes);
    // Blank lines, from a trailing CR LF or from damage, are dropped so that they take no part in
    // key order.
    std::erase_if(m_lines, [](const std::string& l) { return l.empty(); });
    m_loadedPath = path;
    m_dirty = false;
    return true;
}

int TOddsTables::MergeLine(const std::filesystem::path& path, std::string_view line, Rule rule, int creationDate,
                           bool realTime, const std::string& process, size_t detailLength) {
    // On a path change the loaded lines are saved first; a failed save stops the merge, so unsaved
    // lines are never dropped.
    if (path != m_loadedPath) {
        if (!SaveLoaded(process, Cp932ToUtf8(Cp932Truncate(line, detailLength)))) return kTablesFailed;
        Forget();
        std::string error;
        if (!LoadFile(path, error)) {
            // After a failed load nothing stays loaded, so the next record of that path tries the
            // load again.
            Forget();
            Fail(process, line, detailLength, error);
            return kTablesFailed;
        }
    }
    const bool dateOnly = rule == Rule::Date;
    // The stored lines are taken to be in ascending key order; the first line whose key is not
    // smaller decides the place.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const std::string& stored = m_lines[i];
        const int c = CompareKeys(stored, line, dateOnly);
        if (c < 0) continue;
        if (c > 0) {
            // A greater key means no equal key is stored, so the new line goes in just before it
            // and order is kept.
            m_lines.insert(m_lines.begin() + static_cast<long>(i), std::string(line));
            m_dirty = true;
            return kTablesOk;
        }
        // Only the first line with an equal key is weighed, and stored lines with an invalid date
        // count as 19800101.
        const int storedDate = CreationDate(stored, kOldestStoredDate);
        bool replace = false;
        switch (rule) {
        case Rule::Payout:
        case Rule::Date:
            // Payouts and "WF" lines replace on an equal creation date as well, so the later of
            // two same-day records wins.
            replace = creationDate >= storedDate;
            break;
        case Rule::Odds:
            // Odds need a later creation date, or an equal one with a later stage from
            // IsLaterOddsStage.
            replace = creationDate > storedDate || (creationDate == storedDate && IsLaterOddsStage(line, stored));
            break;
        case Rule::Always:
            replace = true;
            break;
        }
        if (replace) {
            m_lines[i].assign(line);
            m_dirty = true;
        }
        // A kept line still returns 0 and leaves m_dirty as it was.
        return kTablesOk;
    }
    // A key greater than every stored one is appended at the end.
    m_lines.emplace_back(line);
    m_dirty = true;
    return kTablesOk;
}

int TOddsTables::ReflectYosoOddsRecord(std::string_view record, std::string_view kindFolder) {
    const std::string process = Process("ReflectYosoOddsRecord");
    try {
        record = StripLineEnd(record);
        if (record.size() != kYosoRecordLength) {
            Fail(process, record, kYosoDetailLength,
                 "レコード長が不正です(" + std::to_string(record.size()) + "バイト)");
            return kTablesFailed;
        }
        if (HasControlBytes(record)) {
            Fail(process, record, kYosoDetailLength, "レコードに制御文字が含まれています");
            return kTablesFailed;
        }
        std::string_view date = Field(record, 1, 8), course = Field(record, 9, 2), race = Field(record, 11, 2);
        // The forecast key sits at positions 1-12 in date, racecourse, race order, unlike the
        // stored layouts.
        if (!DateNumber(date) || !IsDigits(course, 2) || !IsDigits(race, 2)) {
            Fail(process, record, kYosoDetailLength, "レースキーが不正です");
            return kTablesFailed;
        }
        if (!IsPlainFolderName(kindFolder)) {
            Fail(process, record, kYosoDetailLength, "指数区分のフォルダ名が不正です");
            return kTablesFailed;
        }
        // Without a Solvanta folder the path would be relative to the working directory, so the
        // record is refused.
        if (m_config.SolvantaDir.empty()) {
            Fail(process, record, kYosoDetailLength, "Solvantaのフォルダが設定されていません");
            return kTablesFailed;
        }
        std::string line;
        line.reserve(layout::o1::kLength);
        line += "O18";
        // The current date fills the creation-date field at positions 4-11, and the race date
        // follows at 12-19.
        line += Now().date.Ymd();
        line += date;
        line += course;
        line += "0000";
        line += race;
        line += "00000000";
        line += "0000";
        line += "0000";
        // The 144 bytes from position 13 are the 18 entries of 8 bytes. With the 43 key bytes
        // before them and 773 blanks after, the line has 960 bytes.
        line += record.substr(12, 144);
        line.append(773, ' ');
        const std::filesystem::path path = std::filesystem::path(m_config.SolvantaDir) / "db" /
                                           YosoSideFolder(DigitsValue(course)) / std::string(kindFolder) /
                                           std::string(date.substr(0, 4)) / (std::string(date.substr(4, 4)) + ".DAT");
        // Rule::Always replaces an equal key without looking at dates, so the creation date of 0
        // is never compared.
        return MergeLine(path, line, Rule::Always, 0, false, process, kYosoDetailLength);
    } catch (const std::exception& e) {
        Fail(process, record, kYosoDetailLength, ExceptionClassName(e) + " " + e.what());
        return kTablesFailed;
    }
}

} // namespace varnello
