#pragma once
// The index kinds ("指数区分") of both sides and the paths of their index day files.
//
// Each side has a kind list read from its product file below the program folder
// ("Data/itemjra.dat", "Data/itemnan.dat"; CP932 comma text, one kind per line: caption, code,
// (unused), first month "yyyymm", column 4, vendor product code). When JV-Link is available the JRA
// list gets the two data-mining kinds appended; they are never written to the file. A kind's
// position in its list is what the configuration stores ("JRASelectSisuNum", "NARSelectSisuNum").
//
// Kind fields are UTF-8 here. The selector fills live in index/ui (SisuSelector.h) and use
// SelectorItems below. TSisu reads TConfig (not owned) for the program folder, the JV-Link flag,
// the stored selections and the vendor per kind; warnings go through the prompter (may be null).
#include "index/Side.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnello {

class TConfig;
class Prompter;

struct TIndexKind {
    std::string caption;     // "日刊コンピ指数"
    std::string folder;      // folder of the day files below the program folder
    std::string code;        // equal to folder: "ABVJRA", "NKNNAN", "MINTIM"
    std::string firstMonth;  // "yyyymm"
    std::string column4;     // carried along for the past-data dialog
    std::string productCode; // the vendor's product code ("sh" of the download requests)
};

// What a kind selector shows: its items (captions, UTF-8), the item to select (-1: none) and
// whether the list had any kind.
struct TSisuSelectorFill {
    std::vector<std::string> items;
    int selected = -1;
    bool ok = false;
};

class TSisu {
public:
    static constexpr const char* kJraProductFile = "Data/itemjra.dat";
    static constexpr const char* kNarProductFile = "Data/itemnan.dat";
    static constexpr const char* kMiningCollapsedCaption = "データマイニング";
    static constexpr const char* kIndexNotReadyMessage = "指数データがまだ準備できていません。\r\n配信時間になっても、"
                                                         "受信できない場合、\r\n弊社までお問い合わせください。";

    TSisu(TConfig& config, Prompter* prompter);

    // Reads the product file into the list; an absent or unreadable file leaves the list empty.
    void LoadJraKinds();
    void LoadNarKinds();
    void LoadKinds(Side side);
    bool JraKindFileExists() const;
    bool NarKindFileExists() const;
    std::filesystem::path ProductFilePath(Side side) const;

    const std::vector<TIndexKind>& Kinds(Side side) const { return side == Side::JRA ? m_jra : m_nar; }
    int KindCount(Side side) const { return static_cast<int>(Kinds(side).size()); }
    // The kind at a list position, null outside the list.
    const TIndexKind* KindAt(Side side, int position) const;

    // Selector contents. Each reloads the product file first (a replaced file takes effect at the
    // next fill). position < 0 means the stored selection of the side.
    TSisuSelectorFill SelectorItems(Side side, bool withEmptyItem, int position = -1);
    // JRA list with the MIN kinds replaced by one item "データマイニング" at the end.
    TSisuSelectorFill SelectorItemsMiningAsOne(bool withEmptyItem);
    // The side's captions without empty item, the first selected; not ok when the list is empty.
    TSisuSelectorFill SideSelectorItems(Side side);
    // List position of a selector item: with an empty first item, item n is position n-1 and the
    // empty item is -1.
    static int ListPosOfSelector(int selectorIndex, bool hasEmptyItem);

    // Fields of a kind by list position; empty outside the list.
    std::string Caption(Side side, int position) const;
    std::string Folder(Side side, int position) const;
    std::string Code(Side side, int position) const;
    std::string FirstMonth(Side side, int position) const;
    std::string Column4(Side side, int position) const;
    std::string ProductCode(Side side, int position) const;
    // The stored selection of the side ("JRASelectSisuNum" / "NARSelectSisuNum").
    int SelectedPosition(Side side) const;
    std::string SelectedCaption(Side side) const;
    std::string SelectedFolder(Side side) const;

    // <program folder>/<folder>/ ; empty outside the list.
    std::filesystem::path KindFolderPath(Side side, int position) const;
    // <program folder>/<folder>/<yyyy>/<mmdd>.DAT ; empty outside the list or for a kind without
    // folder. "*" as mmdd builds a search pattern over the year folder.
    std::filesystem::path DayFilePath(Side side, int position, std::string_view yyyy, std::string_view mmdd) const;

    // The vendor of a downloadable kind (section "Option"); empty for kinds without one.
    std::string VendorOfKind(Side side, std::string_view code) const;
    void SetVendorOfKind(Side side, std::string_view code, const std::string& value);

    // List position of the kind whose code (or short code) equals code; -1 after the warning
    // "商品コードが一致しません[商品コード:<code>]". The NAR lookup rereads its product file.
    int FindJraKindByCode(std::string_view code);
    int FindNarKindByCode(std::string_view code);
    // Position of the first kind whose code starts with the same three letters, JRA list first,
    // then the NAR list; 0 when none matches.
    int FindKindByFamily(std::string_view code) const;
    // The code with every "JRA" and every "NAN" removed ("ABVJRA" -> "ABV", "MINTIM" stays).
    static std::string ShortCode(std::string_view code);

    void ShowIndexNotReady();

    TConfig& Config() { return m_config; }

private:
    std::vector<TIndexKind> ReadProductFile(Side side) const;
    std::string* VendorField(Side side, std::string_view code) const;
    void Warn(const std::string& text);

    TConfig& m_config;
    Prompter* m_prompter;
    std::vector<TIndexKind> m_jra;
    std::vector<TIndexKind> m_nar;
};

} // namespace varnello
