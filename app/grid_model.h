#pragma once
// GridModel: the Qt item model over the fleet table's cell store. Row 0 of the store is the
// horizontal header and column 0 the vertical header, so item (r, c) is cell (c + 1, r + 1); the
// store keeps the only copy of every text and every change comes from its notifications. The
// grid shows at most kShownChars characters of a text; the editor gets the whole of it.

#include "table/kv_string_grid.h"
#include "table/number_text.h"

#include <QAbstractTableModel>
#include <QRgb>

#include <climits>

namespace kel {

// A cell's NumberMark (table/number_marks.h) as an int, 0 for none; Qt::ToolTipRole and
// Qt::AccessibleDescriptionRole give its message and Qt::ForegroundRole its colour.
inline constexpr int kNumberMarkRole = Qt::UserRole + 1;
// The text and the corner of a marked cell on the grid's silver: a dark red that reads at 4.6:1.
inline constexpr QRgb kMarkColour = qRgb(0xA0, 0x00, 0x00);

class GridModel : public QAbstractTableModel, private GridObserver {
    Q_OBJECT
  public:
    // `locale`: how the user writes numbers, for the marks' hints.
    explicit GridModel(kvStringGrid& grid, NumberSeparators locale = {}, QObject* parent = nullptr);
    ~GridModel() override;

    // While a Batch lives (a command runs), the store's cell changes are gathered into one range
    // per area and the current cell is reported once, when the last Batch ends: a command that
    // walks 100,000 rows moves the view once. Row and column changes still go out as they come.
    class Batch {
      public:
        explicit Batch(GridModel& model);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        GridModel& model_;
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Refuses a text that Windows-1251 cannot hold.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Cell (0, 0), drawn in the view's corner, answered like headerData.
    QVariant CornerData(int role) const;

    // The store's current cell; invalid while the table holds the header row alone.
    QModelIndex CurrentIndex() const;
    void SetCurrentIndex(const QModelIndex& index);

    // Widths by the store's column numbers, column 0 included.
    int ColWidth(int col) const { return grid_.ColWidth(col); }
    void SetColWidth(int col, int width) { grid_.SetColWidth(col, width); }
    int RowHeight() const { return grid_.DefaultRowHeight(); }

  signals:
    void CurrentMoved(const QModelIndex& current);
    void WidthsChanged();
    void HeightChanged();
    void CornerChanged();

  private:
    // First and last of the item rows or columns touched; empty while first > last.
    struct Span {
        int first = INT_MAX;
        int last = -1;
        void Add(int i);
        bool Empty() const { return first > last; }
    };

    void SendGathered();
    void ReportCurrent();
    QVariant CellHeading(int col, int row, int role) const;
    QVariant CellMark(int col, int row, int role) const;

    void CellChanged(int col, int row) override;
    void CellsChanged(int col, int firstRow, int count) override;
    void RowCountAboutToChange(int oldCount, int newCount) override;
    void RowCountChanged(int oldCount, int newCount) override;
    void ColCountAboutToChange(int oldCount, int newCount) override;
    void ColCountChanged(int oldCount, int newCount) override;
    void ColWidthsChanged() override { emit WidthsChanged(); }
    void RowHeightChanged() override { emit HeightChanged(); }
    void CurrentCellChanged(int col, int row) override;

    kvStringGrid& grid_;
    const NumberSeparators locale_;
    // While the store reshapes itself or follows the view, the view's own moves of its current
    // index are not written back: the store decides and the view is told afterwards.
    bool reshaping_ = false;
    bool followingView_ = false;
    int batches_ = 0;
    Span changedRows_, changedCols_, rowHeadings_, colHeadings_;
    bool cornerChanged_ = false;
    bool currentMoved_ = false;
};

} // namespace kel
