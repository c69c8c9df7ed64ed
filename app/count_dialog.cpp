/*
 * Builds the planner's form and chart, and recomputes both whenever the target text changes.
 * Answer is the one place that sets plan_; the answer label, the Apply button, Count and the chart
 * all follow from it. It runs once at the end of the constructor, when every widget it touches
 * exists, and then on each change of the field. The search is held by reference and must outlive
 * the dialog. Nothing is written to the table here: the caller reads Count after the dialog is
 * accepted.
 */
#include "app/count_dialog.h"

#include "calc/fleet_speed.h"

#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kel {

namespace {

// The number of steps, not of points: the loop in Draw includes both ends and so plots 201 points.
constexpr int kCurvePoints = 200;
// How far towards its limit the curve of a target beyond reach is drawn.
constexpr double kLevelledOff = 0.9;

QString Speed(double speed) {
    return QString::fromStdString(SpeedText(speed));
}

// The arguments are 64-bit so that the difference of any two 32-bit counts fits. With 120 found
// and 100 now the text says 20 more.
QString Difference(std::int64_t found, std::int64_t now) {
    if (found == now)
        return QStringLiteral("столько же, сколько сейчас");
    const QString ships = QString::number(std::llabs(found - now));
    return found > now ? QStringLiteral("на %1 больше, чем сейчас").arg(ships)
                       : QStringLiteral("на %1 меньше, чем сейчас").arg(ships);
}

QString AnswerText(const CountPlan& plan, std::int32_t now) {
    switch (plan.outcome) {
    case CountPlan::Outcome::kFound:
        // The two-argument arg fills %2 and %3 in one pass, so the text put in for %2 is not
        // itself searched for markers.
        return QStringLiteral("Count = <b>%1</b> (%2); скорость флота — %3")
            .arg(plan.count)
            .arg(Difference(plan.count, now), Speed(plan.speed));
    case CountPlan::Outcome::kUnreachable:
        return QStringLiteral("<b>недостижимо</b>: предел скорости флота — %1")
            .arg(Speed(plan.limit));
    case CountPlan::Outcome::kOverflow:
        return QStringLiteral("<b>недостижимо</b>: с Count = %1 расчет останавливается с "
                              "ошибкой «Floating point overflow»")
            .arg(plan.overflowFrom);
    case CountPlan::Outcome::kFailed:
        return QStringLiteral("<b>недостижимо</b>: расчет останавливается с ошибкой «%1»")
            .arg(QString::fromStdString(plan.message));
    }
    // The switch has no default, which lets a compiler warn when an outcome is added without its
    // text.
    return {};
}

// The chart owns the point once it is added. The axes are attached later, at the end of Draw,
// together with those of the other series.
QScatterSeries* Point(QChart& chart, const QString& name, double count, double speed,
                      const QColor& colour, qreal size) {
    auto* point = new QScatterSeries;
    point->setName(name);
    point->setColor(colour);
    point->setMarkerSize(size);
    point->append(count, speed);
    chart.addSeries(point);
    return point;
}

} // namespace

// A negative count in the row is treated as 0 for the current speed: with -5 the form shows -5
// beside the speed at 0. currentSpeed_ stays empty when the calculation fails.
CountDialog::CountDialog(const CountSearch& search, const QString& shipName, QWidget* parent)
    : QDialog(parent), search_(search),
      currentSpeed_(search.SpeedAt(std::max(search.CurrentCount(), 0))) {
    setObjectName("CountDialog");
    setWindowTitle(QStringLiteral("Подбор количества"));

    auto* facts = new QFormLayout;
    facts->addRow(QStringLiteral("Строка:"),
                  new QLabel(QStringLiteral("%1 — %2").arg(search.Row()).arg(shipName)));
    facts->addRow(QStringLiteral("Count сейчас:"),
                  new QLabel(QString::number(search.CurrentCount())));
    facts->addRow(QStringLiteral("Скорость флота сейчас:"),
                  new QLabel(currentSpeed_ ? Speed(*currentSpeed_)
                                           : QStringLiteral("расчет останавливается с ошибкой")));
    target_ = new QLineEdit(QString::fromStdString(search.TargetNow()));
    target_->setObjectName("TargetSpeed");
    target_->setAccessibleName(QStringLiteral("Нужная скорость флота"));
    facts->addRow(QStringLiteral("Нужная скорость флота:"), target_);
    answer_ = new QLabel;
    answer_->setObjectName("Answer");
    answer_->setAccessibleName(QStringLiteral("Ответ"));
    answer_->setTextFormat(Qt::RichText);
    answer_->setWordWrap(true);
    // Room for two lines from the start keeps the form from jumping when a longer answer wraps.
    answer_->setMinimumHeight(answer_->fontMetrics().lineSpacing() * 2);
    facts->addRow(QStringLiteral("Ответ:"), answer_);

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setMargins(QMargins(4, 4, 4, 4));
    auto* chartView = new QChartView(chart_);
    chartView->setObjectName("CountChart");
    chartView->setAccessibleName(QStringLiteral("Скорость флота в зависимости от Count"));
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumSize(480, 300);

    auto* buttons = new QDialogButtonBox;
    apply_ = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::AcceptRole);
    apply_->setObjectName("Apply");
    // Enter in the target field presses this button; while it is disabled, Enter does nothing.
    apply_->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addLayout(facts);
    column->addWidget(chartView, 1);
    column->addWidget(buttons);

    // Connected after the field got its first text, so the first answer needs the direct call
    // below.
    connect(target_, &QLineEdit::textChanged, this, &CountDialog::Answer);
    Answer();
}

