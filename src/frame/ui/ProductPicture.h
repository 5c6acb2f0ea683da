#pragma once
// The product picture of the splash and about windows, drawn in code: a night-blue card with a
// galloping horse silhouette, the product name and its subtitle.
#include "VarnelloVersion.h"

#include <QIcon>
#include <QWidget>

namespace varnello {

// The program's version text shown on the splash and about windows.
inline QString VersionText() {
    return QStringLiteral("Ver." VARNELLO_VERSION);
}

class ProductPicture : public QWidget {
    Q_OBJECT
public:
    explicit ProductPicture(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {420, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The program's window icon: the horse of the product picture on its night sky and turf.
QIcon ProductIcon();

} // namespace varnello
