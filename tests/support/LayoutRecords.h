#pragma once
// A record builder for tests that places every field by the program's layout headers
// (OddsRecordLayout.h, LinkRecordLayout.h) rather than by literal positions, so that a record is
// built the way the link delivers it: odds blocks keep a fixed slot for every combination of a full
// field (18 horses, brackets 1-8) in the record's order, and the slots of combinations the race
// lacks stay blank. Records are CP932 byte strings without CR LF.
#include "platform/RecordFields.h"
#include "store/LinkRecordLayout.h"
#include "support/RaceFixtures.h"

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnello::test {

// The combinations of an odds block in slot order.
enum class SlotOrder {
    Horses,         // win, place: horse 1..28
    BracketPairs,   // bracket quinella: "11", "12" .. "88"
    BracketOrdered, // bracket exacta: "11", "12" .. "88", every ordered pair
    Pairs,          // quinella, wide: 01-02 .. 17-18
    OrderedPairs,   // exacta: 01-02 .. 18-17
    Triples,        // trio: 01-02-03 .. 16-17-18
    OrderedTriples, // trifecta: 01-02-03 .. 18-17-16
};

using SlotCombo = std::array<int, 3>; // horse (or bracket) numbers, 0 when unused

inline std::vector<SlotCombo> SlotCombos(SlotOrder order) {
    std::vector<SlotCombo> out;
    switch (order) {
    case SlotOrder::Horses:
        for (int a = 1; a <= 28; ++a)
            out.push_back({a, 0, 0});
        break;
    case SlotOrder::BracketPairs:
        for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b)
                out.push_back({a, b, 0});
        break;
    case SlotOrder::BracketOrdered:
        for (int a = 1; a <= 8; ++a)
            for (int b = 1; b <= 8; ++b)
                out.push_back({a, b, 0});
        break;
    case SlotOrder::Pairs:
        for (int a = 1; a <= 18; ++a)
            for (int b = a + 1; b <= 18; ++b)
                out.push_back({a, b, 0});
        break;
    case SlotOrder::OrderedPairs:
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                if (a != b) out.push_back({a, b, 0});
        break;
    case SlotOrder::Triples:
        for (int a = 1; a <= 18; ++a)
            for (int b = a + 1; b <= 18; ++b)
                for (int c = b + 1; c <= 18; ++c)
                    out.push_back({a, b, c});
        break;
    case SlotOrder::OrderedTriples:
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                for (int c = 1; c <= 18; ++c)
                    if (a != b && b != c && a != c) out.push_back({a, b, c});
        break;
    }
    return out;
}

// Horses per bracket in a field of n runners: up to 8 one each; up to 16 the last brackets take
// a second horse; 17 and 18 put three in the last brackets.
inline std::array<int, 9> BracketSizes(int n) {
    std::array<int, 9> size{};
    for (int b = 1; b <= 8; ++b)
        size[static_cast<size_t>(b)] = n >= b ? 1 : 0;
    for (int extra = n - 8, b = 8; extra > 0; --extra, b = b == 1 ? 8 : b - 1)
        ++size[static_cast<size_t>(b)];
    return size;
}

// Whether a combination exists in a field of n runners.
inline bool SlotExists(SlotOrder order, const SlotCombo& c, int n) {
    if (order == SlotOrder::BracketPairs || order == SlotOrder::BracketOrdered) {
        const std::array<int, 9> size = BracketSizes(n);
        const int a = size[static_cast<size_t>(c[0])], b = size[static_cast<size_t>(c[1])];
        return c[0] == c[1] ? a >= 2 : a >= 1 && b >= 1;
    }
    return c[0] <= n && c[1] <= n && c[2] <= n;
}

// Odds in tenths of a combination (the highest odds for the range pools: place and wide).
using SlotOdds = std::function<int64_t(const SlotCombo&)>;

class LayoutRecord {
public:
    LayoutRecord(std::string_view kind, size_t length, char fill = ' ') : m_text(length, fill) {
        Text(layout::kKind, kind);
    }

    // A field's text: it must have the field's width.
    LayoutRecord& Text(layout::Field f, std::string_view text) {
        if (text.size() != f.width || f.pos + f.width - 1 > m_text.size())
            throw std::invalid_argument("field text does not fit: " + std::string(text));
        m_text.replace(f.pos - 1, f.width, text);
        return *this;
    }
    LayoutRecord& Number(layout::Field f, int64_t v) { return Text(f, ZeroPad(v, f.width)); }
    LayoutRecord& Char(layout::Field f, char c) { return Text(f, std::string(1, c)); }

    // The common head: data kind, creation date and race key; the race number unless withRace is
    // false (records of a whole racecourse day).
    LayoutRecord& Head(char dataKind, std::string_view created, const RaceId& race, bool withRace = true) {
        Char(layout::kDataKind, dataKind);
        Text(layout::kCreated, created);
        Text(layout::kRaceDate, race.date);
        Text(layout::kCourse, race.course);
        Text(layout::kKai, "01");
        Text(layout::kNichi, "02");
        if (withRace) Number(layout::kRaceNumber, race.race);
        return *this;
    }

