/*
 * Implements the bet-type helpers and the CombinationMatrix operations declared in BetMath.h.
 * Counting and listing both walk the matrix through ForEachSet, so only cells inside a type's
 * region are seen. The Add writers set cells only through Set, which silently ignores numbers out
 * of range.
 */
#include "betmath/BetMath.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace betmath {

int PlacesOfType(int betType) {
    switch (betType) {
    case kBetTansho:
    case kBetFukusho:
        return 1;
    case kBetWakuren:
    case kBetUmaren:
    case kBetWide:
    case kBetUmatan:
        return 2;
    case kBetSanrenpuku:
    case kBetSanrentan:
        return 3;
    default:
        return 0;
    }
}

bool IsOrderedType(int betType) {
    return betType == kBetUmatan || betType == kBetSanrentan;
}

void CombinationMatrix::AndWith(const CombinationMatrix& other) {
    // Cells only ever hold 0 or 1, so a bitwise AND of whole words is the logical AND of every
    // cell; the race list combines three pages for every pattern of every race, so this is hot.
    uint8_t* d = &m_cells[0][0][0];
    const uint8_t* s = &other.m_cells[0][0][0];
    // 19 cubed is 6859 bytes: the word loop handles 857 eight-byte words (6856 bytes), and the
    // tail loop handles the last 3.
    constexpr size_t n = sizeof m_cells;
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) {
        uint64_t a, b;
        std::memcpy(&a, d + i, sizeof a);
        std::memcpy(&b, s + i, sizeof b);
        a &= b;
        std::memcpy(d + i, &a, sizeof a);
    }
    for (; i < n; ++i)
        d[i] &= s[i];
}

int CombinationMatrix::CountPoints(int betType) const {
    int n = 0;
    // Cells outside the region do not count: a cell [3][2][0] set directly counts for exacta but
    // not for quinella.
    ForEachSet(betType, [&](int, int, int) { ++n; });
    return n;
}

std::vector<std::array<int, 3>> CombinationMatrix::Combinations(int betType, int maxNumber) const {
    std::vector<std::array<int, 3>> out;
    ForEachSet(
        betType,
        [&](int a, int b, int c) {
            out.push_back({a, b, c});
        },
        maxNumber);
    return out;
}

void AddPair(CombinationMatrix& m, int a, int b, bool ordered) {
    if (a == b) return;
    // Example: AddPair(m, 5, 2, false) sets [2][5][0], and AddPair(m, 4, 4, false) sets nothing.
    if (!ordered && a > b) std::swap(a, b);
    m.Set(a, b, 0);
}

void AddTriple(CombinationMatrix& m, int a, int b, int c, bool ordered) {
    if (a == b || b == c || a == c) return;
    if (!ordered) {
        int v[3] = {a, b, c};
        std::sort(v, v + 3);
        m.Set(v[0], v[1], v[2]);
        return;
    }
    m.Set(a, b, c);
}

void AddAllOrders(CombinationMatrix& m, int a, int b, int c) {
    // Three distinct numbers give six ordered cells; if any number repeats, AddTriple refuses
    // every order and nothing is written.
    AddTriple(m, a, b, c, true);
    AddTriple(m, a, c, b, true);
    AddTriple(m, b, a, c, true);
    AddTriple(m, b, c, a, true);
    AddTriple(m, c, a, b, true);
    AddTriple(m, c, b, a, true);
}

} // namespace betmath
