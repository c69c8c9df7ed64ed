#pragma once
// CountDialog: the count planner's dialog, a view over CountSearch. The player types the fleet
// speed wanted and sees at once the count of the row that gives it, and a chart of the fleet
// speed against that count.

#include "calc/count_search.h"

#include <QDialog>

#include <cstdint>
#include <optional>

class QChart;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kel {

class CountDialog : public QDialog {
    Q_OBJECT
  public:
    // `shipName`: the row's NameShip as the grid shows it.
    CountDialog(const CountSearch& search, const QString& shipName, QWidget* parent = nullptr);

    // The count to write into the row: the answer to the target typed, when there is one.
    std::optional<std::int32_t> Count() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Answer();
    // `target`: the speed typed, when it is a number; plan_ is its answer.
    void Draw(const std::optional<double>& target);

    const CountSearch& search_;
    std::optional<double> currentSpeed_;
    std::optional<CountPlan> plan_; // for the target as typed; none while it is not a number
    QLineEdit* target_ = nullptr;
    QLabel* answer_ = nullptr;
    QChart* chart_ = nullptr;
    QPushButton* apply_ = nullptr;
};

} // namespace kel
