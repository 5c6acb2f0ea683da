/*
 * Converts a text bundle of fixed-width index lines into day files. SplitBundle splits the text
 * into lines, stable-sorts them by key and converts each with BundleLineToRecord, which inserts
 * zero-filled fields at fixed offsets. It groups consecutive lines by their 8-character date and
 * keeps only the last copy of a repeated key. All day files are built in memory, then written as
 * ".new" files and renamed into place. RecordToBundleLine removes the inserted fields again.
 */
#include "index/BundleSplit.h"

#include "index/IndexRecord.h"
#include "platform/DateTime.h"
#include "platform/FileIo.h"
#include "platform/ResultCodes.h"

#include <algorithm>

namespace varnello {

namespace {

// Compares as unsigned char, so bytes 0x80 and above (multibyte text) pass and only bytes below
// 0x20 or 0x7F reject the line.
bool HasControlBytes(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool IsBlank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// One day file: its destination, the ".new" path it is staged at, the relative path used in
// results and errors, its records so far (each followed by CRLF), and their count.
struct DayFile {
    std::filesystem::path target;
    std::filesystem::path staged;
    std::string relative;
    std::string bytes;
    int lines = 0;
};

void RemoveStaged(const std::vector<DayFile>& files) {
    for (const DayFile& f : files)
        Files().Remove(f.staged);
}

} // namespace

std::string BundleLineToRecord(std::string_view line, Side side) {
    // A longer line is cut to the side's fixed length. A shorter line, control bytes, or a first 8
    // characters that Date::FromYmd rejects yield an empty string, which the caller counts as
    // refused.
    const size_t need = side == Side::JRA ? kJraBundleLineLength : kNarBundleLineLength;
    if (line.size() < need) return {};
    line = line.substr(0, need);
    if (HasControlBytes(line) || !Date::FromYmd(line.substr(0, 8))) return {};
    std::string record;
    record.reserve(kIndexRecordLength);
    // JRA inserts 33 zeros after character 311; NAR inserts 14 zeros after character 158 and 2
    // more after the next 16 characters.
    if (side == Side::JRA) {
        record.append(line.substr(0, 311));
        record.append(33, '0');
        record.append(line.substr(311, 343));
    } else {
        record.append(line.substr(0, 158));
        record.append(14, '0');
        record.append(line.substr(158, 16));
        record.append("00");
        record.append(line.substr(174, 497));
    }
    return record;
}

std::string RecordToBundleLine(std::string_view record, Side side) {
    if (record.size() < kIndexRecordLength) return {};
    std::string line;
    if (side == Side::JRA) {
        line.append(record.substr(0, 311));
        line.append(record.substr(344, 343));
    } else {
        line.append(record.substr(0, 158));
        line.append(record.substr(172, 16));
        line.append(record.substr(190, 497));
    }
    return line;
}

BundleSplitResult SplitBundle(std::string_view bundle, const BundleSplitOptions& options) {
    BundleSplitResult out;
    std::vector<std::string_view> lines;
    {
        size_t pos = 0;
        while (pos < bundle.size()) {
            // A lone CR, a lone LF or a CRLF each end one line. An empty line between two breaks
            // is kept here and skipped later as blank.
            size_t end = bundle.find_first_of("\r\n", pos);
            if (end == std::string_view::npos) end = bundle.size();
            lines.push_back(bundle.substr(pos, end - pos));
            pos = end;
            if (pos < bundle.size() && bundle[pos] == '\r') ++pos;
            if (pos < bundle.size() && bundle[pos] == '\n') ++pos;
        }
    }
    // In key order (so each day's races are in key order); lines of the same race keep the order
    // they had in the bundle, and the last of them is the one kept.
    auto keyOf = [](std::string_view line) { return line.substr(0, std::min(line.size(), kIndexKeyLength)); };
    std::stable_sort(lines.begin(), lines.end(),
                     [&](std::string_view a, std::string_view b) { return keyOf(a) < keyOf(b); });
    const int total = static_cast<int>(lines.size());

    // Read every line first; the files are written only when all of them were read.
    std::vector<DayFile> files;
    std::string_view lastDate;
    int done = 0;
    for (std::string_view line : lines) {
        if (options.cancel && options.cancel->Cancelled()) {
            out.result = kResultCancelled;
            return out;
        }
        ++done;
        if (!IsBlank(line)) {
            std::string record = BundleLineToRecord(line, options.side);
            if (record.empty()) {
                ++out.refused;
            } else {
                std::string_view date = line.substr(0, 8);
                // A new day file starts whenever the date differs from the previous accepted line.
                // A date "yyyymmdd" maps to kindFolder/yyyy/mmdd.DAT.
                if (files.empty() || date != lastDate) {
                    DayFile f;
                    f.relative = options.kindFolder + "/" + std::string(date.substr(0, 4)) + "/" +
                                 std::string(date.substr(4, 4)) + ".DAT";
                    f.target = options.programDir / f.relative;
                    f.staged = f.target;
                    f.staged += ".new";
                    files.push_back(std::move(f));
                    lastDate = date;
                }
                DayFile& f = files.back();
                // Only the last record of the current file is compared, because equal keys are
                // adjacent after the sort. Its key starts at the size minus the record length
                // minus 2 (the CRLF).
                if (f.lines > 0 && std::string_view(f.bytes).substr(f.bytes.size() - kIndexRecordLength - 2,
                                                                    kIndexKeyLength) == keyOf(line)) {
                    // The same race again: the later line replaces the earlier one.
                    f.bytes.resize(f.bytes.size() - kIndexRecordLength - 2);
                    --f.lines;
                    ++out.duplicates;
                }
                f.bytes.append(record);
                f.bytes.append("\r\n");
                ++f.lines;
            }
        }
        // Called for each line, blank and refused ones included, so done reaches total unless the
        // run is cancelled.
        if (options.progress) options.progress(done, total);
    }

    // Stage every day file beside its target, then put them in place.
    std::string err;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!WriteFileAtomic(files[i].staged, files[i].bytes, &err)) {
            // Removes the staged files written before index i; no target has been replaced yet at
            // this point.
            RemoveStaged(std::vector<DayFile>(files.begin(), files.begin() + static_cast<long>(i)));
            out.result = kResultRefused;
            out.error = files[i].relative + ": " + err;
            return out;
        }
    }
    for (DayFile& f : files) {
        // On a rename failure the staged files are removed, but targets already renamed in this
        // loop stay replaced and are no longer in the results.
        if (!Files().Rename(f.staged, f.target, &err)) {
            RemoveStaged(files);
            out.result = kResultRefused;
            out.error = f.relative + ": " + err;
            return out;
        }
        out.lines += f.lines;
        out.dayFiles.push_back(f.relative);
    }
    return out;
}

} // namespace varnello
