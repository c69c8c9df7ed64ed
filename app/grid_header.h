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
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// Paints a highlighted heading when `background` holds a brush; false when it does not.
bool PaintHighlightedHeading(QPainter& painter, const QRect& rect, const QString& text,
                             const QVariant& background, const QVariant& foreground);

} // namespace kel
