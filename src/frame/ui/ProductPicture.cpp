/*
 * Paints the product card at a fixed 420 by 220: a vertical blue gradient, a turf band with a
 * rail, a gold horse built from ellipses, stroked lines and paths, and the title texts.
 * ProductIcon renders the same widget offscreen and crops a fixed square around the horse, so that
 * crop depends on the fixed size and on the horse's coordinates.
 */
#include "frame/ui/ProductPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace varnello {

ProductPicture::ProductPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("imgProduct"));
    // Fixed size from sizeHint, so rect() in paintEvent is always 420 by 220.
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

    // A galloping horse in gold: body, neck and head, four legs in stride, a flying tail.
    const QColor gold(230, 190, 80);
    // The horse's anchor scales with the card: at 420 by 220 it is x = 235.2, y = 66, and every
    // part is an offset from it.
    const double x = r.width() * 0.56, y = r.height() * 0.30;
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawEllipse(QPointF(x + 80, y + 60), 52, 21);
    QPen limb(gold, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(limb);
    p.drawLine(QPointF(x + 118, y + 52), QPointF(x + 146, y + 18)); // neck
    limb.setWidth(15);
    p.setPen(limb);
    // A second, wider stroke close to the neck line thickens it.
    p.drawLine(QPointF(x + 112, y + 56), QPointF(x + 140, y + 26));
    limb.setWidth(7);
    p.setPen(limb);
    QPainterPath legs;
    legs.moveTo(x + 118, y + 72);
    legs.lineTo(x + 140, y + 88);
    legs.lineTo(x + 160, y + 84); // fore legs
    legs.moveTo(x + 110, y + 74);
    legs.lineTo(x + 118, y + 96);
    legs.lineTo(x + 108, y + 112);
    legs.moveTo(x + 44, y + 70);
    legs.lineTo(x + 20, y + 90);
    legs.lineTo(x + 2, y + 108); // hind legs
    legs.moveTo(x + 52, y + 74);
    legs.lineTo(x + 56, y + 96);
    legs.lineTo(x + 74, y + 110);
    // The legs are stroked, not filled; the brush is cleared so the open path gets no fill.
    p.setBrush(Qt::NoBrush);
    p.drawPath(legs);
    QPainterPath tail;
    tail.moveTo(x + 30, y + 52);
    tail.cubicTo(x + 10, y + 40, x - 6, y + 52, x - 22, y + 72);
    limb.setWidth(6);
    p.setPen(limb);
    p.drawPath(tail);
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    // save and restore confine the translate and rotate to the head.
    p.save();
    p.translate(x + 156, y + 20);
    p.rotate(35);
    p.drawEllipse(QPointF(0, 0), 20, 9); // head
    p.restore();
    p.drawPolygon(QPolygonF({QPointF(x + 143, y + 10), QPointF(x + 147, y - 2), QPointF(x + 151, y + 10)})); // ear
    p.setBrush(QColor(12, 24, 64));
    p.drawEllipse(QPointF(x + 155, y + 15), 2, 2); // eye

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
    p.drawText(QRectF(22, 84, r.width() * 0.6, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("コンピ馬券術"));
    p.setPen(QColor(200, 210, 235));
    p.drawText(QRectF(22, 108, r.width() * 0.6, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Varnello"));
}

QIcon ProductIcon() {
    ProductPicture picture;
    QPixmap card(picture.size());
    picture.render(&card);
    // The square around the horse.
    const QPixmap horse = card.copy(QRect(206, 16, 204, 204));
    QIcon icon;
    // Each size is scaled smoothly from the one 204-pixel square.
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(horse.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return icon;
}

} // namespace varnello
