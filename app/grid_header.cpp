/*
 * Draws the table's headings: a section whose model data holds a background brush is filled and
 * lettered here, and the others go to Qt's own header painting. The highlighted look is a free
 * function, so that the grid view can use it for the corner, which is no header section.
 */
#include "app/grid_header.h"

#include <QBrush>
#include <QPainter>
#include <QPolygon>

namespace kel {

GridHeader::GridHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const auto role = [&](int r) { return model()->headerData(logicalIndex, orientation(), r); };
    const QString text = role(Qt::DisplayRole).toString();
    if (!PaintHighlightedHeading(*painter, rect, text, role(Qt::BackgroundRole),
                                 role(Qt::ForegroundRole))) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The style draws its own indicator in an ordinary heading; a heading painted here has to add
    // one itself.
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        PaintSortArrow(*painter, rect, painter->fontMetrics().horizontalAdvance(text),
                       sortIndicatorOrder() == Qt::DescendingOrder);
}

// A small white triangle at the right of a highlighted heading, pointing up for an ascending
// sort; left out where it would cover the text.
void GridHeader::PaintSortArrow(QPainter& painter, const QRect& rect, int textWidth,
                                bool descending) {
    constexpr int kWidth = 7, kHeight = 4, kMargin = 3;
    // A 40-pixel text needs 2 + 40 + 3 + 7 + 3 = 55 pixels, so at a width of 54 the arrow is left
    // out.
    if (2 + textWidth + kMargin + kWidth + kMargin > rect.width() || rect.height() < kHeight + 2)
        return;
    // QRect::right() is the last pixel inside, hence the + 1: in a section 60 wide from x 0, left
    // is 50 and the 7-pixel arrow leaves 3 free.
    const int left = rect.right() - kMargin - kWidth + 1;
    const int top = rect.center().y() - kHeight / 2;
    const QPolygon up({QPoint(left, top + kHeight), QPoint(left + kWidth, top + kHeight),
                       QPoint(left + kWidth / 2, top)});
    const QPolygon down(
        {QPoint(left, top), QPoint(left + kWidth, top), QPoint(left + kWidth / 2, top + kHeight)});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(descending ? down : up);
    painter.restore();
}

bool PaintHighlightedHeading(QPainter& painter, const QRect& rect, const QString& text,
                             const QVariant& background, const QVariant& foreground) {
    // Tested before the painter is touched, so that on false the caller can go on drawing with it
    // unchanged.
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
