/*
 * Turns request lines read from a stream into calls on a LinkComponent and writes one answer line
 * for each. Serve sends the greeting first, then loops: LineReader caps each line, Answer splits
 * it into fields, checks the argument count, percent-decodes every argument and dispatches on the
 * call name, and each answer is written and flushed before the next line is read. Answers are "OK
 * rc" followed by outputs, with texts percent-encoded and record bytes in Base64, and faults
 * become ErrorLine answers. CLEARCACHE is handled here rather than by the component: it empties
 * the component's save folder on disk.
 */
#include "BridgeServer.h"

#include "platform/LinkBridgeProtocol.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace varnello::bridge {

namespace {

// Builds the success answer as "OK rc" with each output after one space. For example, rc 0 with
// outputs "12" and "3" gives "OK 0 12 3". The outputs must already be encoded so that none of them
// contains a space.
std::string Ok(int rc, std::initializer_list<std::string> outputs = {}) {
    std::string line = "OK " + std::to_string(rc);
    for (const std::string& o : outputs) {
        line += ' ';
        line += o;
    }
    return line;
}

std::string Number(int64_t v) {
    return std::to_string(v);
}

// On Windows the bytes are passed as a u8string so that the path reads them as UTF-8 and not in
// the ANSI code page; elsewhere a std::string path is taken byte for byte.
std::filesystem::path Utf8Path(const std::string& text) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

// Everything inside "data" and "cache" of the save folder: 0 cleared, 1 no save folder, 2 not all.
int ClearCache(const std::string& saveFolder) {
    std::error_code kindError;
    // A component that was never set up has no save folder.
    if (saveFolder.empty() || !std::filesystem::is_directory(Utf8Path(saveFolder), kindError)) return 1;
    // Stays true only while every present subfolder could be listed and ended up empty; a
    // subfolder that does not exist counts as cleared.
    bool ok = true;
    for (const char* sub : {"data", "cache"}) {
        const std::filesystem::path dir = Utf8Path(saveFolder) / sub;
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec)) continue;
        // Only the entries inside each subfolder are removed, so "data" and "cache" themselves
        // remain. A failed removal is not checked here; it shows up as the folder still being
        // non-empty below.
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code removeError;
            std::filesystem::remove_all(it->path(), removeError);
        }
        // Reports 2 when listing stopped on an error, when something is left in the folder, or
        // when the emptiness check itself failed.
        if (ec || !std::filesystem::is_empty(dir, ec) || ec) ok = false;
    }
    return ok ? 0 : 2;
}

// Reads lines of at most kMaxLineBytes; a longer line is read to its end and reported as too long.
class LineReader {
public:
    explicit LineReader(std::FILE* in) : m_in(in) {}
    enum class Result { Line, TooLong, End };
    // Reads byte by byte up to '\n' and strips one '\r' before it, so CR LF and LF both end a
    // line. Bytes after the last '\n' are not returned as a line, because End is reported for
    // them.
    Result Next(std::string& line) {
        line.clear();
        bool tooLong = false;
        int c;
        while ((c = std::getc(m_in)) != EOF) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return tooLong ? Result::TooLong : Result::Line;
            }
            // Once kMaxLineBytes are held, the remaining bytes are still read so that the next
            // call starts on the next line, but they are dropped and the line is marked too long.
            if (line.size() < kMaxLineBytes)
                line += static_cast<char>(c);
            else
                tooLong = true;
        }
        return Result::End;
    }

private:
    std::FILE* m_in;
};

} // namespace

