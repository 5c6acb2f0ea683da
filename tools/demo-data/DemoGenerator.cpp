/*
 * Generates a demo data folder for one or both sides, one calendar date at a time, and gathers
 * realism figures while doing so. GenerateDemoData checks the period, writes the fixed product,
 * pattern and version files, installs a file system without syncs, and runs one SideGenerator per
 * side; the NAR side can run on a second thread. Each SideGenerator builds the date's races into a
 * reused vector and adds them to its SideStats. It writes plain day files through FileSink, and
 * builds the computer-index and data-mining day files through the program's own writers. StatsJson
 * then turns each side's SideStats into the --stats JSON.
 */
#include "DemoGenerator.h"

#include "betting/PracticeRakutenAccount.h"

#include "DemoPatterns.h"
#include "DemoRecords.h"
#include "index/CompiEntry.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/RecordFields.h"
#include "store/TFilesJV.h"
#include "store/TFilesNV.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace varnello::demo {

namespace fs = std::filesystem;

namespace {

// Every record line ends with CR LF; AddLine appends it after each record.
constexpr const char* kCrLf = "\r\n";

// Bulk output of one side. The generator writes a fresh folder file by file, each file once in
// one large write; files are not synced one by one (tens of thousands of fsyncs would dominate the
// run), so an interrupted run is simply run again.
class FileSink {
public:
    // All relative names given to Write and Link are resolved below this root, the output folder.
    explicit FileSink(fs::path root) : m_root(std::move(root)) {}

    // Creates the parent folder the first time it is seen and truncates any file of the same name.
    // It writes in a loop because write may take fewer bytes than asked, and counts the file and
    // its bytes only after a successful close.
    void Write(const std::string& relative, std::string_view data) {
        const fs::path path = m_root / relative;
        const fs::path dir = path.parent_path();
        // insert(...).second is true only the first time a folder is seen, so create_directories
        // runs once per folder over the whole run.
        if (m_dirs.insert(dir.string()).second) fs::create_directories(dir);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
        const char* p = data.data();
        size_t left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            // An interrupted write is retried without advancing the pointer.
            if (n < 0 && errno == EINTR) continue;
            // A zero-byte write is treated as a failure too, since the loop would otherwise never
            // end.
            if (n <= 0) {
                // The reason is taken before close, because close can change errno.
                const std::string why = std::strerror(errno);
                ::close(fd);
                throw std::runtime_error("cannot write " + path.string() + ": " + why);
            }
            // After a partial write the rest is written from where it stopped; for example, 10 of
            // 30 bytes leaves 20 still to write.
            p += n;
            left -= static_cast<size_t>(n);
        }
        // A failed close is reported like a failed write, and the file is then not counted.
        if (::close(fd) != 0) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
        // Only Write updates these counters, so a hard link made by Link counts nothing; a copy
        // made by its fallback counts as a file.
        ++files;
        bytes += static_cast<int64_t>(data.size());
    }

    // Makes relative "to" the file "from" too (a hard link; a copy where links cannot be made).
    void Link(const std::string& from, const std::string& to, std::string_view data) {
        const fs::path target = m_root / to;
        if (m_dirs.insert(target.parent_path().string()).second) fs::create_directories(target.parent_path());
        std::error_code ec;
        // An existing target is removed first, because create_hard_link reports an error when the
        // new path already exists; an error from the removal is ignored.
        fs::remove(target, ec);
        fs::create_hard_link(m_root / from, target, ec);
        // create_hard_link clears ec on success, so ec here reflects only the link; on any link
        // error the data is written as a separate copy.
        if (ec) Write(to, data);
    }

    // Public so that Run can copy them into SideStats once every date is done.
    int64_t files = 0;
    int64_t bytes = 0;

private:
    fs::path m_root;
    // Folders already created in this run, as strings, so that create_directories is not called
    // again for them.
    std::set<std::string> m_dirs;
};

