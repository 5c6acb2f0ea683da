/*
 * Saved bets are kept as one comma-text line each in m_lines, with the pattern name in CP932.
 * LoadFromFile and SaveToFile read and write those lines as a whole file, and AddRow appends the
 * line KaimeSaveLine builds from a grid row. GetKaime turns one line's 13 fields into a
 * KaimeSaveWork. TohyoRowOfKaime checks that work and rebuilds a TohyoRow from it. Parse and file
 * failures are logged and returned as kResultException instead of escaping.
 */
#include "betting/TKaimeSave.h"

#include "betting/TohyoList.h"
#include "frame/ExceptionLog.h"
#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/Prompter.h"
#include "platform/ResultCodes.h"
#include "racelist/BetModel.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace varnello {

namespace {

// The whole text must parse as an integer within [low, high], or a runtime_error naming the field
// is thrown for the caller's catch. For example, "12a" fails because parsing stops before the end,
// and "300" fails for a uint8_t field.
template <typename T> T IntegerField(const std::string& text, T low, T high, const char* name) {
    long long v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    const auto r = std::from_chars(b, e, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != e || v < static_cast<long long>(low) ||
        v > static_cast<long long>(high))
        throw std::runtime_error(std::string(name) + "が数値ではありません: " + Cp932ToUtf8(text));
    return static_cast<T>(v);
}

// Same rule for a decimal field; the isfinite check also rejects "inf" and "nan", which from_chars
// accepts.
double DecimalField(const std::string& text, const char* name) {
    double v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    const auto r = std::from_chars(b, e, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
        throw std::runtime_error(std::string(name) + "が数値ではありません: " + Cp932ToUtf8(text));
    return v;
}

// Bit k is set when character k is not '0', and characters past kSelectionLength are ignored. For
// example, "0110" gives 2|4 = 6.
int64_t MaskValue(const std::string& mask) {
    int64_t v = 0;
    for (size_t k = 0; k < mask.size() && k < static_cast<size_t>(kSelectionLength); ++k)
        if (mask[k] != '0') v |= int64_t{1} << k;
    return v;
}

// The inverse of MaskValue: a negative, fractional or too large value gives nullopt. For example,
// 6 gives "011" followed by '0's up to kSelectionLength.
std::optional<std::string> MaskOfValue(double value) {
    if (value < 0 || value >= (1 << kSelectionLength) || value != std::floor(value)) return std::nullopt;
    const auto v = static_cast<int64_t>(value);
    std::string m(kSelectionLength, '0');
    for (size_t k = 0; k < m.size(); ++k)
        if (v & (int64_t{1} << k)) m[k] = '1';
    return m;
}

} // namespace

void TKaimeSave::Log(const char* where, const std::string& detail) const {
    if (m_log) m_log->LogException(where, detail, "Exception", detail);
}

int TKaimeSave::LoadFromFile(const std::filesystem::path& file) {
    try {
        std::string err;
        const std::optional<std::string> bytes = ReadFileBytes(Files(), file, &err);
        if (!bytes) throw std::runtime_error(err.empty() ? "ファイルを読めません" : err);
        std::vector<std::string> lines = SplitLines(*bytes);
        // Trailing blank lines, such as the one after a final line break, are dropped so they do
        // not become extra entries.
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        m_lines = std::move(lines);
        return 0;
    } catch (const std::exception& e) {
        if (m_log) m_log->LogException("TKaimeSave.LoadFromFile", "買い目読込例外", e);
        return kResultException;
    }
}

int TKaimeSave::SaveToFile(const std::filesystem::path& file) {
    try {
        std::string err;
        std::string text = JoinLinesCrLf(m_lines);
        if (!WriteFileAtomic(Files(), file, text, &err))
            throw std::runtime_error(err.empty() ? "ファイルを書けません" : err);
    } catch (const std::exception& e) {
        if (m_log) m_log->LogException("TKaimeSave.SaveToFile", "買い目保存例外", e);
        return kResultException;
    }
    // The saved message is reached only after a successful write; every failure has already
    // returned.
    if (m_prompter) m_prompter->Information(kKaimeSavedMessage);
    return 0;
}

int TKaimeSave::GetKaime(int index, KaimeSaveWork& out) const {
    // An index outside the lines returns 0 and leaves out untouched.
    if (index < 0 || index >= Count()) return 0;
    try {
        const std::vector<std::string> f = FromCommaText(m_lines[static_cast<size_t>(index)]);
        if (f.size() < 13) throw std::runtime_error("項目が13個ありません");
        // Fields go into a local work first and reach out only after all 13 parsed, so a bad line
        // leaves out as it was.
        KaimeSaveWork w;
        w.selected = f[0] == "1";
        w.patternName = Cp932ToUtf8(f[1]);
        w.date = Cp932ToUtf8(f[2]);
        w.course = IntegerField<uint8_t>(f[3], 0, 255, "場コード");
        w.raceNumber = IntegerField<uint8_t>(f[4], 0, 255, "レース番号");
        w.betType = IntegerField<uint8_t>(f[5], 0, 255, "賭式");
        w.betForm = IntegerField<uint8_t>(f[6], 0, 255, "方式");
        w.multi = IntegerField<uint8_t>(f[7], 0, 255, "マルチ");
        w.stake = IntegerField<int32_t>(f[8], INT32_MIN, INT32_MAX, "購入額");
        w.position1 = DecimalField(f[9], "1着");
        w.position2 = DecimalField(f[10], "2着");
        w.position3 = DecimalField(f[11], "3着");
        w.odds = DecimalField(f[12], "オッズ");
        out = std::move(w);
        return 0;
    } catch (const std::exception& e) {
        if (m_log) m_log->LogException("TKaimeSave.GetKaime", "買い目取得例外", e);
        return kResultException;
    }
}

void TKaimeSave::AddRow(const TohyoRow& row) {
    m_lines.push_back(KaimeSaveLine(row));
}

std::string KaimeSaveLine(const TohyoRow& row) {
    std::vector<std::string> f;
    f.reserve(13);
    f.push_back(row.selected ? "1" : "0");
    f.push_back(Utf8ToCp932(row.patternName));
    f.push_back(row.date);
    int course = 0;
    // A course code that is not numeric stays 0. "05" is written as 5, and TohyoRowOfKaime pads it
    // back to "05".
    std::from_chars(row.courseCode.data(), row.courseCode.data() + row.courseCode.size(), course);
    f.push_back(std::to_string(course));
    f.push_back(std::to_string(row.raceNumber));
    f.push_back(std::to_string(row.betType));
    f.push_back(std::to_string(row.betForm));
    f.push_back(row.multi ? "1" : "0");
    f.push_back(std::to_string(row.stake));
    // Single bets store horse numbers in the three position fields; other forms store each mask's
    // bit value, which MaskOfValue decodes on reading.
    for (int p = 0; p < 3; ++p)
        f.push_back(row.IsSingle() ? std::to_string(row.horses[static_cast<size_t>(p)])
                                   : std::to_string(MaskValue(row.masks[static_cast<size_t>(p)])));
    // Unknown odds are written as "0". On reading, a single row gets llround(odds x 10) back, so
    // "12.3" gives 123 tenths.
    f.push_back(row.oddsTenths > 0 ? TohyoOddsText(row.oddsTenths) : "0");
    return ToCommaText(f);
}

std::optional<TohyoRow> TohyoRowOfKaime(const KaimeSaveWork& w) {
    if (!Date::FromYmd(w.date)) return std::nullopt;
    if (w.betType < 1 || w.betType > 8 || w.betForm > 8 || w.multi > 1 || w.course > 99 || w.raceNumber < 1 ||
        w.raceNumber > 99)
        return std::nullopt;
    // Stakes must lie between 0 and 9,999,900 yen in 100-yen steps.
    if (w.stake < 0 || w.stake % 100 != 0 || w.stake > 9'999'900) return std::nullopt;
    if (!(w.odds >= 0 && w.odds < 1e7)) return std::nullopt;
    TohyoRow r;
    r.selected = w.selected;
    r.patternName = w.patternName;
    r.date = w.date;
    r.courseCode = (w.course < 10 ? "0" : "") + std::to_string(w.course);
    r.raceNumber = w.raceNumber;
    r.betType = w.betType;
    r.betForm = w.betForm;
    r.stake = w.stake;
    const double pos[3] = {w.position1, w.position2, w.position3};
    if (w.betForm == 0) {
        for (size_t p = 0; p < 3; ++p) {
            // Each horse must be a whole number from 0 to kSelectionLength. Only the first must be
            // non-zero, so a bet naming fewer horses leaves the rest 0.
            if (pos[p] < 0 || pos[p] > kSelectionLength || pos[p] != std::floor(pos[p])) return std::nullopt;
            r.horses[p] = static_cast<int>(pos[p]);
        }
        if (r.horses[0] == 0) return std::nullopt;
        r.points = 1;
        r.oddsTenths = static_cast<int32_t>(std::llround(w.odds * 10));
    } else {
        r.multi = w.multi == 1;
        for (size_t p = 0; p < 3; ++p) {
            const std::optional<std::string> m = MaskOfValue(pos[p]);
            if (!m) return std::nullopt;
            r.masks[p] = *m;
        }
        // Points are not stored in the line; they are recomputed by expanding the masks, and an
        // expansion giving no combination rejects the line.
        Selections s = TohyoExpansionSelections(r);
        CombinationMatrix matrix;
        r.points = ExpandKaime(r.betType, r.betForm, r.multi, s, matrix);
        if (r.points <= 0) return std::nullopt;
    }
    r.kaimeText = TohyoKaimeText(r);
    return r;
}

} // namespace varnello
