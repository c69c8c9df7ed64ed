#pragma once
// GridHeader: the grid's header row and left column, drawn the style's way unless the model
// asks for a highlighted heading (a red cell with its text in white).

#include <QHeaderView>

namespace kel {

class GridHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit GridHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

  protected:
    // A highlighted heading that is the sort indicator's section gets its arrow too.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

  private:
    static void PaintSortArrow(QPainter& painter, const QRect& rect, int textWidth,
                               bool descending);
};

// Paints a highlighted heading when `background` holds a brush; false when it does not.
bool PaintHighlightedHeading(QPainter& painter, const QRect& rect, const QString& text,
                             const QVariant& background, const QVariant& foreground);

} // namespace kel