// The real file system without its syncs, for the day files the program's own writers build
// while the generator runs: like the generator's own files they are not synced one by one (an
// interrupted run is simply run again), and thousands of syncs would dominate the run.
class UnsyncedFileSystem : public FileSystem {
public:
    std::unique_ptr<ReadableFile> OpenForRead(const fs::path& path, std::string* err) override {
        return m_real.OpenForRead(path, err);
    }
    std::unique_ptr<WritableFile> OpenForWrite(const fs::path& path, WriteMode mode, std::string* err,
                                               unsigned perms) override {
        // Only an opened file is wrapped; on failure the null pointer and err from the real file
        // system are passed back unchanged.
        std::unique_ptr<WritableFile> file = m_real.OpenForWrite(path, mode, err, perms);
        if (!file) return file;
        return std::make_unique<UnsyncedFile>(std::move(file));
    }
    bool Rename(const fs::path& from, const fs::path& to, std::string* err) override {
        return m_real.Rename(from, to, err);
    }
    bool Remove(const fs::path& path, std::string* err) override { return m_real.Remove(path, err); }
    bool RemoveTree(const fs::path& path, std::string* err) override { return m_real.RemoveTree(path, err); }
    bool CreateDirectories(const fs::path& path, std::string* err) override {
        return m_real.CreateDirectories(path, err);
    }
    // Directory syncs do nothing and report success, like Sync of the files opened here.
    bool SyncDirectory(const fs::path&, std::string*) override { return true; }
    FileKind KindOf(const fs::path& path) override { return m_real.KindOf(path); }
    std::optional<fs::path> ReadLink(const fs::path& path) override { return m_real.ReadLink(path); }
    std::optional<FileAttributes> AttributesOf(const fs::path& path) override { return m_real.AttributesOf(path); }
    bool SetAttributes(const fs::path& path, const FileAttributes& attributes, std::string* err) override {
        return m_real.SetAttributes(path, attributes, err);
    }
    std::optional<std::vector<DirEntry>> List(const fs::path& path, std::string* err) override {
        return m_real.List(path, err);
    }

private:
    class UnsyncedFile : public WritableFile {
    public:
        explicit UnsyncedFile(std::unique_ptr<WritableFile> file) : m_file(std::move(file)) {}
        bool Append(std::string_view data, std::string* err) override { return m_file->Append(data, err); }
        // Only Sync is dropped; Append and Close go to the real file.
        bool Sync(std::string*) override { return true; }
        bool Close(std::string* err) override { return m_file->Close(err); }

    private:
        std::unique_ptr<WritableFile> m_file;
    };
    // Every operation other than the syncs is delegated to the object PosixFileSystem returns.
    FileSystem& m_real = PosixFileSystem();
};

// The year folder of a day file, for example "2019".
std::string YearDir(const Date& d) {
    return std::to_string(d.year);
}
// Month times 100 plus day, padded to four digits: 3 May gives 503 and then "0503".
std::string Mmdd(const Date& d) {
    return ZeroPad(d.month * 100 + d.day, 4);
}
// The date's Ymd followed by two-digit hour, minute and second, used as the stamp at the front of
// stored link file names.
std::string Stamp(const Date& d, int hh, int mm, int ss) {
    return d.Ymd() + ZeroPad(hh, 2) + ZeroPad(mm, 2) + ZeroPad(ss, 2);
}

// Lets a caller build one record through a lambda, while the line ending is always added the same
// way.
void AddLine(std::string& out, const std::function<void(std::string&)>& append) {
    append(out);
    out += kCrLf;
}

// Generates one side. Each thread builds its own instance, and m_races and m_buffer are reused
// from date to date. The options and the progress sink are held by reference, so they must outlive
// the generator.
class SideGenerator {
public:
    // m_sideDir names the side's folder below "db", and m_linkDir names its link folder.
    SideGenerator(Side side, const DemoOptions& o, const ProgressSink& progress)
        : m_side(side), m_o(o), m_progress(progress), m_sink(o.out), m_sideDir(side == Side::Jra ? "JRA" : "NAR"),
          m_linkDir(side == Side::Jra ? "link/jv" : "link/nv") {}

    SideStats Run() {
        // The calendar is seeded by side, seed and first year, so the same options give the same
        // race days.
        Calendar calendar(m_side, m_o.seed, m_o.from.year);
        // A second Calendar built from the same arguments scans the whole period first, so
        // m_heldBack already holds the last date with any course day when the main loop reaches
        // it.
        if (m_o.vendorService) {
            Calendar probe(m_side, m_o.seed, m_o.from.year);
            for (Date d = m_o.from; d <= m_o.to; d = d.AddDays(1))
                if (!probe.DaysOn(d).empty()) m_heldBack = d;
        }
        const Date oddsFrom = m_o.to.AddDays(1 - 7LL * m_o.oddsWeeks);
        // The first day of the real-time window: with to 2024-03-31 and realtimeDays 7 this is
        // AddDays(-6), or 2024-03-25, so the window holds seven days including the last one.
        const Date realtimeFrom = m_o.to.AddDays(1 - m_o.realtimeDays);
        int year = m_o.from.year;
        int64_t racesAtYearStart = 0;
        for (Date d = m_o.from; d <= m_o.to; d = d.AddDays(1)) {
            // Race counts are reported per calendar year; the check runs on every date, including
            // dates without racing, so a year is reported when the first date of the next year is
            // reached.
            if (d.year != year) {
                Report(year, m_stats.races - racesAtYearStart);
                racesAtYearStart = m_stats.races;
                year = d.year;
            }
            const std::vector<CourseDay> days = calendar.DaysOn(d);
            if (days.empty()) continue;
            const bool links = m_o.oddsWeeks > 0 && d >= oddsFrom;
            // Real-time files are only made on dates that also get link files, because realtime is
            // derived from links.
            GenerateDate(d, days, links, links && d >= realtimeFrom);
        }
        // The last year is reported after the loop, since no later date closes it.
        Report(year, m_stats.races - racesAtYearStart);
        m_stats.filesWritten = m_sink.files;
        m_stats.bytesWritten = m_sink.bytes;
        return m_stats;
    }

private:
    // Reports nothing when no sink was given.
    void Report(int year, int64_t races) {
        if (m_progress)
            m_progress(std::string(m_side == Side::Jra ? "jra " : "nar ") + std::to_string(year) + ": " +
                       std::to_string(races) + " races");
    }

