#include "betmath/BetMath.h"

#include <algorithm>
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

bool IsOrderedType(int betType) { return betType == kBetUmatan || betType == kBetSanrentan; }

void CombinationMatrix::AndWith(const CombinationMatrix& other) {
    uint8_t* d = &m_cells[0][0][0];
    const uint8_t* s = &other.m_cells[0][0][0];
    for (size_t i = 0; i < sizeof m_cells; ++i)
        d[i] = (d[i] && s[i]) ? 1 : 0;
}

int CombinationMatrix::CountPoints(int betType) const {
    int n = 0;
    ForEachSet(betType, [&](int, int, int) { ++n; });
    return n;
}

std::vector<std::array<int, 3>> CombinationMatrix::Combinations(int betType, int maxNumber) const {
    std::vector<std::array<int, 3>> out;
    ForEachSet(betType, [&](int a, int b, int c) { out.push_back({a, b, c}); }, maxNumber);
    return out;
}

void AddPair(CombinationMatrix& m, int a, int b, bool ordered) {
    if (a == b) return;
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
    AddTriple(m, a, b, c, true);
    AddTriple(m, a, c, b, true);
    AddTriple(m, b, a, c, true);
    AddTriple(m, b, c, a, true);
    AddTriple(m, c, a, b, true);
    AddTriple(m, c, b, a, true);
}

} // namespace betmath
