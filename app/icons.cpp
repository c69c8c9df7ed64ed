/*
 * Paints the calculate button's picture and the program icon with QPainter and returns them as
 * QIcons. Each drawing function works in fixed grid units and scales them to the asked pixel size,
 * so one set of coordinates serves all sizes. The public functions run it once per size and gather
 * the pixmaps in one icon.
 */
#include "app/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kel {

namespace {

struct CalcColours {
    QColor body, display, keys, equals;
};

// Drawn on a 16 x 16 grid and scaled to `size`.
QPixmap Calculator(int size, const CalcColours& c) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    p.setPen(Qt::NoPen);
    p.setBrush(c.body);
    p.drawRoundedRect(QRectF(2, 0.5, 12, 15), 1.5, 1.5);
    p.setBrush(c.display);
    p.drawRect(QRectF(3.5, 2, 9, 3));
    p.setBrush(c.keys);
    // Keys stand 3 units apart, at x 3.5, 6.5, 9.5 and y 6.5, 9.5, 12.5. The last one, at (9.5,
    // 12.5), is painted over by the equals key, so that key must be drawn after this loop.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(3.5 + col * 3, 6.5 + row * 3, 2, 2));
    p.setBrush(c.equals);
    p.drawRect(QRectF(9.5, 12.5, 2, 2));
    return pixmap;
}

QPixmap TowingShips(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor is a double: size 16 gives 0.25, where integer division would give 0.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x2a, 0x44));
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

    p.setPen(QPen(QColor(0x8f, 0xa3, 0xbf), 2, Qt::DashLine));
    p.drawLine(QPointF(22, 38), QPointF(36, 30));
    p.setPen(QPen(QColor(0xf2, 0xb1, 0x34), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 16), QPointF(20, 16));
    p.drawLine(QPointF(6, 22), QPointF(16, 22));

    // Back to no outline, or the hulls would get the round-capped pen of the lines above. They are
    // painted last to cover the ends of the tow line.
    p.setPen(Qt::NoPen);
    QPainterPath tug;
    tug.moveTo(58, 24);
    tug.lineTo(34, 14);
    tug.lineTo(38, 24);
    tug.lineTo(34, 34);
    tug.closeSubpath();
    p.setBrush(QColor(0xf2, 0xb1, 0x34));
    p.drawPath(tug);

    QPainterPath hulk;
    hulk.moveTo(26, 40);
    hulk.lineTo(8, 32);
    hulk.lineTo(11, 40);
    hulk.lineTo(8, 48);
    hulk.closeSubpath();
    p.setBrush(QColor(0xc0, 0xc0, 0xc0));
    p.drawPath(hulk);
    return pixmap;
}

} // namespace

QIcon CalcButtonIcon() {
    const CalcColours normal{QColor(0x33, 0x44, 0x66), QColor(0x9c, 0xe0, 0x8c), Qt::white,
                             QColor(0xe0, 0x40, 0x30)};
    const CalcColours disabled{QColor(0x90, 0x90, 0x90), QColor(0xb8, 0xb8, 0xb8),
                               QColor(0xd8, 0xd8, 0xd8), QColor(0xb0, 0xb0, 0xb0)};
    QIcon icon;
    for (int size : {16, 32}) {
        icon.addPixmap(Calculator(size, normal), QIcon::Normal);
        icon.addPixmap(Calculator(size, disabled), QIcon::Disabled);
    }
    return icon;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(TowingShips(size));
    return icon;
}

} // namespace kel