    // The number of odds tables: JRA writes O1 to O6, NAR also writes OA, and these counts index
    // oddsNames directly.
    int OddsKinds() const { return m_side == Side::Jra ? 6 : 7; }

    // Builds every race of one date, adds them to the figures, and when files are wanted writes
    // the date's day files, payouts, odds tables and link files.
    void GenerateDate(const Date& d, const std::vector<CourseDay>& days, bool links, bool realtime) {
        // Dates up to today are settled and get results and payouts; later dates get cards,
        // indices and early odds only.
        const bool settled = d <= m_o.today;
        size_t count = 0;
        for (const CourseDay& day : days)
            count += static_cast<size_t>(day.races);
        // Races are kept in course-day order, then by race number, and every later file lists them
        // in this order.
        m_races.resize(count);
        size_t i = 0;
        for (const CourseDay& day : days)
            for (int no = 1; no <= day.races; ++no)
                BuildRace(m_races[i++], day, no, m_o.seed, settled);

        // The figures are counted even when writeFiles is false, so that a counting-only run gives
        // the same statistics.
        ++m_stats.dates;
        m_stats.courseDays += static_cast<int64_t>(days.size());
        for (const RaceData& r : m_races)
            Accumulate(r);
        if (!m_o.writeFiles) return;

        const std::string year = YearDir(d), mmdd = Mmdd(d);
        // The day's race, runner, payout and going records.
        const std::string ra =
            AllOf([&](std::string& o, const RaceData& r) { AddLine(o, [&](std::string& x) { AppendRa(x, r); }); });
        // One SE line per runner, where RA and HR have one line per race.
        const std::string se = AllOf([&](std::string& o, const RaceData& r) {
            for (const Runner& h : r.runners)
                AddLine(o, [&](std::string& x) { AppendSe(x, r, h); });
        });
        // WE has one line per course day, not per race.
        std::string we;
        for (const CourseDay& day : days)
            AddLine(we, [&](std::string& x) { AppendWe(x, day); });
        const std::string hr =
            settled
                ? AllOf([&](std::string& o, const RaceData& r) { AddLine(o, [&](std::string& x) { AppendHr(x, r); }); })
                : std::string();
        // Index day files: the vendor kinds as delivered, the computer-index cards built by the
        // program from the link records.
        for (int k = 1; k < kIndexKinds; ++k) {
            // Kind 0 is skipped by this loop; it is the computer index, which
            // WriteComputerIndexDayFile builds through the program's writers.
            std::string& buf = m_buffer;
            buf.clear();
            for (const RaceData& r : m_races)
                AddLine(buf, [&](std::string& o) { AppendIndexRecord(o, r, k); });
            const std::string file = std::string(KindCode(m_side, k)) + "/" + year + "/" + mmdd + ".DAT";
            // Without the vendor service each vendor-kind day file goes only into the data folder.
            if (!m_o.vendorService) {
                m_sink.Write(file, buf);
                continue;
            }
            // The vendor kinds: kept for the demo vendor service; its newest day only there.
            const std::string kept = "DemoVendor/" + file;
            // The held-back newest race day is written only under DemoVendor, so the folder lacks
            // it until a download brings it; every other day goes into the folder and is linked
            // under DemoVendor.
            if (d == m_heldBack) {
                m_sink.Write(kept, buf);
            } else {
                m_sink.Write(file, buf);
                // The link comes after the Write, because a hard link needs its source file to
                // exist.
                m_sink.Link(file, kept, buf);
            }
        }
        WriteComputerIndexDayFile(d, ra, se, hr, we);
        // Payout table.
        if (settled) m_sink.Write("db/" + m_sideDir + "/HR/" + year + "/" + mmdd + ".DAT", hr);
        // Dates before the odds window stop here, with no odds tables and no link files.
        if (!links) return;

        // Odds tables and the stored link files of the day.
        const Date created = settled ? d : d.AddDays(-1);
        // Stored link files of a settled date are stamped 18:00 on the day; those of a later date
        // are stamped 17:00 on the day before.
        const int hh = settled ? 18 : 17;
        // The second field keeps the stamps of one date distinct: RA 0, SE 1, HR 2, WE 3, the odds
        // kinds 4 to 10, DM 20 and TM 21.
        auto stored = [&](const char* feed, const std::string& kind, int second, const std::string& data) {
            m_sink.Write(m_linkDir + "/stored/" + feed + "/" + Stamp(created, hh, 0, second) + "_" + kind + d.Ymd() +
                             ".txt",
                         data);
        };
        // Index 0 is empty, so the odds kind k indexes the name directly.
        static constexpr const char* oddsNames[8] = {"", "O1", "O2", "O3", "O4", "O5", "O6", "OA"};
        for (int k = 1; k <= OddsKinds(); ++k) {
            m_buffer.clear();
            for (RaceData& r : m_races)
                AddLine(m_buffer, [&](std::string& o) { AppendOdds(o, r, k); });
            m_sink.Write("db/" + m_sideDir + "/" + oddsNames[k] + "/" + year + "/" + mmdd + ".DAT", m_buffer);
            // The odds kinds get seconds 3 + k, so O1 is stamped at second 4 and OA at second 10.
            stored("RACE", oddsNames[k], 3 + k, m_buffer);
        }
        stored("RACE", "RA", 0, ra);
        stored("RACE", "SE", 1, se);
        if (settled) stored("RACE", "HR", 2, hr);
        stored("RACE", "WE", 3, we);
        // DM and TM exist only for JRA; for NAR they stay empty.
        std::string dm, tm;
        if (m_side == Side::Jra) {
            // The character passed to AppendDm and AppendTm depends on whether the date is
            // settled; the real-time forecasts below pass '3'.
            const char kindStored = settled ? '2' : '1';
            dm = AllOf([&](std::string& o, const RaceData& r) {
                AddLine(o, [&](std::string& x) { AppendDm(x, r, kindStored); });
            });
            tm = AllOf([&](std::string& o, const RaceData& r) {
                AddLine(o, [&](std::string& x) { AppendTm(x, r, kindStored); });
            });
            stored("MING", "DM", 20, dm);
            stored("MING", "TM", 21, tm);
        }
        std::string dmJust, tmJust;
        // Outside the real-time window these stay empty, and WriteMiningDayFiles skips empty
        // groups.
        if (m_side == Side::Jra && realtime) {
            dmJust = AllOf(
                [&](std::string& o, const RaceData& r) { AddLine(o, [&](std::string& x) { AppendDm(x, r, '3'); }); });
            tmJust = AllOf(
                [&](std::string& o, const RaceData& r) { AddLine(o, [&](std::string& x) { AppendTm(x, r, '3'); }); });
        }
        // The data-mining day files, built by the program's own writer from the day's link records
        // in the order a data-mining fetch reads them: the stored mining and race data, then the
        // forecasts just before the races.
        if (m_side == Side::Jra) WriteMiningDayFiles({&dm, &tm, &ra, &se, &hr, &we, &dmJust, &tmJust});
        // Dates before the real-time window stop here.
        if (!realtime) return;

        // Real-time data: race information by day, odds by race, mining forecasts just before the race.
        const std::string key = d.Ymd();
        // The races, runners and payouts of the day in one file; hr is empty on an unsettled date,
        // so only the cards remain.
        const std::string day15 = ra + se + hr;
        // 0B12 is written only for settled dates, while 0B15 is always written.
        if (settled) m_sink.Write(m_linkDir + "/realtime/0B12/" + key + ".txt", day15);
        m_sink.Write(m_linkDir + "/realtime/0B15/" + key + ".txt", day15);
        // Race-day changes: the whole day, and the same announcements when asked for one day.
        m_sink.Write(m_linkDir + "/realtime/0B14/" + key + ".txt", we);
        m_sink.Write(m_linkDir + "/realtime/0B16/" + key + ".txt", we);
        if (m_side == Side::Jra) {
            // These are only reached on real-time dates, where dmJust and tmJust have been filled.
            m_sink.Write(m_linkDir + "/realtime/0B13/" + key + ".txt", dmJust);
            m_sink.Write(m_linkDir + "/realtime/0B17/" + key + ".txt", tmJust);
        }
        // One 0B30 file per race, named by date, two-digit course and two-digit race number:
        // course 5, race 11 gives Ymd + "0511".
        for (RaceData& r : m_races) {
            m_buffer.clear();
            // A race run shows the stages of its win and place odds as the service delivered them
            // (intermediate during the sale, final after the close), then the confirmed odds.
            if (r.settled)
                for (OddsStage stage : {OddsStage::Intermediate, OddsStage::Final})
                    AddLine(m_buffer, [&](std::string& o) { AppendOdds(o, r, 1, stage); });
            // The plain odds of every kind follow the stages, for settled and unsettled races
            // alike.
            for (int k = 1; k <= OddsKinds(); ++k)
                AddLine(m_buffer, [&](std::string& o) { AppendOdds(o, r, k); });
            m_sink.Write(m_linkDir + "/realtime/0B30/" + key + ZeroPad(r.course, 2) + ZeroPad(r.raceNo, 2) + ".txt",
                         m_buffer);
        }
    }

