/*
 * Declares the pattern list's four columns as column specs. Each reads its text from a
 * PatternListRow, and bet type, form and return rate each sort by their own value.
 */
#include "racelist/ui/PatternListModel.h"

namespace varnello {

namespace {

QString Utf8(const std::string& text) {
    // QString::fromStdString reads the bytes as UTF-8, the encoding of the pattern names.
    return QString::fromStdString(text);
}

} // namespace

PatternListModel::PatternListModel(QObject* parent)
    : RowTableModel(
          {
              ColumnSpec(PatternListColumn::Name, QStringLiteral("パターン名"),
                         [](const PatternListRow& r) { return Utf8(r.name); }),
              ColumnSpec(PatternListColumn::BetType, QStringLiteral("券種"),
                         [](const PatternListRow& r) { return Utf8(r.betTypeName); })
                  .SortBy([](const PatternListRow& r) { return QVariant(r.betType); }),
              ColumnSpec(PatternListColumn::BetForm, QStringLiteral("方式"),
                         [](const PatternListRow& r) { return Utf8(r.betFormName); })
                  .SortBy([](const PatternListRow& r) { return QVariant(r.betForm); }),
              ColumnSpec(PatternListColumn::ReturnRate, QStringLiteral("回収率"),
                         [](const PatternListRow& r) { return Utf8(r.returnRateText); })
                  .SortBy([](const PatternListRow& r) { return QVariant(static_cast<qlonglong>(r.returnRate)); })
                  .Align(Qt::AlignRight | Qt::AlignVCenter),
          },
          parent) {}

} // namespace varnello
