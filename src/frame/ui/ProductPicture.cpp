#include "frame/ui/ProductPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace varnello {

ProductPicture::ProductPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("imgProduct"));
    setFixedSize(sizeHint());
}

void ProductPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();

    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0.0, QColor(12, 24, 64));
    sky.setColorAt(1.0, QColor(40, 70, 140));
    p.fillRect(r, sky);

    // The turf: a green band with a white rail.
    p.fillRect(QRectF(0, r.height() * 0.78, r.width(), r.height() * 0.22), QColor(30, 110, 50));
    p.setPen(QPen(QColor(240, 240, 240), 3));
    p.drawLine(QPointF(0, r.height() * 0.78), QPointF(r.width(), r.height() * 0.78));

    // A galloping horse in gold, drawn as one outline.
    QPainterPath horse;
    const double x = r.width() * 0.58, y = r.height() * 0.30;
    horse.moveTo(x + 10, y + 60);
    horse.cubicTo(x + 30, y + 40, x + 90, y + 40, x + 120, y + 52);  // back
    horse.lineTo(x + 140, y + 30);                                    // neck
    horse.lineTo(x + 150, y + 10);                                    // head top
    horse.lineTo(x + 168, y + 22);                                    // muzzle
    horse.lineTo(x + 150, y + 36);
    horse.lineTo(x + 138, y + 70);                                    // chest
    horse.lineTo(x + 160, y + 100);                                   // fore leg
    horse.lineTo(x + 150, y + 104);
    horse.lineTo(x + 122, y + 80);
    horse.lineTo(x + 60, y + 84);                                     // belly
    horse.lineTo(x + 30, y + 112);                                    // hind leg
    horse.lineTo(x + 20, y + 106);
    horse.lineTo(x + 36, y + 80);
    horse.cubicTo(x + 20, y + 78, x + 4, y + 70, x - 14, y + 84);     // tail
    horse.cubicTo(x - 4, y + 66, x + 2, y + 62, x + 10, y + 60);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 190, 80));
    p.drawPath(horse);

    QFont title = font();
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(20, 24, r.width() * 0.6, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ヴァルネロ"));

    QFont sub = font();
    sub.setPixelSize(16);
    p.setFont(sub);
    p.setPen(QColor(230, 190, 80));
    p.drawText(QRectF(22, 84, r.width() * 0.6, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("コンピ馬券術"));
    p.setPen(QColor(200, 210, 235));
    p.drawText(QRectF(22, 108, r.width() * 0.6, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Varnello"));
}

} // namespace varnello
