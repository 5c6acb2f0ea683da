/*
 * Searches a space of candidate betting rules for ones whose return holds up outside the period
 * they were picked on. Candidates are bet choices crossed with index and odds bounds
 * ("selectors"), then with racecourse, distance and field-size cells. For each fold, every
 * selector runs once over the training period through SimulationBatch, and each counted race is
 * added into all matching cells. The cells are ranked by training return, and the top ones are
 * re-run exactly on training and on the fold's validation period. The kind's lines are collected
 * into the shared IndexLineStore once before the folds. At the end, validation days from all folds
 * are pooled into a walk-forward total with a drawdown, a bootstrap interval and a verdict text.
 */
#include "simulation/RuleDiscovery.h"

#include "frame/CodeTables.h"
#include "index/TSisu.h"
#include "platform/DateTime.h"
#include "platform/ResultCodes.h"
#include "racelist/BetModel.h"
#include "racelist/TRaceOdds.h"
#include "simulation/RuleEvaluator.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

namespace varnello {

namespace {

// Reads n digit characters as a decimal number; here it reads the course, distance and runner
// fields of counted lines.
inline int Digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// A small deterministic generator for the bootstrap (splitmix64).
class Rng {
public:
    // A given seed always yields the same sequence, which makes each bootstrap interval repeatable
    // for a given space.seed.
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Reduces a 64-bit draw modulo n, so n must be above zero. BootstrapReturnInterval ensures
    // this by returning early when there are no days.
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

private:
    uint64_t m_state;
};

// P(Z >= z) of the standard normal.
double UpperTail(double z) {
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

// z with P(Z >= z) = p.
double UpperQuantile(double p) {
    // Bisects on [-40, 40]. UpperTail falls as z grows, so a tail above p means the answer lies to
    // the right. Two hundred halvings shrink the interval far below double precision; p 0.05 gives
    // about 1.645.
    double lo = -40, hi = 40;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        if (UpperTail(mid) > p)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

// Returns 0 for a zero denominator, so a rule with no purchases shows a 0% return instead of
// dividing by zero.
double Percent(int64_t num, int64_t den) {
    return den == 0 ? 0.0 : static_cast<double>(num) * 100.0 / static_cast<double>(den);
}

std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string OddsText(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

// Splits an eight-digit yyyymmdd integer into its parts; YmdOf below is its inverse.
Date DateOf(int32_t ymd) {
    return Date{ymd / 10000, ymd / 100 % 100, ymd % 100};
}

int32_t YmdOf(const Date& d) {
    return d.year * 10000 + d.month * 100 + d.day;
}

// The bet part of a candidate: type, form and ranks per position of the first bet page.
struct BetChoice {
    int type = 1, form = 0;
    std::vector<std::vector<int>> rows; // ranks per position
    std::string text;
};

// Enumerates every bet of the space. For each allowed type and form, it takes each subset of ranks
// 1..n with at most maxSetSize members, given as a bitmask where bit r-1 stands for rank r.
std::vector<BetChoice> BetChoices(const DiscoverySpace& s) {
    std::vector<BetChoice> out;
    // n is clamped to 1..18, which keeps 1u << n within 32 bits. With n 18 there are 262143 masks
    // per type and form, most of them dropped by the size test.
    const int n = std::clamp(s.maxRank, 1, 18);
    for (int type : s.betTypes) {
        if (!betmath::IsKnownBetType(type) || type == kBetWakuren) continue;
        const int places = PlacesOfType(type);
        const std::string name = BetTypeName(type);
        for (const std::string& form : s.forms) {
            // Every rank set of the allowed sizes, in ascending order of its members.
            for (uint32_t set = 1; set < (1u << n); ++set) {
                const int size = std::popcount(set);
                if (size > std::max(s.maxSetSize, 1)) continue;
                std::vector<int> ranks;
                for (int r = 1; r <= n; ++r)
                    if (set & (1u << (r - 1))) ranks.push_back(r);
                auto list = [](const std::vector<int>& v) {
                    std::string t;
                    for (size_t i = 0; i < v.size(); ++i)
                        t += (i ? "," : "") + std::to_string(v[i]);
                    return t + "位";
                };
                if (form == "box") {
                    // A box needs at least as many ranks as the type has places. A single-place
                    // type turns each set into a single-form bet on those ranks.
                    if (places > 1 && size < places) continue;
                    BetChoice b;
                    b.type = type;
                    b.form = places == 1 ? kFormSingle : kFormBox;
                    b.rows = {ranks};
                    b.text = name + (places == 1 ? " " : " BOX ") + list(ranks);
                    out.push_back(b);
                } else if (form == "wheel" && places > 1) {
                    // Each member as the axis (first place for the ordered types), the rest as partners.
                    if (size - 1 < places - 1) continue;
                    // Ranks {1,3} for a two-place type give axis 1 with partners {3} and axis 3
                    // with partners {1}. Sets with too few partners were already skipped above.
                    for (int axis : ranks) {
                        std::vector<int> partners;
                        for (int r : ranks)
                            if (r != axis) partners.push_back(r);
                        BetChoice b;
                        b.type = type;
                        b.form = kFormWheel1;
                        b.rows = {{axis}, partners};
                        b.text = name + " 軸" + std::to_string(axis) + "位 流し " + list(partners);
                        out.push_back(b);
                    }
                }
            }
        }
    }
    return out;
}

// The fixed part of a candidate (all but its race conditions) as a pattern with every race
// condition open.
struct Selector {
    PatternRec pattern;
    std::string text;
};

// Training totals of one candidate cell; x1 to x3 feed the moment estimates behind the spread and
// the chance figures.
struct CellTotals {
    int64_t races = 0, hits = 0, hitRaces = 0, purchase = 0, payout = 0;
    double x1 = 0, x2 = 0, x3 = 0; // sums of the race's net (payout - purchase), its square and cube
};

// Lists the racecourse codes a per-course cell can take: "01".."10" on the JRA side, "42".."45" on
// the southern-Kanto side.
std::vector<std::string> CourseCodes(Side side) {
    std::vector<std::string> out;
    if (side == Side::NAR)
        for (int c = 42; c <= 45; ++c)
            out.push_back(Two(c));
    else
        for (int c = 1; c <= 10; ++c)
            out.push_back(Two(c));
    return out;
}

// Fills the pattern's date entries from eight-digit yyyymmdd integers and turns its date range on;
// all other fields stay as given.
PatternRec WithDates(PatternRec p, int32_t from, int32_t to) {
    const std::string f = std::to_string(from), t = std::to_string(to);
    p.startYear = f.substr(0, 4), p.startMonth = f.substr(4, 2), p.startDay = f.substr(6, 2);
    p.endYear = t.substr(0, 4), p.endMonth = t.substr(4, 2), p.endDay = t.substr(6, 2);
    p.dateRange = true;
    return p;
}

// Copies the batch totals and derives the return in percent; the interval bounds are left to the
// caller.
PeriodFigures FiguresOf(const BatchFigures& f, int32_t from, int32_t to) {
    PeriodFigures p;
    p.from = from;
    p.to = to;
    p.races = f.totals.races;
    p.hits = f.totals.hits;
    p.hitRaces = f.totals.hitRaces;
    p.purchase = f.totals.purchase;
    p.payout = f.totals.payout;
    p.maxDrawdown = f.maxDrawdown;
    p.returnRate = Percent(p.payout, p.purchase);
    return p;
}

} // namespace

// Accepts exactly "yyyymmdd-yyyymmdd": seventeen characters, a dash at position 8, both halves
// valid dates and the end not before the start. The outputs are written only on success.
bool ParsePeriod(const std::string& text, int32_t& from, int32_t& to) {
    if (text.size() != 17 || text[8] != '-') return false;
    const std::optional<Date> a = Date::FromYmd(text.substr(0, 8)), b = Date::FromYmd(text.substr(9, 8));
    if (!a || !b || *b < *a) return false;
    from = YmdOf(*a);
    to = YmdOf(*b);
    return true;
}

// For each resample, draws days.size() days with replacement and takes the pooled return of the
// draw. It then sorts the returns and reads the 2.5% and 97.5% positions. Both outputs stay 0 when
// there are no days or no resamples.
void BootstrapReturnInterval(const std::vector<DayFigures>& days, int resamples, uint64_t seed, double& low,
                             double& high) {
    low = high = 0;
    if (days.empty() || resamples <= 0) return;
    Rng rng(seed);
    std::vector<double> rates;
    rates.reserve(static_cast<size_t>(resamples));
    for (int b = 0; b < resamples; ++b) {
        int64_t purchase = 0, payout = 0;
        for (size_t i = 0; i < days.size(); ++i) {
            const DayFigures& d = days[rng.Below(days.size())];
            purchase += d.purchase;
            payout += d.payout;
        }
        rates.push_back(Percent(payout, purchase));
    }
    std::sort(rates.begin(), rates.end());
    // The position is q times (count - 1), truncated, so 1000 resamples read indexes 24 and 974.
    auto at = [&](double q) {
        const size_t i = static_cast<size_t>(
            std::clamp(q * static_cast<double>(rates.size() - 1), 0.0, static_cast<double>(rates.size() - 1)));
        return rates[i];
    };
    low = at(0.025);
    high = at(0.975);
}

// Parses the JSON search space over DiscoverySpace's defaults; absent keys keep their defaults.
// Unknown keys, wrong types and out-of-range values all throw. Any exception, including the
// library's parse and type errors, becomes the error text with nullopt returned.
std::optional<DiscoverySpace> ParseDiscoverySpace(const std::string& text, std::string& error) {
    DiscoverySpace s;
    try {
        const nlohmann::json j = nlohmann::json::parse(text);
        if (!j.is_object()) throw std::runtime_error("not a JSON object");
        // A null entry stands for an open range and is stored as {0, 0}, which skips the range
        // test. At most 16 entries are allowed, matching the fixed 16-slot arrays filled in the
        // training callback.
        auto ranges = [&](const char* key, std::vector<IntRange>& out, int lo, int hi) {
            if (!j.contains(key)) return;
            out.clear();
            for (const auto& r : j.at(key)) {
                if (r.is_null()) {
                    out.push_back({0, 0});
                    continue;
                }
                const IntRange v{r.at(0).get<int>(), r.at(1).get<int>()};
                if (!(v == IntRange{0, 0}) && (v.from < lo || v.to > hi || v.from > v.to))
                    throw std::runtime_error(std::string(key) + ": out of range");
                out.push_back(v);
            }
            if (out.empty() || out.size() > 16) throw std::runtime_error(std::string(key) + ": 1 to 16 entries");
        };
        // Any key outside this list is refused, so a misspelt key shows up as an error instead of
        // silently keeping a default.
        static const std::vector<std::string> kKeys = {
            "betTypes",   "forms",         "maxRank",    "maxSetSize", "boundRank", "indexBounds", "oddsBounds",
            "eachCourse", "distanceBands", "fieldSizes", "minRaces",   "stake",     "resamples",   "seed"};
        for (const auto& [key, value] : j.items())
            if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end())
                throw std::runtime_error("unknown key: " + key);
        if (j.contains("betTypes")) {
            s.betTypes = j.at("betTypes").get<std::vector<int>>();
            for (int t : s.betTypes)
                if (!betmath::IsKnownBetType(t) || t == kBetWakuren) throw std::runtime_error("betTypes: 1,2,4-8");
            if (s.betTypes.empty()) throw std::runtime_error("betTypes: empty");
        }
        if (j.contains("forms")) {
            s.forms = j.at("forms").get<std::vector<std::string>>();
            for (const std::string& f : s.forms)
                if (f != "box" && f != "wheel") throw std::runtime_error("forms: box or wheel");
            if (s.forms.empty()) throw std::runtime_error("forms: empty");
        }
        auto integer = [&](const char* key, int& out, int lo, int hi) {
            if (!j.contains(key)) return;
            out = j.at(key).get<int>();
            if (out < lo || out > hi) throw std::runtime_error(std::string(key) + ": out of range");
        };
        integer("maxRank", s.maxRank, 1, 18);
        integer("maxSetSize", s.maxSetSize, 1, 6);
        integer("boundRank", s.boundRank, 1, 18);
        integer("minRaces", s.minRaces, 1, 1000000);
        integer("resamples", s.resamples, 100, 100000);
        ranges("indexBounds", s.indexBounds, 0, 999);
        ranges("distanceBands", s.distanceBands, 1, 9999);
        ranges("fieldSizes", s.fieldSizes, 1, 18);
        if (j.contains("oddsBounds")) {
            s.oddsBounds.clear();
            for (const auto& r : j.at("oddsBounds")) {
                if (r.is_null()) {
                    s.oddsBounds.push_back({0, 0});
                    continue;
                }
                const double a = r.at(0).get<double>(), b = r.at(1).get<double>();
                // Odds bounds need 0 <= a <= b <= 99999. A null entry is stored as {0, 0}, which
                // DiscoverRules treats as no odds bound because its upper end is not positive.
                if (a < 0 || b < a || b > 99999) throw std::runtime_error("oddsBounds: out of range");
                s.oddsBounds.push_back({a, b});
            }
            if (s.oddsBounds.empty()) throw std::runtime_error("oddsBounds: empty");
        }
        if (j.contains("eachCourse")) s.eachCourse = j.at("eachCourse").get<bool>();
        if (j.contains("stake")) {
            s.stake = j.at("stake").get<int64_t>();
            // The stake must be a whole number of 100-yen units between 100 and 9999900.
            if (s.stake < 100 || s.stake % 100 != 0 || s.stake > 9999900)
                throw std::runtime_error("stake: 100-yen units");
        }
        if (j.contains("seed")) s.seed = j.at("seed").get<uint64_t>();
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
    return s;
}

// Runs the whole search. It returns early with a result code on cancellation, on a collection
// failure, or when the training period has no lines. It returns with only a verdict when the space
// yields no selectors.
DiscoveryReport DiscoverRules(const TSisu& sisu, IndexLineStore& store, const DiscoveryRequest& req,
                              const CancelToken* cancelToken,
                              const std::function<void(const DiscoveryProgress&)>& progress,
                              const std::function<std::unique_ptr<RaceOdds>()>& makeOdds) {
    DiscoveryReport report;
    const CancelToken* cancel = cancelToken;
    const DiscoverySpace& space = req.space;
    // folds and top below 1 are treated as 1.
    const int folds = std::max(1, req.folds);
    const int top = std::max(1, req.top);

    // The candidates: selectors (bet, index bound, odds bound) times race-condition cells.
    const std::vector<BetChoice> bets = BetChoices(space);
    std::vector<Selector> selectors;
    for (const BetChoice& b : bets) {
        for (const IntRange& bound : space.indexBounds) {
            for (const auto& odds : space.oddsBounds) {
                Selector s;
                PatternRec& p = s.pattern;
                p.courseCode = "00";
                // Selectors leave the course, track and going open, so the training run counts
                // every race and the cells split the races afterwards.
                p.eastWest = req.side == Side::NAR ? "4" : "0";
                p.track = "0";
                p.going = "0";
                p.betType = b.type;
                p.betForm = b.form;
                p.bets[0].kind = req.kind;
                p.bets[0].mode = kSelectMarks;
                // Row r of the bet's ranks ticks marks[r][rank-1]. A box fills one row; a wheel
                // fills the axis row and the partner row.
                for (size_t row = 0; row < b.rows.size(); ++row)
                    for (int rank : b.rows[row])
                        p.bets[0].marks[row][static_cast<size_t>(rank - 1)] = true;
                p.stake = std::to_string(space.stake);
                s.text = b.text;
                // {0, 0} means no index bound; any other range applies to the index of rank
                // space.boundRank.
                if (!(bound == IntRange{0, 0})) {
                    p.conditions[0].kind = req.kind;
                    p.conditions[0].ranks[0] = {std::to_string(space.boundRank), std::to_string(bound.from),
                                                std::to_string(bound.to), true};
                    s.text += " / " + std::to_string(space.boundRank) + "位指数 " + std::to_string(bound.from) + "-" +
                              std::to_string(bound.to);
                }
                if (odds.second > 0) {
                    p.oddsFrom = OddsText(odds.first);
                    p.oddsTo = OddsText(odds.second);
                    p.oddsRange = true;
                    s.text += " / ｵｯｽﾞ " + p.oddsFrom + "-" + p.oddsTo;
                }
                selectors.push_back(std::move(s));
            }
        }
    }
    // The empty course is the all-courses cell and always comes first; per-course cells follow
    // only when eachCourse is set.
    std::vector<std::string> courses = {""};
    if (space.eachCourse)
        for (const std::string& c : CourseCodes(req.side))
            courses.push_back(c);
    std::vector<int> courseNumber;
    for (const std::string& c : courses)
        courseNumber.push_back(c.empty() ? 0 : std::stoi(c));
    const size_t nC = courses.size(), nD = space.distanceBands.size(), nF = space.fieldSizes.size();
    const size_t cellsPerSelector = nC * nD * nF;
    // Every selector has the same number of cells, so a candidate number alone identifies both the
    // selector and the cell.
    report.candidates = static_cast<int64_t>(selectors.size() * cellsPerSelector);

    auto candidatePattern = [&](size_t cand, std::string* text) {
        // Decodes cand = sel * cellsPerSelector + (c * nD + d) * nF + f, the layout the training
        // callback writes. With 11 courses, nD 2 and nF 3 (66 cells per selector), cand 70 is
        // selector 1, course 0, distance 1, field 1.
        const size_t sel = cand / cellsPerSelector, cell = cand % cellsPerSelector;
        const size_t c = cell / (nD * nF), d = cell / nF % nD, f = cell % nF;
        PatternRec p = selectors[sel].pattern;
        std::string t = selectors[sel].text;
        if (!courses[c].empty()) {
            p.courseCode = courses[c];
            t += " / " + CourseName(courses[c]);
        }
        const IntRange dist = space.distanceBands[d], field = space.fieldSizes[f];
        if (!(dist == IntRange{0, 0})) {
            p.distanceFrom = std::to_string(dist.from), p.distanceTo = std::to_string(dist.to), p.distanceRange = true;
            t += " / " + std::to_string(dist.from) + "-" + std::to_string(dist.to) + "m";
        }
        if (!(field == IntRange{0, 0})) {
            p.runnersFrom = std::to_string(field.from), p.runnersTo = std::to_string(field.to), p.runnersRange = true;
            t += " / " + std::to_string(field.from) + "-" + std::to_string(field.to) + "頭";
        }
        if (text) *text = t;
        return p;
    };

    // Periods of the folds.
    const int64_t first = DateOf(req.validateFrom).ToDays(), last = DateOf(req.validateTo).ToDays();
    const int64_t span = last - first + 1;
    struct Fold {
        int32_t trainFrom, trainTo, validateFrom, validateTo;
    };
    std::vector<Fold> foldPeriods;
    for (int k = 0; k < folds; ++k) {
        // Integer division splits the validation days into folds of nearly equal length; 10 days
        // in 3 folds give 3, 3 and 4 days.
        const int64_t a = first + span * k / folds, b = first + span * (k + 1) / folds - 1;
        // A fold is dropped when it would be empty, which happens when there are more folds than
        // validation days.
        if (b < a) continue;
        Fold f{req.trainFrom, req.trainTo, YmdOf(Date::FromDays(a)), YmdOf(Date::FromDays(b))};
        // Later folds train up to the day before their own validation period, so earlier folds'
        // validation days join their training data. The training start stays at req.trainFrom.
        if (k > 0) f.trainTo = std::max(req.trainTo, YmdOf(Date::FromDays(a - 1)));
        foldPeriods.push_back(f);
    }

    // There is one step for reading plus a training step and a validation step per fold; tell
    // reports progress in thousandths of a step.
    const int steps = 1 + static_cast<int>(foldPeriods.size()) * 2;
    int step = 0;
    auto tell = [&](double fraction, const std::string& what) {
        if (progress) progress({static_cast<int>((step + std::clamp(fraction, 0.0, 1.0)) * 1000), steps * 1000, what});
    };

    // Read the kind once over the whole span.
    {
        // One condition set spanning the training start to the validation end loads the kind's
        // lines into the store once, so a single collection covers every later, shorter period.
        std::vector<SimulationConditions> all;
        SimulationConditions c = BuildSimulationConditions(
            WithDates(selectors.empty() ? PatternRec{} : selectors[0].pattern, req.trainFrom, req.validateTo), false);
        all.push_back(c);
        SimulationBatch batch(sisu, store);
        CollectStatus status;
        tell(0, "指数データ読込");
        const int rc = batch.Collect(all, cancel, status, 0, [&](int done, int total) {
            tell(static_cast<double>(done) / std::max(total, 1), "指数データ読込");
        });
        // A cancelled collection reports the shared cancel message; any other failure passes on
        // the collection's own message.
        if (rc != 0) {
            report.result = rc;
            report.message = rc == kResultCancelled ? kSimulationCancelledMessage : status.message;
            return report;
        }
        ++step;
        const int pos = SimulationKindPosition(sisu, req.side, req.kind);
        const IndexLineList* list = pos < 0 ? nullptr : store.Find(req.side, pos);
        // The kind counts as present only if at least one stored line falls in the base training
        // period.
        const bool any = list && std::any_of(list->lines.begin(), list->lines.end(), [&](const IndexLine& l) {
                             return l.Date() >= req.trainFrom && l.Date() <= req.trainTo;
                         });
        if (!any) {
            report.result = kResultNoData;
            report.message = pos < 0 ? "商品コードが一致しません[商品コード:" + req.kind + "]"
                                     : "学習期間の指数データがありません。";
            return report;
        }
    }
    if (selectors.empty()) {
        report.verdict = "探索範囲に候補ルールがありません。";
        return report;
    }

    // Collects the validation days of every chosen rule of every fold; they are merged by date at
    // the end.
    std::vector<DayFigures> pooledDays;
    for (size_t k = 0; k < foldPeriods.size(); ++k) {
        const Fold& fold = foldPeriods[k];
        const std::string foldText = folds > 1 ? "（" + std::to_string(k + 1) + "/" + std::to_string(folds) + "）" : "";

        // Training: every selector over the training period, each counted race added into the
        // cells of its racecourse, distance and field size.
        std::vector<SimulationConditions> conds;
        conds.reserve(selectors.size());
        for (const Selector& s : selectors)
            conds.push_back(BuildSimulationConditions(WithDates(s.pattern, fold.trainFrom, fold.trainTo), false));
        // Holds one totals cell per candidate, laid out as candidatePattern decodes it.
        std::vector<CellTotals> cells(selectors.size() * cellsPerSelector);
        BatchOptions options;
        options.cancel = cancel;
        options.makeOdds = makeOdds;
        options.progress = [&](int64_t done, int64_t total) {
            tell(static_cast<double>(done) / static_cast<double>(std::max<int64_t>(total, 1)),
                 "学習期間の評価" + foldText);
        };
        // Each race counted for a selector goes into every cell it matches. That is the
        // all-courses cell plus its own course (at most two course slots), and every distance and
        // field band containing it. An open {0, 0} band matches everything, and overlapping bands
        // count a race more than once.
        options.onCounted = [&](size_t sel, const IndexLine& line, const RaceEvaluation& ev) {
            const char* d = line.data;
            const int course = Digits(d + 8, 2), distance = Digits(d + 19, 4), runners = Digits(d + 16, 2);
            size_t cs[2], ds[16], fs[16];
            size_t nc = 0, nd = 0, nf = 0;
            for (size_t c = 0; c < nC && nc < 2; ++c)
                if (courseNumber[c] == 0 || courseNumber[c] == course) cs[nc++] = c;
            for (size_t di = 0; di < nD && nd < 16; ++di) {
                const IntRange& band = space.distanceBands[di];
                if (band == IntRange{0, 0} || (distance >= band.from && distance <= band.to)) ds[nd++] = di;
            }
            for (size_t fi = 0; fi < nF && nf < 16; ++fi) {
                const IntRange& band = space.fieldSizes[fi];
                if (band == IntRange{0, 0} || (runners >= band.from && runners <= band.to)) fs[nf++] = fi;
            }
            CellTotals* base = &cells[sel * cellsPerSelector];
            // The race's net, accumulated with its square and cube for the moment estimates.
            const double x = static_cast<double>(ev.payout - ev.purchase);
            for (size_t a = 0; a < nc; ++a) {
                for (size_t b = 0; b < nd; ++b) {
                    for (size_t e = 0; e < nf; ++e) {
                        CellTotals& t = base[(cs[a] * nD + ds[b]) * nF + fs[e]];
                        ++t.races;
                        t.hits += ev.hits;
                        t.hitRaces += ev.hits > 0 ? 1 : 0;
                        t.purchase += ev.purchase;
                        t.payout += ev.payout;
                        t.x1 += x;
                        t.x2 += x * x;
                        t.x3 += x * x * x;
                    }
                }
            }
        };
        SimulationBatch batch(sisu, store);
        std::vector<BatchFigures> ignored;
        // Any nonzero result from a run is reported as cancellation.
        if (batch.Run(conds, options, ignored) != 0) {
            report.result = kResultCancelled;
            report.message = kSimulationCancelledMessage;
            return report;
        }
        ++step;

        // The best training returns among candidates with enough races.
        std::vector<size_t> eligible;
        // Only cells with at least minRaces races and some purchase are ranked; the count from the
        // first fold is the one reported.
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].races >= space.minRaces && cells[i].purchase > 0) eligible.push_back(i);
        auto rate = [&](size_t i) {
            return static_cast<double>(cells[i].payout) / static_cast<double>(cells[i].purchase);
        };
        // Sorts by highest payout/purchase first, with more races breaking ties; stable_sort keeps
        // candidate order for complete ties.
        std::stable_sort(eligible.begin(), eligible.end(), [&](size_t a, size_t b) {
            const double ra = rate(a), rb = rate(b);
            if (ra != rb) return ra > rb;
            return cells[a].races > cells[b].races;
        });
        if (k == 0) report.eligibleCandidates = static_cast<int64_t>(eligible.size());
        const size_t chosenCount = std::min<size_t>(static_cast<size_t>(top), eligible.size());
        // A fold without eligible cells adds no rules, but the remaining folds still run.
        if (chosenCount == 0) continue;
        // Spread of a candidate's return from its own races (ratio estimate).
        // The spread of a candidate's return, and the chance that a candidate without edge (true
        // return 100%) reaches a training return: the net of its races summed, with the skew of
        // those nets taken into account (one Edgeworth term), since long-shot payouts make the
        // upper tail far heavier than a normal one.
        struct Moments {
            double n, sd, skew, purchase;
        };
        // Computes central moments from raw sums: m2 = E[x²] - mean² and m3 = E[x³] - 3·mean·E[x²]
        // + 2·mean³. The skew is m3 / m2^1.5, or 0 when m2 is 0.
        auto moments = [&](size_t i) {
            const CellTotals& t = cells[i];
            const double n = static_cast<double>(t.races), mean = t.x1 / n;
            const double m2 = std::max(0.0, t.x2 / n - mean * mean);
            const double m3 = t.x3 / n - 3 * mean * t.x2 / n + 2 * mean * mean * mean;
            return Moments{n, std::sqrt(m2), m2 > 0 ? m3 / std::pow(m2, 1.5) : 0.0, static_cast<double>(t.purchase)};
        };
        auto spread = [&](size_t i) {
            const Moments m = moments(i);
            // Dividing the spread of the summed nets, sd·√n, by purchase puts it on the same
            // payout/purchase scale as rate.
            return m.sd * std::sqrt(m.n) / m.purchase;
        };
        std::vector<Moments> null;
        null.reserve(eligible.size());
        for (size_t i : eligible)
            null.push_back(moments(i));
        // Sums, over all eligible candidates, the chance that one with true return 1.0 reaches the
        // threshold. z is the threshold's excess net in units of the summed nets' spread, and the
        // normal tail gets the skew term before clamping to [0, 1]. A candidate with zero spread
        // counts 1 only when the threshold is at most 1.0.
        auto expectedAbove = [&](double threshold) {
            double expected = 0;
            for (const Moments& m : null) {
                if (m.sd <= 0) {
                    expected += threshold <= 1.0 ? 1.0 : 0.0;
                    continue;
                }
                const double z = (threshold - 1.0) * m.purchase / (m.sd * std::sqrt(m.n));
                const double density = std::exp(-z * z / 2) / std::sqrt(2 * 3.141592653589793);
                const double tail = UpperTail(z) + density * m.skew / (6 * std::sqrt(m.n)) * (z * z - 1);
                expected += std::clamp(tail, 0.0, 1.0);
            }
            return expected;
        };
        // Divides the 5% level among all eligible candidates, so 100 candidates use the upper
        // 0.05% point, about 3.29.
        const double margin = UpperQuantile(0.05 / static_cast<double>(eligible.size()));

        // The chosen rules as patterns: exact figures on training, then on the fold.
        std::vector<DiscoveredRule> chosen(chosenCount);
        std::vector<SimulationConditions> trainConds, validateConds;
        for (size_t i = 0; i < chosenCount; ++i) {
            DiscoveredRule& r = chosen[i];
            r.fold = static_cast<int>(k + 1);
            // candidatePattern also writes the rule's description text.
            r.pattern = candidatePattern(eligible[i], &r.description);
            r.expectedByChance = expectedAbove(rate(eligible[i]));
            if (k == 0 && i == 0) report.expectedByChance = r.expectedByChance;
            trainConds.push_back(BuildSimulationConditions(WithDates(r.pattern, fold.trainFrom, fold.trainTo), false));
            validateConds.push_back(
                BuildSimulationConditions(WithDates(r.pattern, fold.validateFrom, fold.validateTo), false));
        }
        std::vector<BatchFigures> trainFig, validateFig;
        BatchOptions exact;
        exact.cancel = cancel;
        exact.makeOdds = makeOdds;
        if (batch.Run(trainConds, exact, trainFig) != 0) {
            report.result = kResultCancelled;
            report.message = kSimulationCancelledMessage;
            return report;
        }
        // Day figures are requested only for validation, where the bootstrap needs them.
        exact.withDays = true;
        exact.progress = [&](int64_t done, int64_t total) {
            tell(static_cast<double>(done) / static_cast<double>(std::max<int64_t>(total, 1)),
                 "検証期間の評価" + foldText);
        };
        if (batch.Run(validateConds, exact, validateFig) != 0) {
            report.result = kResultCancelled;
            report.message = kSimulationCancelledMessage;
            return report;
        }
        ++step;
        for (size_t i = 0; i < chosenCount; ++i) {
            DiscoveredRule& r = chosen[i];
            r.train = FiguresOf(trainFig[i], fold.trainFrom, fold.trainTo);
            // The training lower bound is the training rate less margin spreads, in percent and
            // floored at 0; no upper bound is given for training.
            r.train.returnRateLow = std::max(0.0, (rate(eligible[i]) - margin * spread(eligible[i])) * 100.0);
            r.train.returnRateHigh = 0;
            r.validate = FiguresOf(validateFig[i], fold.validateFrom, fold.validateTo);
            // Each rule's bootstrap uses seed + i, so the rules of a fold draw different samples
            // while the run stays repeatable.
            BootstrapReturnInterval(validateFig[i].days, space.resamples, space.seed + i, r.validate.returnRateLow,
                                    r.validate.returnRateHigh);
            for (const DayFigures& d : validateFig[i].days)
                pooledDays.push_back(d);
            PeriodFigures& o = report.outOfSample;
            o.races += r.validate.races;
            o.hits += r.validate.hits;
            o.hitRaces += r.validate.hitRaces;
            o.purchase += r.validate.purchase;
            o.payout += r.validate.payout;
            report.rules.push_back(std::move(r));
        }
    }

    // The walk-forward result: every chosen rule on its fold, days of several rules added up.
    std::sort(pooledDays.begin(), pooledDays.end(),
              [](const DayFigures& a, const DayFigures& b) { return a.date < b.date; });
    // After the date sort, days with the same date from several rules or folds are summed into one
    // entry.
    std::vector<DayFigures> merged;
    for (const DayFigures& d : pooledDays) {
        if (merged.empty() || merged.back().date != d.date) merged.push_back({d.date, 0, 0, 0, 0});
        DayFigures& m = merged.back();
        m.races += d.races, m.hitRaces += d.hitRaces, m.purchase += d.purchase, m.payout += d.payout;
    }
    PeriodFigures& o = report.outOfSample;
    o.from = req.validateFrom;
    o.to = req.validateTo;
    o.returnRate = Percent(o.payout, o.purchase);
    // Maximum drawdown is the largest fall of cumulative net below its running peak, with the peak
    // starting at 0. Nets +500, -800 and +200 give cumulative 500, -300 and -100, so the drawdown
    // is 800.
    int64_t cumulative = 0, peak = 0;
    for (const DayFigures& d : merged) {
        cumulative += d.payout - d.purchase;
        peak = std::max(peak, cumulative);
        o.maxDrawdown = std::max(o.maxDrawdown, peak - cumulative);
    }
    // The pooled interval uses the unmodified seed.
    BootstrapReturnInterval(merged, space.resamples, space.seed, o.returnRateLow, o.returnRateHigh);

    // Counts rules by Profitable(); the verdict text reads this count as rules whose 95% lower
    // bound exceeds 100%.
    const int64_t profitable =
        std::count_if(report.rules.begin(), report.rules.end(), [](const DiscoveredRule& r) { return r.Profitable(); });
    char buf[512];
    // No rules means that no fold had an eligible cell.
    if (report.rules.empty()) {
        report.verdict = "学習期間にレース数の条件を満たすルールがありません。";
    } else if (profitable == 0) {
        std::snprintf(
            buf, sizeof buf,
            "検証期間で控除率を上回ったルールはありません（回収率の95%%区間の下限が100%%を超えたルールは0件）。"
            "学習期間の最良ルールに偶然だけで届く候補の期待数: %.1f件。",
            report.expectedByChance);
        report.verdict = buf;
    } else {
        std::snprintf(buf, sizeof buf,
                      "検証期間で控除率を上回ったルール（回収率の95%%区間の下限が100%%超）: %lld件。"
                      "学習期間の最良ルールに偶然だけで届く候補の期待数: %.1f件。",
                      static_cast<long long>(profitable), report.expectedByChance);
        report.verdict = buf;
    }
    return report;
}

} // namespace varnello
