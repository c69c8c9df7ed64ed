#include "app/grid_header.h"

#include <QBrush>
#include <QPainter>

namespace kel {

GridHeader::GridHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const auto role = [&](int r) { return model()->headerData(logicalIndex, orientation(), r); };
    if (!PaintHighlightedHeading(*painter, rect, role(Qt::DisplayRole).toString(),
                                 role(Qt::BackgroundRole), role(Qt::ForegroundRole)))
        QHeaderView::paintSection(painter, rect, logicalIndex);
}

bool PaintHighlightedHeading(QPainter& painter, const QRect& rect, const QString& text,
                             const QVariant& background, const QVariant& foreground) {
    if (!background.canConvert<QBrush>())
        return false;
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, background.value<QBrush>());
    painter.setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                   : QColor(Qt::white));
    // The text stands 2 pixels in from the cell's top left corner, on one line.
    painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     text);
    painter.restore();
    return true;
}

} // namespace kel