std::string Answer(LinkComponent& link, const std::string& line, bool& quit, std::FILE* log) {
    const std::vector<std::string> f = SplitFields(line);
    const std::string& call = f[0];
    // A negative count marks a call name that RequestArgumentCount does not know. The field count
    // minus the call name must then equal it exactly.
    const int wanted = RequestArgumentCount(call);
    if (wanted < 0) {
        if (log) std::fprintf(log, "varnello-link-bridge: refused an unknown call\n");
        return ErrorLine(kLinkBadParameter, "unknown call");
    }
    if (static_cast<int>(f.size()) - 1 != wanted) {
        if (log) std::fprintf(log, "varnello-link-bridge: refused %s: wrong number of arguments\n", call.c_str());
        return ErrorLine(kLinkBadParameter, "wrong number of arguments for " + call);
    }
    // The arguments: texts percent-decoded, numbers parsed.
    std::vector<std::string> text(f.size());
    // text[0] is left empty, so text[i] lines up with field i. One bad escape rejects the whole
    // request before the component is called.
    for (size_t i = 1; i < f.size(); ++i) {
        auto t = PercentDecode(f[i]);
        if (!t) {
            if (log) std::fprintf(log, "varnello-link-bridge: refused %s: malformed argument\n", call.c_str());
            return ErrorLine(kLinkBadParameter, "malformed argument of " + call);
        }
        text[i] = std::move(*t);
    }
    // Numbers are parsed only by the calls that take one, from the already decoded text.
    const auto number = [&](size_t i) { return ParseInteger(text[i]); };
    const auto badNumber = [&] {
        if (log) std::fprintf(log, "varnello-link-bridge: refused %s: not a number\n", call.c_str());
        return ErrorLine(kLinkBadParameter, "a number was expected by " + call);
    };

    if (call == "INIT") return Ok(link.Init(text[1]));
    if (call == "OPEN") {
        const auto option = number(3);
        if (!option) return badNumber();
        int readCount = 0, downloadCount = 0;
        std::string stamp;
        const int rc = link.Open(text[1], text[2], static_cast<int>(*option), readCount, downloadCount, stamp);
        return Ok(rc, {Number(readCount), Number(downloadCount), PercentEncode(stamp)});
    }
    if (call == "STATUS") return Ok(link.Status());
    if (call == "CANCEL") return Ok(link.Cancel());
    if (call == "READ") {
        const auto size = number(1);
        // The read size must be between 0 and 16 MiB.
        if (!size || *size < 0 || *size > 16 * 1024 * 1024) return badNumber();
        std::string buffer, fileName;
        const int rc = link.Read(buffer, static_cast<int>(*size), fileName);
        // Makes the buffer exactly rc bytes, padding with spaces or cutting, so the Base64 text
        // always encodes rc bytes. For example, rc 100 with 98 bytes held gets two spaces.
        if (rc > 0 && static_cast<size_t>(rc) != buffer.size()) buffer.resize(static_cast<size_t>(rc), ' ');
        return Ok(rc, {PercentEncode(fileName), rc > 0 ? Base64Encode(buffer) : std::string()});
    }
    // Batches up to count reads into one answer, "OK n" followed by n items of the form " rc name
    // base64 size".
    if (call == "READS") {
        const auto count = number(1), size = number(2);
        if (!count || *count < 1 || !size || *size < 0 || *size > 16 * 1024 * 1024) return badNumber();
        // Built in one buffer sized for the whole answer: a record is encoded straight into it.
        std::string items;
        items.reserve(kReadAheadBytes + kReadAheadBytes / 4);
        std::string buffer, fileName;
        int n = 0;
        // Stops when count items are written or the answer reaches kReadAheadBytes. The last read
        // can still push it past that limit, which the reserve leaves room for.
        while (n < *count && items.size() < kReadAheadBytes) {
            const int rc = link.Read(buffer, static_cast<int>(*size), fileName);
            if (rc > 0 && static_cast<size_t>(rc) != buffer.size()) buffer.resize(static_cast<size_t>(rc), ' ');
            items += ' ';
            items += Number(rc);
            items += ' ';
            items += PercentEncode(fileName);
            items += ' ';
            if (rc > 0) Base64Append(items, buffer);
            items += ' ';
            // Only a kLinkNoData item carries the current file size; every other item ends in 0.
            items += Number(rc == kLinkNoData ? link.CurrentFileSize() : 0);
            ++n;
            // A positive rc or kLinkNoData keeps reading. Any other result ends the batch after
            // its own item is written, so for example 120, kLinkNoData, 0 gives "OK 3".
            if (rc <= 0 && rc != kLinkNoData) break;
        }
        const std::string head = "OK " + Number(n);
        items.insert(0, head);
        return items;
    }
    if (call == "SKIP") return Ok(link.Skip());
    if (call == "CLOSE") return Ok(link.Close());
    if (call == "RTOPEN") return Ok(link.RTOpen(text[1], text[2]));
    if (call == "SETTINGS") return Ok(link.SettingsDialog());
    if (call == "VERSION") return Ok(kLinkOk, {PercentEncode(link.Version())});
    if (call == "TOTALSIZE") return Ok(kLinkOk, {Number(link.TotalReadFileSize())});
    if (call == "FILESIZE") return Ok(kLinkOk, {Number(link.CurrentFileSize())});
    if (call == "SAVEPATH") return Ok(kLinkOk, {PercentEncode(link.SaveFolder())});
    if (call == "SETSAVEPATH") return Ok(link.SetSaveFolder(text[1]));
    if (call == "PARENT") {
        const auto handle = number(1);
        if (!handle) return badNumber();
        link.SetParentWindow(static_cast<std::intptr_t>(*handle));
        return Ok(kLinkOk);
    }
    if (call == "RLOGIN") return Ok(link.RakutenLogin(text[1], text[2]));
    if (call == "RLOGOUT") return Ok(link.RakutenLogout());
    if (call == "RVOTE") {
        const auto flag = number(3);
        if (!flag) return badNumber();
        RakutenVoteResult r;
        const int rc = link.RakutenVote(text[1], text[2], static_cast<int>(*flag), r);
        return Ok(rc, {PercentEncode(r.message), Number(r.numbers[0]), Number(r.numbers[1]), Number(r.numbers[2])});
    }
    if (call == "RBALANCE") {
        RakutenBalanceResult r;
        const int rc = link.RakutenBalance(text[1], r);
        return Ok(rc, {Number(r.values[0]), Number(r.values[1]), Number(r.values[2]), Number(r.values[3])});
    }
    // The folder is sent back with the code, so the caller sees which folder was cleared or was
    // missing.
    if (call == "CLEARCACHE") {
        std::string folder = link.SaveFolder();
        return Ok(ClearCache(folder), {PercentEncode(folder)});
    }
    if (call == "RDEPOSIT") return Ok(link.RakutenDeposit());
    if (call == "RDIALOG") return Ok(link.RakutenAccountDialog());
    // QUIT
    quit = true;
    // Reached by a call that RequestArgumentCount accepted but no branch above matched. quit is
    // set, so Serve writes this answer and then stops reading.
    return Ok(kLinkOk);
}

