#pragma once
// A layout that lines its items up left to right and starts a new line when the next item does not
// fit: a bar of controls and buttons stays whole in a narrow window (two lines) and takes one line
// in a wide one. Its height follows its width (heightForWidth), its minimum width is its widest item.
#include <QLayout>
#include <QList>

namespace varnello {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 6, int verticalSpacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // The lines the items take at the given width (a line change puts the next item first).
    int LineCount(int width) const;

private:
    int Arrange(const QRect& rect, bool apply, int* lines = nullptr) const;

    QList<QLayoutItem*> m_items;
    int m_hSpace;
    int m_vSpace;
};

} // namespace varnello
