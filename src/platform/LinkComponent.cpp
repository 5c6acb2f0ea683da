/*
 * Turns the link components' result codes into the texts shown to the user, and sorts codes into
 * those that stop a whole import and the rest. Texts come from two tables of code and text. The
 * first holds only the NV-Link entries that differ and is searched first, for that kind only. The
 * second is the table both kinds share.
 */
#include "platform/LinkComponent.h"

#include <string_view>

namespace varnello {

namespace {

struct CodeText {
    int code;
    std::string_view text;
};

constexpr CodeText kTexts[] = {
    {0, "正常"},
    {-1, "該当データなし"},
    {-2, "セットアップダイアログでキャンセルが押された"},
    {-100, "パラメタが不正あるいはレジストリへの保存に失敗"},
    {-101, "sidが設定されていない"},
    {-102, "sidが64byteを超えている"},
    {-103, "sidが不正"},
    {-111, "dataspecパラメタが不正"},
    {-112, "fromdateパラメタが不正"},
    {-113, "todateパラメタが不正"},
    {-114, "keyパラメタが不正"},
    {-115, "optionパラメタが不正"},
    {-116, "dataspecとoptionの組み合わせが不正"},
    {-201, "JVInitが行われていない"},
    {-202, "前回のJVOpen/JVRTOpenに対してJVCloseが呼ばれていない"},
    {-203, "JVOpenが行われていない"},
    {-211, "レジストリ内容が不正"},
    {-301, "認証エラー"},
    {-302, "サービスキーの有効期限切れ"},
    {-303, "サービスキーが設定されていない"},
    {-304, "JRAレーシングビュアー連携機能認証エラー"},
    {-401, "JV-Link内部エラー"},
    {-402, "ダウンロードしたファイルが異常（サイズ=0）"},
    {-403, "ダウンロードしたファイルが異常（データ内容）"},
    {-411, "サーバエラー（HTTPステータス404NotFound）"},
    {-412, "サーバエラー（HTTPステータス403Forbidden）"},
    {-413, "サーバエラー（HTTPステータス200,403,404以外）"},
    {-421, "サーバエラー（サーバの応答が不正）"},
    {-431, "サーバエラー（サーバアプリケーション内部エラー）"},
    {-501, "セットアップ処理においてCD-ROMが無効"},
    {-502, "ダウンロード失敗"},
    {-503, "ファイルが見つからない"},
    {-504, "サーバメンテナンス中"},
    {-999, "Quorvane固有のエラー"},
};

// Where NV-Link's table says something else.
constexpr CodeText kNvTexts[] = {
    {-3, "NVReadエラー。ファイルダウンロード中。少し待ってから再開してください。"},
    {-201, "NVInitが行われていない"},
    {-202, "前回のNVOpen/NVRTOpenに対してNVCloseが呼ばれていない"},
    {-203, "NVOpenが行われていない"},
    {-304, "NARレーシングビュアー連携機能認証エラー"},
    {-401, "UmaConn内部エラー"},
};

} // namespace

// The NV table wins for an NV code it holds, and any other code falls through to the shared table.
// NV -201 therefore gets its own text, while JV -3, which the shared table lacks, gets the
// fallback text.
std::string LinkCodeText(LinkKind kind, int code) {
    if (kind == LinkKind::NV)
        for (const CodeText& t : kNvTexts)
            if (t.code == code) return std::string(t.text);
    for (const CodeText& t : kTexts)
        if (t.code == code) return std::string(t.text);
    return "その他エラー";
}

std::string LinkCodeDisplay(LinkKind kind, int code) {
    return std::to_string(code) + " （" + LinkCodeText(kind, code) + "）";
}

// Closed ranges of codes: -202 and -412 are fatal, while -1, -3, -111 and -304 are not and end
// only the current step.
bool IsLinkFatalCode(int code) {
    return (code <= -101 && code >= -103) || (code <= -201 && code >= -203) || code == -211 ||
           (code <= -301 && code >= -303) || (code <= -401 && code >= -403) || (code <= -411 && code >= -413) ||
           code == -421 || code == -431 || (code <= -501 && code >= -504);
}

const char* LinkName(LinkKind kind) {
    return kind == LinkKind::JV ? "JV-Link" : "NV-Link";
}

} // namespace varnello
