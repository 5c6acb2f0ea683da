/*
 * Places items in rows from the left, wrapping when the next visible item's preferred width would
 * pass the right edge. Arrange is the one pass behind all of it: setGeometry runs it to move the
 * items, while heightForWidth and LineCount run it on a zero-height rectangle only to measure, so
 * measured height and actual placement agree.
 */
#include "frame/ui/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace varnello {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_hSpace(horizontalSpacing), m_vSpace(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The layout owns its items: taking the first until takeAt returns null deletes each one.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

int FlowLayout::heightForWidth(int width) const {
    return Arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // The largest minimum of any visible item, enough to give each item a row of its own.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // One line of every item.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        width += s.width() + (shown++ > 0 ? m_hSpace : 0);
        height = std::max(height, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int FlowLayout::LineCount(int width) const {
    int lines = 0;
    Arrange(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

int FlowLayout::Arrange(const QRect& rect, bool apply, int* lines) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x(), y = area.y(), lineHeight = 0, lineCount = 0;
    // Items of a line share its height and are centred in it.
    QList<QPair<QLayoutItem*, QPoint>> line;
    auto flush = [&] {
        if (apply)
            for (const auto& [item, at] : line) {
                const QSize s = item->sizeHint();
                item->setGeometry(QRect(QPoint(at.x(), at.y() + (lineHeight - s.height()) / 2), s));
            }
        line.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        // Only a row that already holds an item wraps, so an item wider than the area overflows on
        // its own row. At width 100, spacing 6, items 40 wide sit at x 0 and 46; a third would end
        // at 92 + 40 = 132 > 100 and wraps.
        if (!line.isEmpty() && x + s.width() > area.right() + 1) {
            // The finished row is placed before lineHeight is reset, since flush centres its items
            // by that height.
            flush();
            x = area.x();
            y += lineHeight + m_vSpace;
            lineHeight = 0;
        }
        if (line.isEmpty()) ++lineCount;
        line.append({item, QPoint(x, y)});
        x += s.width() + m_hSpace;
        lineHeight = std::max(lineHeight, s.height());
    }
    flush();
    if (lines) *lines = lineCount;
    // Two rows 20 high with vertical spacing 4 and no margins give 24 + 20 = 44.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace varnello