    // Every slot of a block: the combination, the odds (lowest and highest for range blocks,
    // highest from `high` or equal to the lowest) and the popularity by slot order; absent
    // combinations blank. The vote total follows.
    LayoutRecord& Slots(const layout::OddsBlock& b, SlotOrder order, int runners, const SlotOdds& odds,
                        const SlotOdds& high = {}, int64_t votes = 100000) {
        const std::vector<SlotCombo> combos = SlotCombos(order);
        if (combos.size() != static_cast<size_t>(b.entries)) throw std::invalid_argument("slot order of another block");
        const bool brackets = order == SlotOrder::BracketPairs || order == SlotOrder::BracketOrdered;
        int popularity = 0;
        for (size_t i = 0; i < combos.size(); ++i) {
            const SlotCombo& c = combos[i];
            const size_t pos = b.pos + i * b.EntryWidth();
            if (!SlotExists(order, c, runners)) {
                m_text.replace(pos - 1, b.EntryWidth(), b.EntryWidth(), ' ');
                continue;
            }
            std::string entry;
            for (int h : c)
                if (h > 0) entry += brackets ? ZeroPad(h, 1) : ZeroPad(h, 2);
            entry += ZeroPad(odds(c), b.oddsWidth);
            if (b.range) entry += ZeroPad(high ? high(c) : odds(c), b.oddsWidth);
            entry += ZeroPad(++popularity, b.popularityWidth);
            if (entry.size() != b.EntryWidth()) throw std::invalid_argument("entry does not fit its slot");
            m_text.replace(pos - 1, entry.size(), entry);
        }
        return Number({b.totalPos, layout::kVoteTotalWidth}, votes);
    }

    const std::string& Str() const { return m_text; }
    operator const std::string&() const { return m_text; }

private:
    std::string m_text;
};

// An odds record of kind "O2".."O6" or "OA" (one block after the sale flag) with every slot.
inline std::string LayoutOdds(std::string_view kind, char dataKind, std::string_view created,
                              std::string_view announced, const RaceId& race, int runners, const SlotOdds& odds) {
    struct Kind {
        const char* name;
        size_t length;
        const layout::OddsBlock* block;
        SlotOrder order;
    };
    static const Kind kinds[] = {{"O2", layout::o2::kLength, &layout::o2::kBlock, SlotOrder::Pairs},
                                 {"O3", layout::o3::kLength, &layout::o3::kBlock, SlotOrder::Pairs},
                                 {"O4", layout::o4::kLength, &layout::o4::kBlock, SlotOrder::OrderedPairs},
                                 {"O5", layout::o5::kLength, &layout::o5::kBlock, SlotOrder::Triples},
                                 {"O6", layout::o6::kLength, &layout::o6::kBlock, SlotOrder::OrderedTriples},
                                 {"OA", layout::oa::kLength, &layout::oa::kBlock, SlotOrder::BracketOrdered}};
    for (const Kind& k : kinds) {
        if (kind != k.name) continue;
        LayoutRecord r(kind, k.length);
        r.Head(dataKind, created, race).Text(layout::kAnnounced, announced);
        r.Number(layout::kRegistered, runners).Number(layout::kStarters, runners);
        r.Char({layout::kSoldPos, 1}, '7');
        r.Slots(*k.block, k.order, runners, odds);
        return r.Str();
    }
    throw std::invalid_argument("not a one-block odds kind: " + std::string(kind));
}

// The win, place and bracket quinella record "O1": win odds from `win`, place from `placeLow` to
// `placeHigh`, bracket quinella from `bracket`.
inline std::string LayoutO1(char dataKind, std::string_view created, std::string_view announced, const RaceId& race,
                            int runners, const SlotOdds& win, const SlotOdds& placeLow, const SlotOdds& placeHigh,
                            const SlotOdds& bracket) {
    namespace o1 = layout::o1;
    LayoutRecord r("O1", o1::kLength);
    r.Head(dataKind, created, race).Text(layout::kAnnounced, announced);
    r.Number(layout::kRegistered, runners).Number(layout::kStarters, runners);
    r.Text({o1::kWinSoldPos, 3}, "777").Number({o1::kPlacePayCountPos, 1}, runners >= 8 ? 3 : 2);
    r.Slots(o1::kWin, SlotOrder::Horses, runners, win);
    r.Slots(o1::kPlace, SlotOrder::Horses, runners, placeLow, placeHigh);
    r.Slots(o1::kBracket, SlotOrder::BracketPairs, runners, bracket);
    return r.Str();
}

// A weather and going record ("WE", one racecourse day): change kind "1" first announcement, "2"
// weather changed, "3" going changed.
inline std::string LayoutWE(const RaceId& day, std::string_view announced, char changeKind, int weather, int turfGoing,
                            int dirtGoing) {
    namespace we = layout::we;
    LayoutRecord r("WE", we::kLength, '0');
    r.Head('1', day.date, day, false).Text(we::kAnnounced, announced).Char(we::kChangeKind, changeKind);
    return r.Number(we::kWeather, weather).Number(we::kTurfGoing, turfGoing).Number(we::kDirtGoing, dirtGoing).Str();
}

} // namespace varnello::test
