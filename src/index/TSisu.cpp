/*
 * Keeps the index kind list of each side, read from that side's product file, and answers
 * questions by list position: captions, codes, folders, selector fills and the paths of kind
 * folders and day files. LoadKinds replaces a list as a whole. The selector fills call it first,
 * while the position accessors and FindJraKindByCode use whichever list was loaded last. Vendor
 * settings are read and written directly in the shared configuration through VendorField, and code
 * lookups warn through the prompter when nothing matches.
 */
#include "index/TSisu.h"

#include "frame/TConfig.h"
#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "platform/FileIo.h"
#include "platform/Prompter.h"

#include <system_error>

namespace varnello {

namespace {

// The line is converted from CP932 before splitting, so the comma text is parsed as UTF-8. Field 1
// fills both folder and code, field 2 is skipped, and missing fields stay empty.
TIndexKind KindOfLine(const std::string& cp932Line) {
    std::vector<std::string> f = FromCommaText(Cp932ToUtf8(cp932Line));
    auto at = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    TIndexKind k;
    k.caption = at(0);
    k.folder = at(1);
    k.code = at(1);
    k.firstMonth = at(3);
    k.column4 = at(4);
    k.productCode = at(5);
    return k;
}

// The built-in data-mining kinds appended to the JRA list when JV-Link is available.
const TIndexKind kMiningKinds[2] = {
    {"データマイニング(タイム型)", "MINTIM", "MINTIM", "200109", "0", ""},
    {"データマイニング(対戦型)", "MINOPP", "MINOPP", "200109", "0", ""},
};

// A folder name taken from a product file must stay one plain folder below the program folder.
bool IsPlainFolderName(std::string_view name) {
    // Rejects separators, the drive colon and the dot names, so ProgramDir / folder cannot leave
    // the program folder or go deeper: "ABVJRA" passes, "../x" and "a/b" fail.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos;
}

bool CodeMatches(std::string_view kindCode, std::string_view code) {
    // Example: kind "ABVJRA" matches code "ABVJRA" and code "ABV"; kind "MINTIM" matches only
    // itself.
    return kindCode == code || TSisu::ShortCode(kindCode) == code;
}

} // namespace

TSisu::TSisu(TConfig& config, Prompter* prompter) : m_config(config), m_prompter(prompter) {}

std::filesystem::path TSisu::ProductFilePath(Side side) const {
    return m_config.ProgramDir / (side == Side::JRA ? kJraProductFile : kNarProductFile);
}

bool TSisu::JraKindFileExists() const {
    return IsRegularFile(ProductFilePath(Side::JRA));
}

bool TSisu::NarKindFileExists() const {
    return IsRegularFile(ProductFilePath(Side::NAR));
}

std::vector<TIndexKind> TSisu::ReadProductFile(Side side) const {
    std::vector<TIndexKind> kinds;
    auto bytes = ReadFileBytes(ProductFilePath(side));
    // An absent or unreadable file gives an empty list, not an error.
    if (!bytes) return kinds;
    // Every line is a kind, empty lines included: list position is what the settings store.
    for (const std::string& line : SplitLines(*bytes))
        kinds.push_back(KindOfLine(line));
    return kinds;
}

void TSisu::LoadKinds(Side side) {
    // The NAR list never gets the mining kinds.
    if (side == Side::NAR) {
        m_nar = ReadProductFile(Side::NAR);
        return;
    }
    m_jra = ReadProductFile(Side::JRA);
    // Without the product file the list stays empty, mining kinds or not.
    if (m_config.JVLinkAvailable && JraKindFileExists())
        for (const TIndexKind& k : kMiningKinds)
            m_jra.push_back(k);
}

void TSisu::LoadJraKinds() {
    LoadKinds(Side::JRA);
}
void TSisu::LoadNarKinds() {
    LoadKinds(Side::NAR);
}

const TIndexKind* TSisu::KindAt(Side side, int position) const {
    const auto& list = Kinds(side);
    if (position < 0 || position >= static_cast<int>(list.size())) return nullptr;
    return &list[static_cast<size_t>(position)];
}

int TSisu::SelectedPosition(Side side) const {
    return side == Side::JRA ? m_config.JRASelectSisuNum : m_config.NARSelectSisuNum;
}

TSisuSelectorFill TSisu::SelectorItems(Side side, bool withEmptyItem, int position) {
    LoadKinds(side);
    TSisuSelectorFill fill;
    if (withEmptyItem) fill.items.emplace_back();
    for (const TIndexKind& k : Kinds(side))
        fill.items.push_back(k.caption);
    fill.ok = !Kinds(side).empty();
    if (!fill.ok) return fill;
    // A negative position falls back to the stored selection, and a position past the list becomes
    // none. A stored number that is stale after a shorter file therefore selects the empty item,
    // or nothing.
    if (position < 0) position = SelectedPosition(side);
    if (position >= KindCount(side)) position = -1;
    // With the empty item at index 0, position 2 becomes item 3 and no position becomes item 0;
    // without it, no position stays -1.
    fill.selected = position < 0 ? (withEmptyItem ? 0 : -1) : position + (withEmptyItem ? 1 : 0);
    return fill;
}

TSisuSelectorFill TSisu::SelectorItemsMiningAsOne(bool withEmptyItem) {
    TSisuSelectorFill fill;
    if (withEmptyItem) fill.items.emplace_back();
    LoadKinds(Side::JRA);
    for (const TIndexKind& k : m_jra)
        if (!k.code.starts_with("MIN")) fill.items.push_back(k.caption);
    fill.items.emplace_back(kMiningCollapsedCaption);
    fill.ok = !m_jra.empty();
    const int stored = m_config.JRASelectSisuNum;
    // The last kind (MINOPP) shows as the collapsed item, which takes the place of MINTIM.
    int position = stored + 1 == KindCount(Side::JRA) ? stored - 1 : stored;
    // Example: five file kinds plus MINTIM and MINOPP at positions 5 and 6; stored 6 becomes 5,
    // the collapsed item, which is item 6 when there is an empty item.
    int item = position + (withEmptyItem ? 1 : 0);
    // A position that falls outside the items selects nothing.
    fill.selected = item >= 0 && item < static_cast<int>(fill.items.size()) ? item : -1;
    return fill;
}

TSisuSelectorFill TSisu::SideSelectorItems(Side side) {
    LoadKinds(side);
    TSisuSelectorFill fill;
    for (const TIndexKind& k : Kinds(side))
        fill.items.push_back(k.caption);
    fill.ok = !fill.items.empty();
    fill.selected = fill.ok ? 0 : -1;
    return fill;
}

int TSisu::ListPosOfSelector(int selectorIndex, bool hasEmptyItem) {
    if (selectorIndex < 0) return -1;
    // Item 0 of a selector with an empty item maps to -1, the same as no selection.
    return hasEmptyItem ? selectorIndex - 1 : selectorIndex;
}

std::string TSisu::Caption(Side side, int position) const {
    const TIndexKind* k = KindAt(side, position);
    return k ? k->caption : std::string();
}
std::string TSisu::Folder(Side side, int position) const {
    const TIndexKind* k = KindAt(side, position);
    return k ? k->folder : std::string();
}
std::string TSisu::Code(Side side, int position) const {
    const TIndexKind* k = KindAt(side, position);
    return k ? k->code : std::string();
}
std::string TSisu::FirstMonth(Side side, int position) const {
    const TIndexKind* k = KindAt(side, position);
    return k ? k->firstMonth : std::string();
}
std::string TSisu::Column4(Side side, int position) const {
    const TIndexKind* k = KindAt(side, position);
    return k ? k->column4 : std::string();
}
std::string TSisu::ProductCode(Side side, int position) const {
    const TIndexKind* k = KindAt(side, position);
    return k ? k->productCode : std::string();
}
std::string TSisu::SelectedCaption(Side side) const {
    return Caption(side, SelectedPosition(side));
}
std::string TSisu::SelectedFolder(Side side) const {
    return Folder(side, SelectedPosition(side));
}

std::filesystem::path TSisu::KindFolderPath(Side side, int position) const {
    const TIndexKind* k = KindAt(side, position);
    if (!k || !IsPlainFolderName(k->folder)) return {};
    // The empty last part gives the path a trailing separator.
    return m_config.ProgramDir / k->folder / "";
}

std::filesystem::path TSisu::DayFilePath(Side side, int position, std::string_view yyyy, std::string_view mmdd) const {
    const TIndexKind* k = KindAt(side, position);
    // A folder that is not one plain name gives an empty path, never one outside the program
    // folder.
    if (!k || !IsPlainFolderName(k->folder)) return {};
    return m_config.ProgramDir / k->folder / std::string(yyyy) / (std::string(mmdd) + ".DAT");
}

// m_config is a reference, so this const method can still hand out writable pointers into the
// configuration. Only the six downloadable codes, matched exactly per side, have a field.
std::string* TSisu::VendorField(Side side, std::string_view code) const {
    TConfig& c = m_config;
    if (side == Side::JRA) {
        if (code == "ABVJRA") return &c.GetDataABVJRA;
        if (code == "HITJRA") return &c.GetDataHITJRA;
        if (code == "NKNJRA") return &c.GetDataNKNJRA;
    } else {
        if (code == "ABVNAN") return &c.GetDataABVNAN;
        if (code == "HITNAN") return &c.GetDataHITNAN;
        if (code == "NKNNAN") return &c.GetDataNKNNAN;
    }
    return nullptr;
}

std::string TSisu::VendorOfKind(Side side, std::string_view code) const {
    const std::string* f = VendorField(side, code);
    return f ? *f : std::string();
}

void TSisu::SetVendorOfKind(Side side, std::string_view code, const std::string& value) {
    if (std::string* f = VendorField(side, code)) *f = value;
}

void TSisu::Warn(const std::string& text) {
    if (m_prompter) m_prompter->Warning(text);
}

int TSisu::FindJraKindByCode(std::string_view code) {
    // Searches the list as last loaded, mining kinds included, without rereading the file.
    for (size_t i = 0; i < m_jra.size(); ++i)
        if (CodeMatches(m_jra[i].code, code)) return static_cast<int>(i);
    Warn("商品コードが一致しません[商品コード:" + std::string(code) + "]");
    return -1;
}

int TSisu::FindNarKindByCode(std::string_view code) {
    auto bytes = ReadFileBytes(ProductFilePath(Side::NAR));
    if (!bytes) {
        Warn("\\itemnan.datが見つかりません");
        return -1;
    }
    // Counts every line, empty ones too, as ReadProductFile does, so the returned number is the
    // list position the settings use.
    int lineNo = 0;
    for (const std::string& line : SplitLines(*bytes)) {
        if (CodeMatches(KindOfLine(line).code, code)) return lineNo;
        ++lineNo;
    }
    Warn("商品コードが一致しません[商品コード:" + std::string(code) + "]");
    return -1;
}

int TSisu::FindKindByFamily(std::string_view code) const {
    // Codes shorter than three letters use what they have. The position returned belongs to
    // whichever list matched first.
    std::string_view family = code.substr(0, 3);
    if (family.empty()) return 0;
    for (const auto* list : {&m_jra, &m_nar})
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].code.starts_with(family)) return static_cast<int>(i);
    return 0;
}

std::string TSisu::ShortCode(std::string_view code) {
    // Each part is replaced in one left-to-right pass, as a plain replace-all does.
    std::string s(code);
    // Example: "ABVJRA" gives "ABV" and "NKNNAN" gives "NKN". Because each part is removed in a
    // single pass, "JJRARA" gives "JRA", not an empty string.
    for (std::string_view part : {std::string_view("JRA"), std::string_view("NAN")}) {
        std::string out;
        size_t from = 0, p;
        while ((p = s.find(part, from)) != std::string::npos) {
            out.append(s, from, p - from);
            from = p + part.size();
        }
        out.append(s, from, std::string::npos);
        s = std::move(out);
    }
    return s;
}

void TSisu::ShowIndexNotReady() {
    Warn(kIndexNotReadyMessage);
}

} // namespace varnello