    // The computer-index cards of a day (NKNJRA, NKNNAN) as the program builds them: the race
    // records through the side's writer, the index values typed in through the manual entry's save
    // (before the races), then the runner, payout and going records through the writer.
    void WriteComputerIndexDayFile(const Date& d, const std::string& ra, const std::string& se, const std::string& hr,
                                   const std::string& we) {
        // Builds the kind-0 day file: race records, then the index entries through SaveCompiDay,
        // then runners, payouts and going.
        const bool jra = m_side == Side::Jra;
        const fs::path path = m_o.out / KindCode(m_side, 0) / YearDir(d) / (Mmdd(d) + ".DAT");
        std::error_code ec;
        fs::remove(path, ec); // a folder written again (--force) gets the day file anew
        // Both writers are built, but only the one for this side is used.
        TFilesJV jv(m_o.out, nullptr);
        TFilesNV nv(m_o.out, nullptr);
        // Runs one group of records: it opens the writer with the first record, reflects each
        // record until the first failure, adds the Tozai output for JRA race groups, sorts, and
        // always closes before throwing on any failure.
        auto group = [&](const std::string& text) {
            const std::vector<std::string> records = SplitLines(text);
            // An empty group, such as hr on an unsettled date, writes nothing.
            if (records.empty()) return;
            const bool races = records.front().starts_with("RA");
            int r = jra ? jv.OpenFilesNKN(records.front()) : nv.OpenFiles(records.front());
            for (size_t i = 0; r == kWorkOk && i < records.size(); ++i) {
                const int x = jra ? jv.ReflectRecordNKN(records[i]) : nv.ReflectRecord(records[i]);
                if (x != kWorkOk) r = x;
            }
            if (r == kWorkOk && jra && races) r = jv.WriteTozaiKubun();
            if (r == kWorkOk) r = jra ? jv.SortFilesNKN() : nv.SortFiles();
            // Closing happens even after a failure, so the files are released before the throw.
            const int closed = jra ? jv.CloseFilesNKN() : nv.CloseFiles();
            if (r != kWorkOk || closed != kWorkOk)
                throw std::runtime_error("cannot write the computer-index day file of " + d.Ymd());
        };
        // The race records go in first, before the index values are saved.
        group(ra);
        std::vector<CompiRaceEntry> entries;
        for (const RaceData& r : m_races) {
            CompiRaceEntry& e = entries.emplace_back();
            e.key = d.Ymd() + ZeroPad(r.course, 2) + ZeroPad(r.raceNo, 2);
            // Ranking of index kind 0; horse numbers are 1-based, so a horse's runner is
            // runners[horse - 1].
            const std::vector<int>& ranked = r.rankOrder[0];
            // At most kCompiMaxHorse horses are entered per race; any further ranks are dropped.
            e.runners = static_cast<int>(std::min<size_t>(ranked.size(), kCompiMaxHorse));
            for (int i = 0; i < e.runners; ++i) {
                const size_t rank = static_cast<size_t>(i);
                e.horses[rank] = ranked[rank];
                e.values[rank] = r.runners[static_cast<size_t>(ranked[rank] - 1)].index[0];
            }
        }
        const CompiSaveResult saved = SaveCompiDay(path, entries);
        // A result that reports missing entries also counts as a failure, even when ok is set.
        if (!saved.ok || !saved.missing.empty())
            throw std::runtime_error("cannot enter the computer index of " + d.Ymd() + ": " + saved.error);
        group(se);
        group(hr);
        group(we);
    }

