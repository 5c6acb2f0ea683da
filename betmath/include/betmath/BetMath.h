#pragma once
// Bet maths shared by the program and betgate, with no dependency beyond the standard library:
// the bet type and form codes, the highest horse number, the places of a bet type, and the
// combination matrix with the writers that fill it.
//
// A combination is (first, second, third) horse numbers (or brackets, or ranks) 1..18; 0 in the
// second or third place means the place is not used (win and place set [h][0][0], the pair types
// [a][b][0], the triple types [a][b][c]). Unordered types keep ascending numbers, ordered types
// the finishing order. A set cell is one point.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace betmath {

// The highest horse number of a bet (and of every combination table).
inline constexpr int kMaxHorseNumber = 18;

// Bet type codes (0: no bet), as stored in patterns, bet lists and bet records.
enum BetTypeCode : int {
    kBetNone = 0,
    kBetTansho = 1,     // win
    kBetFukusho = 2,    // place
    kBetWakuren = 3,    // bracket quinella
    kBetUmaren = 4,     // quinella
    kBetWide = 5,       // wide
    kBetUmatan = 6,     // exacta
    kBetSanrenpuku = 7, // trio
    kBetSanrentan = 8,  // trifecta
};

// Bet form codes. The meaning of 3 to 8 (wheels, "流し") depends on the bet type.
enum BetFormCode : int {
    kFormSingle = 0,
    kFormFormation = 1,
    kFormBox = 2,
    kFormWheel1 = 3,  // one axis (exacta, trifecta: axis first)
    kFormWheel2 = 4,  // exacta, trifecta: axis second
    kFormWheel3 = 5,  // trifecta: axis third
    kFormWheel12 = 6, // trio: two axes; trifecta: axes first and second
    kFormWheel13 = 7, // trifecta: axes first and third
    kFormWheel23 = 8, // trifecta: axes second and third
};

inline constexpr bool IsKnownBetType(int betType) {
    return betType >= kBetTansho && betType <= kBetSanrentan;
}
// Places in one combination of the type (1, 2 or 3; 0 for other codes) and whether order matters.
int PlacesOfType(int betType);
bool IsOrderedType(int betType);

class CombinationMatrix {
public:
    CombinationMatrix() { Clear(); }
    void Clear() { std::memset(m_cells, 0, sizeof m_cells); }
    // Sets every cell (a matrix that restricts nothing).
    void SetAll() { std::memset(m_cells, 1, sizeof m_cells); }
    bool Get(int a, int b, int c) const { return InRange(a, b, c) && m_cells[a][b][c] != 0; }
    void Set(int a, int b, int c, bool on = true) {
        if (InRange(a, b, c)) m_cells[a][b][c] = on ? 1 : 0;
    }
    // This := this AND other, cell by cell.
    void AndWith(const CombinationMatrix& other);
    // The points: set cells in the region of the type ([a][0][0] for win and place; a < b for
    // types 3 to 5; a < b < c for trio; every a, b (and c) in 1..18 for exacta and trifecta).
    int CountPoints(int betType) const;
    // Calls fn(a, b, c) for every set cell of the type's region in walk order (first, then
    // second, then third place ascending), numbers up to maxNumber.
    template <typename Fn> void ForEachSet(int betType, Fn&& fn, int maxNumber = kMaxHorseNumber) const;
    // Every set cell of the type's region as {a, b, c} in walk order.
    std::vector<std::array<int, 3>> Combinations(int betType, int maxNumber = kMaxHorseNumber) const;

private:
    static bool InRange(int a, int b, int c) {
        return a >= 1 && a <= kMaxHorseNumber && b >= 0 && b <= kMaxHorseNumber && c >= 0 && c <= kMaxHorseNumber;
    }
    uint8_t m_cells[kMaxHorseNumber + 1][kMaxHorseNumber + 1][kMaxHorseNumber + 1];
};

// Writes combinations into a matrix; a combination that holds a number twice is left out.
// Unordered pairs and triples are stored with ascending numbers.
void AddPair(CombinationMatrix& m, int a, int b, bool ordered);
void AddTriple(CombinationMatrix& m, int a, int b, int c, bool ordered);
// The six finishing orders of three numbers.
void AddAllOrders(CombinationMatrix& m, int a, int b, int c);

// ---------------------------------------------------------------------------------------------
template <typename Fn> void CombinationMatrix::ForEachSet(int betType, Fn&& fn, int maxNumber) const {
    const int n = maxNumber < 0 ? 0 : (maxNumber > kMaxHorseNumber ? kMaxHorseNumber : maxNumber);
    switch (betType) {
    case kBetTansho:
    case kBetFukusho:
        for (int a = 1; a <= n; ++a)
            if (m_cells[a][0][0]) fn(a, 0, 0);
        break;
    case kBetWakuren:
    case kBetUmaren:
    case kBetWide:
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b)
                if (m_cells[a][b][0]) fn(a, b, 0);
        break;
    case kBetUmatan:
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                if (m_cells[a][b][0]) fn(a, b, 0);
        break;
    case kBetSanrenpuku:
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b)
                for (int c = b + 1; c <= n; ++c)
                    if (m_cells[a][b][c]) fn(a, b, c);
        break;
    case kBetSanrentan:
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                for (int c = 1; c <= n; ++c)
                    if (m_cells[a][b][c]) fn(a, b, c);
        break;
    default:
        break;
    }
}

} // namespace betmath