// Returns 1 as soon as a write or flush fails, including the greeting.
int Serve(LinkComponent& link, std::FILE* in, std::FILE* out, std::FILE* log) {
    const std::string greeting = Greeting(link.Kind() == LinkKind::NV, link.Version()) + "\n";
    if (std::fputs(greeting.c_str(), out) < 0 || std::fflush(out) != 0) return 1;
    LineReader reader(in);
    std::string line;
    bool quit = false;
    while (!quit) {
        const LineReader::Result r = reader.Next(line);
        // The end of input ends serving with 0, the same as QUIT.
        if (r == LineReader::Result::End) break;
        std::string answer;
        // A too-long line gets an error answer and serving continues with the next line.
        if (r == LineReader::Result::TooLong) {
            if (log)
                std::fprintf(log, "varnello-link-bridge: refused a request line longer than the protocol allows\n");
            answer = ErrorLine(kLinkBadParameter, "request line too long");
        } else {
            // An exception from the component becomes an error answer for that request only; the
            // loop goes on.
            try {
                answer = Answer(link, line, quit, log);
            } catch (const std::exception& e) {
                if (log) std::fprintf(log, "varnello-link-bridge: the component failed: %s\n", e.what());
                answer = ErrorLine(kLinkInternalError, std::string("the component failed: ") + e.what());
            }
        }
        // Flushing after each answer lets the peer read it before it sends the next request.
        if (std::fwrite(answer.data(), 1, answer.size(), out) != answer.size() || std::fputc('\n', out) == EOF ||
            std::fflush(out) != 0)
            return 1;
    }
    return 0;
}

} // namespace varnello::bridge