    // Runs groups of link records (one record kind and race day each, CR LF lines) through the
    // JRA writer's data-mining entry points as the fetch loop does.
    void WriteMiningDayFiles(std::initializer_list<const std::string*> groups) {
        // One writer serves every group in turn; each group opens and closes its own files.
        TFilesJV writer(m_o.out, nullptr);
        for (const std::string* group : groups) {
            const std::vector<std::string> records = SplitLines(*group);
            if (records.empty()) continue;
            int r = writer.OpenFiles(records.front());
            // A group the writer has no file for is skipped without closing, since nothing was
            // opened.
            if (r == kWorkNoFile) continue;
            for (size_t i = 0; r == kWorkOk && i < records.size(); ++i) {
                const int x = writer.ReflectRecord(records[i]);
                // Records of kinds the writer does not want, and records that are not newer, are
                // passed over without failing the group.
                if (x != kWorkOk && x != kWorkKindNotWanted && x != kWorkNotNewer) r = x;
            }
            if (r == kWorkOk && records.front().starts_with("RA")) r = writer.WriteTozaiKubun();
            if (r == kWorkOk) r = writer.SortFiles();
            const int closed = writer.CloseFiles();
            if (r != kWorkOk || closed != kWorkOk)
                throw std::runtime_error("cannot write the data-mining day files of " + records.front().substr(11, 8));
        }
    }

    // Joins f's output for every race of the date, in m_races order.
    std::string AllOf(const std::function<void(std::string&, const RaceData&)>& f) {
        std::string out;
        for (const RaceData& r : m_races)
            f(out, r);
        return out;
    }

