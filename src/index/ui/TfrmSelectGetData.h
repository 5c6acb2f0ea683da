#pragma once
// The vendor choice of a kind without vendor ("データ取得先選択"): three vendor buttons and
// "キャンセル". A vendor button stores its value for the kind given by the caller (saved to
// Varnello.ini with the next configuration save) and closes with OK.
#include "index/Side.h"

#include <QDialog>

#include <string>

namespace varnello {

class TSisu;

class TfrmSelectGetData : public QDialog {
    Q_OBJECT
public:
    TfrmSelectGetData(TSisu& sisu, Side side, std::string kindCode, QWidget* parent = nullptr);
    // The value stored, "" while none.
    const std::string& Chosen() const { return m_chosen; }

private:
    void Choose(const char* vendor);
    TSisu& m_sisu;
    Side m_side;
    std::string m_code;
    std::string m_chosen;
};

} // namespace varnello