// The field takes the keys as the dialog opens, its text selected, so that typing replaces it.
void CountDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    target_->setFocus();
    target_->selectAll();
}

// An accepted dialog can write only a found count; every other outcome gives nullopt, which also
// keeps Apply disabled.
std::optional<std::int32_t> CountDialog::Count() const {
    if (plan_ && plan_->outcome == CountPlan::Outcome::kFound)
        return plan_->count;
    return std::nullopt;
}

void CountDialog::Answer() {
    const std::optional<double> target = ReadTargetSpeed(target_->text().toStdString());
    // Cleared first, so that text which is not a number leaves no earlier answer behind for Count
    // or Draw to use.
    plan_.reset();
    if (target)
        plan_ = search_.Find(*target);
    answer_->setText(plan_ ? AnswerText(*plan_, search_.CurrentCount())
                           : QStringLiteral("введите скорость числом, например 12.5"));
    apply_->setEnabled(Count().has_value());
    Draw(target);
}

// The curve from count 0 to a quarter beyond the current and the found counts, the target as a
// level line, and both counts marked.
void CountDialog::Draw(const std::optional<double>& target) {
    chart_->removeAllSeries(); // deletes them
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis); // hands it back
        delete axis;
    }
    // With a failed search there is no curve to compute, and the chart stays empty.
    if (!search_.Failure().empty())
        return;
    const CountPlan* plan = plan_ ? &*plan_ : nullptr;
    const bool found = plan && plan->outcome == CountPlan::Outcome::kFound;
    // Beyond reach, far enough for the curve to show where it levels off.
    const bool beyond = plan && plan->outcome == CountPlan::Outcome::kUnreachable &&
                        search_.Raises() && std::isfinite(search_.Limit());
    // The right end is at least 0 even when the row's count is negative.
    double right = std::max<double>(search_.CurrentCount(), found ? plan->count : 0);
    if (beyond)
        right = std::max(right, search_.CountToward(kLevelledOff));
    // With 40 ships now and 100 found the axis reaches 125. The floor of 10 keeps a width when
    // both counts are 0, and the cap keeps to counts a row may hold.
    right = std::min<double>(std::max(right * 1.25, 10.0), kMaxShipCount);

    auto* x = new QValueAxis;
    x->setTitleText(QStringLiteral("Count, кораблей в строке %1").arg(search_.Row()));
    x->setRange(0, right);
    x->applyNiceNumbers();
    // From a million up the labels are shortened, 2000000 to 2e+06, so that they fit side by side.
    x->setLabelFormat(x->max() >= 1e6 ? QStringLiteral("%.3g") : QStringLiteral("%.0f"));
    // The curve stops where the counts do, or where the calculation would overflow.
    right = std::min<double>(x->max(), kMaxShipCount);
    // If the overflow starts at 1001, the curve ends at 1000. The axis itself keeps its rounded
    // range.
    if (const std::optional<std::int32_t> overflow = search_.OverflowFrom())
        right = std::min<double>(right, *overflow - 1);

    // low and high begin at the speed for count 0 and are widened by the curve and each level
    // line, so the vertical axis takes in a target far off the curve.
    double low = search_.CurveAt(0), high = low;
    // The lambda captures right by reference, so right must have its final value before the first
    // call.
    const auto addLevel = [&](const QString& name, double speed, const QPen& pen) {
        auto* level = new QLineSeries;
        level->setName(name);
        level->setPen(pen);
        level->append(0, speed);
        level->append(right, speed);
        chart_->addSeries(level);
        low = std::min(low, speed);
        high = std::max(high, speed);
    };
    auto* curve = new QLineSeries;
    curve->setName(QStringLiteral("скорость флота"));
    for (int i = 0; i <= kCurvePoints; ++i) {
        // Counts between whole ships are plotted too: with right at 100 the step is 0.5.
        const double count = right * i / kCurvePoints;
        const double speed = search_.CurveAt(count);
        low = std::min(low, speed);
        high = std::max(high, speed);
        curve->append(count, speed);
    }
    chart_->addSeries(curve);
    if (target)
        addLevel(QStringLiteral("нужная скорость"), *target, QPen(Qt::darkGreen, 1, Qt::DashLine));
    if (beyond)
        addLevel(QStringLiteral("предел"), search_.Limit(), QPen(Qt::gray, 1, Qt::DotLine));
    // The current point over the found one, smaller, so that both show where they meet.
    if (found)
        Point(*chart_, QStringLiteral("найдено"), plan->count, plan->speed, Qt::red, 12);
    const std::int32_t now = search_.CurrentCount();
    // The axis starts at 0, so a negative count has no place on it and gets no point.
    if (currentSpeed_ && now >= 0)
        Point(*chart_, QStringLiteral("сейчас"), now, *currentSpeed_, Qt::blue, 7);

    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("скорость флота"));
    // Speeds from 10 to 20 get 0.8 on each side. For a flat curve the spread is 0 and the second
    // term takes over, about 0.0125 at a speed of 12.5; the 1e-9 keeps the range from being empty
    // when all speeds are 0.
    const double pad = std::max((high - low) * 0.08, std::abs(high) * 1e-3 + 1e-9);
    y->setRange(low - pad, high + pad);
    y->applyNiceNumbers();
    // The axes must belong to the chart before a series can be attached to them, and all series
    // must exist by now, as the loop below gives them their common scale.
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
}

} // namespace kel