    void Accumulate(const RaceData& r) {
        SideStats& s = m_stats;
        ++s.races;
        // Runners counts registered horses, scratched ones included.
        s.runners += r.registered;
        // Counts races with at least one scratch, not the scratched horses themselves.
        if (r.starters < r.registered) ++s.scratches;
        // Only the grade letters A to D count as graded.
        if (r.grade >= 'A' && r.grade <= 'D') ++s.gradedRaces;
        for (int k = 0; k < kIndexKinds; ++k)
            s.rank1ValueSum[k] += r.runners[static_cast<size_t>(r.rankOrder[k][0] - 1)].index[k];
        for (int p = 0; p < kPoolCount; ++p) {
            const PoolMarket& pm = r.market[p];
            if (!pm.sold) continue;
            double inv = 0;
            // Odds are in tenths, so 10 / odds is the inverse of the decimal odds: odds 35 (3.5)
            // add about 0.286. Invalid entries are left out.
            for (size_t i = 0; i < pm.odds.size(); ++i)
                if (pm.valid[i]) inv += 10.0 / pm.odds[i];
            // The first sold race of a pool sets both min and max, so their zero start values
            // never count.
            if (s.soldRaces[p] == 0 || inv < s.inverseOddsMin[p]) s.inverseOddsMin[p] = inv;
            if (s.soldRaces[p] == 0 || inv > s.inverseOddsMax[p]) s.inverseOddsMax[p] = inv;
            ++s.soldRaces[p];
            s.inverseOddsSum[p] += inv;
        }
        // Favourites, wins and payouts are judged on settled races only.
        if (!r.settled) return;
        ++s.settledRaces;
        if (r.deadHeatThird) ++s.deadHeats;
        const PoolMarket& w = r.market[kWin];
        // A race without a favourite adds nothing to the favourite figures.
        if (r.favourite > 0) {
            s.favouriteOddsSum += w.odds[static_cast<size_t>(r.favourite - 1)] / 10.0;
            if (r.runners[static_cast<size_t>(r.favourite - 1)].finish == 1) ++s.favouriteWins;
        }
        for (int k = 0; k < kIndexKinds; ++k)
            if (r.runners[static_cast<size_t>(r.rankOrder[k][0] - 1)].finish == 1) ++s.rank1Wins[k];
        for (int p = 0; p < kPoolCount; ++p)
            for (const PayoutSlot& slot : r.payouts[p])
                s.payoutSum[p] += slot.yen;
        AccumulateRules(r);
    }

    // The simple rules of SideStats, judged on the payouts the index lines carry.
    void AccumulateRules(const RaceData& r) {
        // Judges the simple rules of SideStats on one settled race, 100 yen a point. A rule counts
        // the race only when its bet type has payouts.
        SideStats& s = m_stats;
        // The yen paid on the slots whose combination the rule holds.
        auto paid = [&](Pool pool, const auto& hit) {
            int64_t yen = 0;
            for (const PayoutSlot& slot : r.payouts[pool])
                if (hit(slot.combo)) yen += slot.yen;
            return yen;
        };
        const bool win = !r.payouts[kWin].empty(), place = !r.payouts[kPlace].empty();
        const bool trifecta = !r.payouts[kTrifecta].empty();
        if (win && r.favourite > 0) s.favouriteWin.Add(100, paid(kWin, [&](Combo c) { return c.a == r.favourite; }));
        for (int k = 0; k < kIndexKinds; ++k) {
            const std::vector<int>& ranked = r.rankOrder[static_cast<size_t>(k)];
            // Rank i + 1 is judged only in races with at least that many ranked horses, and never
            // beyond kMaxRunners.
            for (size_t i = 0; i < ranked.size() && i < kMaxRunners; ++i) {
                const int horse = ranked[i];
                auto isHorse = [horse](Combo c) { return c.a == horse; };
                if (win) s.winOnRank[k][i].Add(100, paid(kWin, isHorse));
                if (place) s.placeOnRank[k][i].Add(100, paid(kPlace, isHorse));
            }
            // True when the horse is among the first top horses of this kind's ranking.
            auto within = [&ranked](int horse, size_t top) {
                return std::find(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(top), horse) !=
                       ranked.begin() + static_cast<std::ptrdiff_t>(top);
            };
            // Three place points cost 300 yen.
            if (place && ranked.size() >= 3)
                s.placeOnTop3[k].Add(300, paid(kPlace, [&](Combo c) { return within(c.a, 3); }));
            // A trifecta box of five horses is 5 × 4 × 3 = 60 points, or 6000 yen.
            if (trifecta && ranked.size() >= 5)
                s.trifectaBoxTop5[k].Add(
                    6000, paid(kTrifecta, [&](Combo c) { return within(c.a, 5) && within(c.b, 5) && within(c.c, 5); }));
        }
    }

    Side m_side;
    const DemoOptions& m_o;
    const ProgressSink& m_progress;
    FileSink m_sink;
    std::string m_sideDir;
    std::string m_linkDir;
    std::vector<RaceData> m_races;
    std::string m_buffer;
    SideStats m_stats;
    // With vendorService off this keeps its default value and is never compared.
    Date m_heldBack; // the newest race day, with vendorService
};

// Turns a failed write into an exception carrying the writer's message.
void WriteSmallFile(const fs::path& path, const std::string& data) {
    std::string err;
    if (!WriteFileAtomic(path, data, &err)) throw std::runtime_error(err);
}

// Product files are written for both sides whether or not a side is enabled, while each link
// version file belongs to an enabled side only.
void WriteFixedFiles(const DemoOptions& o) {
    WriteSmallFile(o.out / "Data" / "itemjra.dat", JoinLinesCrLf(ProductLines(Side::Jra)));
    WriteSmallFile(o.out / "Data" / "itemnan.dat", JoinLinesCrLf(ProductLines(Side::Nar)));
    for (const SamplePattern& p : SamplePatterns())
        WriteSmallFile(o.out / "Patterns" / p.relativePath, PatternFileContents(p.pattern));
    if (o.jra) WriteSmallFile(o.out / "link" / "jv" / "version.txt", "0490\r\n");
    if (o.nar) {
        WriteSmallFile(o.out / "link" / "nv" / "version.txt", "0203\r\n");
        // A practice betting account for southern-Kanto votes (no bet leaves the machine).
        std::string err;
        if (!CreatePracticeRakutenAccount(o.out / "link" / "nv", 100000, 100000, &err)) throw std::runtime_error(err);
    }
}

// p must lie in 0 to kPoolCount - 1; the names follow the pool order.
const char* PoolName(int p) {
    static constexpr const char* names[kPoolCount] = {"win",    "place", "bracketQuinella", "quinella",     "wide",
                                                      "exacta", "trio",  "trifecta",        "bracketExacta"};
    return names[p];
}

nlohmann::ordered_json SideJson(Side side, const DemoOptions& o, const SideStats& s) {
    nlohmann::ordered_json j;
    // Period length in mean Gregorian years: 2015-01-01 to 2024-12-31 is 3653 days, or about
    // 10.001 years.
    const double years = static_cast<double>(o.to.ToDays() - o.from.ToDays() + 1) / 365.2425;
    // A ratio rounded to three decimals, or 0 when nothing was counted: 1234 of 3456 gives 0.357.
    auto rate = [](int64_t a, int64_t b) { return b > 0 ? std::round(1000.0 * a / b) / 1000.0 : 0.0; };
    auto r3 = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    j["raceDates"] = s.dates;
    j["raceDays"] = s.courseDays;
    j["races"] = s.races;
    j["settledRaces"] = s.settledRaces;
    j["raceDaysPerYear"] = r3(s.courseDays / years);
    j["racesPerYear"] = r3(s.races / years);
    j["meanFieldSize"] = s.races > 0 ? r3(static_cast<double>(s.runners) / s.races) : 0.0;
    j["favouriteWinRate"] = rate(s.favouriteWins, s.settledRaces);
    j["favouriteMeanOdds"] = s.settledRaces > 0 ? r3(s.favouriteOddsSum / s.settledRaces) : 0.0;
    nlohmann::ordered_json idx, idxValue;
    for (int k = 0; k < kIndexKinds; ++k) {
        idx[KindCode(side, k)] = rate(s.rank1Wins[k], s.settledRaces);
        idxValue[KindCode(side, k)] = s.races > 0 ? r3(static_cast<double>(s.rank1ValueSum[k]) / s.races) : 0.0;
    }
    j["indexRank1WinRate"] = idx;
    j["indexRank1MeanValue"] = idxValue;
    nlohmann::ordered_json inv, payoutRates, returned;
    const SideParams& p = ParamsOf(side);
    for (int b = 0; b < kPoolCount; ++b) {
        // Bet types with a zero rate for this side are left out of betTypes.
        if (p.rateMille[b] == 0) continue;
        nlohmann::ordered_json e;
        e["payoutRate"] = p.rateMille[b] / 1000.0;
        // With rateMille 800 this gives 1.25.
        e["inversePayoutRate"] = r3(1000.0 / p.rateMille[b]);
        e["meanSumInverseOdds"] = s.soldRaces[b] > 0 ? r3(s.inverseOddsSum[b] / s.soldRaces[b]) : 0.0;
        // These stay 0 when the pool was never sold.
        e["minSumInverseOdds"] = r3(s.inverseOddsMin[b]);
        e["maxSumInverseOdds"] = r3(s.inverseOddsMax[b]);
        e["soldRaces"] = s.soldRaces[b];
        e["meanPayoutPerRace"] = s.settledRaces > 0 ? r3(static_cast<double>(s.payoutSum[b]) / s.settledRaces) : 0.0;
        inv[PoolName(b)] = e;
    }
    j["betTypes"] = inv;
    // Backtests of the simple rules: return = payout / stake.
    j["favouriteWinReturn"] = r3(s.favouriteWin.Rate());
    nlohmann::ordered_json rules;
    // The rate starts at -1, so the first rule with any stake becomes best; because the comparison
    // is strict, ties keep the earlier kind, rank and win before place.
    struct Best {
        std::string kind, bet;
        int rank = 0;
        double rate = -1;
    } best;
    for (int k = 0; k < kIndexKinds; ++k) {
        nlohmann::ordered_json e;
        e["winRank1Return"] = r3(s.winOnRank[k][0].Rate());
        e["placeRanks1to3Return"] = r3(s.placeOnTop3[k].Rate());
        e["trifectaBoxRanks1to5Return"] = r3(s.trifectaBoxTop5[k].Rate());
        nlohmann::ordered_json winByRank = nlohmann::ordered_json::array(),
                               placeByRank = nlohmann::ordered_json::array();
        for (int i = 0; i < kMaxRunners; ++i) {
            winByRank.push_back(r3(s.winOnRank[k][i].Rate()));
            placeByRank.push_back(r3(s.placeOnRank[k][i].Rate()));
            // Only rules that staked something can become best.
            for (const auto& [bet, rule] : {std::pair{"win", &s.winOnRank[k][i]}, {"place", &s.placeOnRank[k][i]}})
                if (rule->stake > 0 && rule->Rate() > best.rate) best = {KindCode(side, k), bet, i + 1, rule->Rate()};
        }
        e["winReturnByRank"] = winByRank;
        e["placeReturnByRank"] = placeByRank;
        rules[KindCode(side, k)] = e;
    }
    j["indexRules"] = rules;
    nlohmann::ordered_json top;
    top["kind"] = best.kind;
    top["bet"] = best.bet;
    top["rank"] = best.rank;
    // Without any staked rule the return shows 0 instead of -1, and kind and bet stay empty.
    top["return"] = r3(std::max(best.rate, 0.0));
    j["bestRankRule"] = top;
    j["scratchedRaces"] = s.scratches;
    j["deadHeatRaces"] = s.deadHeats;
    j["gradedRaces"] = s.gradedRaces;
    j["files"] = s.filesWritten;
    j["bytes"] = s.bytesWritten;
    return j;
}

} // namespace

// Checks --from, --to and --today in that order and reports the first one outside the supported
// years.
std::string DemoPeriodProblem(const DemoOptions& options) {
    for (const auto& [name, date] :
         {std::pair<const char*, Date>{"--from", options.from}, {"--to", options.to}, {"--today", options.today}})
        if (date.year < kFirstDemoYear || date.year > kLastDemoYear)
            return std::string(name) + " " + date.Ymd() + " is outside the supported years " +
                   std::to_string(kFirstDemoYear) + "-" + std::to_string(kLastDemoYear);
    return {};
}

DemoResult GenerateDemoData(const DemoOptions& options, const ProgressSink& progress) {
    // The dates are checked before any folder or file is touched.
    if (const std::string problem = DemoPeriodProblem(options); !problem.empty()) throw std::runtime_error(problem);
    if (!(options.from <= options.to)) throw std::runtime_error("the period is empty (--from after --to)");
    std::error_code ec;
    if (options.writeFiles) {
        if (!options.force && fs::exists(options.out, ec) && !fs::is_empty(options.out, ec))
            throw std::runtime_error("the folder is not empty: " + options.out.string() +
                                     " (--force writes into it and replaces the files of the same names)");
        // Fixed files are written before the sides, so they exist even if a side then fails.
        fs::create_directories(options.out);
        WriteFixedFiles(options);
    }
    DemoResult result;
    // Installed before the threads start and removed after they end.
    UnsyncedFileSystem unsynced;
    // Declared after unsynced, so it is destroyed first and never outlives the file system it
    // installs.
    ScopedFileSystem files(unsynced);
    // Warm the shared tables before the threads start.
    (void)CombosOf(kTrifecta, kMaxRunners);
    (void)ParamsOf(Side::Jra);
    // Progress calls from both threads are serialized by the mutex; guarded stays empty when no
    // sink was given, and Report then prints nothing.
    ProgressSink guarded;
    std::mutex progressMutex;
    if (progress)
        guarded = [&](const std::string& line) {
            std::lock_guard<std::mutex> lock(progressMutex);
            progress(line);
        };
    std::exception_ptr narError;
    std::thread narThread;
    // The NAR error is captured instead of thrown, because an exception leaving a std::thread's
    // function calls std::terminate.
    auto runNar = [&] {
        try {
            result.nar = SideGenerator(Side::Nar, options, guarded).Run();
        } catch (...) {
            narError = std::current_exception();
        }
    };
    // A second thread is only used when both sides are enabled and parallel is set.
    if (options.nar && options.jra && options.parallel) narThread = std::thread(runNar);
    try {
        if (options.jra) result.jra = SideGenerator(Side::Jra, options, guarded).Run();
    } catch (...) {
        // The NAR thread is joined before rethrowing, since destroying a joinable std::thread
        // calls std::terminate; a NAR error from that run is dropped.
        if (narThread.joinable()) narThread.join();
        throw;
    }
    // Without a thread the NAR side runs here, after JRA.
    if (narThread.joinable())
        narThread.join();
    else if (options.nar)
        runNar();
    // The NAR error is raised only after the JRA side has finished without one.
    if (narError) std::rethrow_exception(narError);
    return result;
}

// Only enabled sides appear in the JSON.
nlohmann::ordered_json StatsJson(const DemoOptions& o, const DemoResult& result) {
    nlohmann::ordered_json j;
    j["from"] = o.from.Ymd();
    j["to"] = o.to.Ymd();
    j["today"] = o.today.Ymd();
    j["seed"] = o.seed;
    j["oddsWeeks"] = o.oddsWeeks;
    if (o.jra) j["jra"] = SideJson(Side::Jra, o, result.jra);
    if (o.nar) j["nar"] = SideJson(Side::Nar, o, result.nar);
    return j;
}

} // namespace varnello::demo
