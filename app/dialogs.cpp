#include "app/dialogs.h"

#include "app/count_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QSpacerItem>

namespace kel {

namespace {

// Qt's file dialog reads its last folder from the user-wide QtProject.conf as it is built (and
// scans it), and writes it back when destroyed. That history belongs to every Qt program, not to
// this one, and a folder such as /proc in it froze the start; so Qt's own settings go to a path
// that can be neither read nor created, by root too. The program keeps no QSettings of its own.
void KeepQtDialogHistoryAway() {
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(QSettings::NativeFormat, scope, QStringLiteral("/dev/null"));
}

void SetButtonText(QMessageBox& box, QMessageBox::StandardButton button, const QString& text) {
    if (QAbstractButton* b = box.button(button))
        b->setText(text);
}

// A box with a title bar and a close button only: nothing to minimise or maximise.
std::unique_ptr<QMessageBox> NewBox(QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QWidget* parent) {
    return std::make_unique<QMessageBox>(icon, title, text, buttons, parent,
                                         Qt::Dialog | Qt::CustomizeWindowHint |
                                             Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

// The box sizes itself to its layout's least width when shown; a spacer across the layout
// widens that to the title's. Called once the box's contents are final, as a change of them
// lays the box out anew.
void FitTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(BoxWidthForTitle(box.windowTitle()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

std::unique_ptr<QMessageBox> NewOkBox(QMessageBox::Icon icon, QWidget* parent,
                                      const QString& message) {
    auto box = NewBox(icon, QApplication::applicationName(), message, QMessageBox::Ok, parent);
    SetButtonText(*box, QMessageBox::Ok, QStringLiteral("OK"));
    FitTitle(*box);
    return box;
}

// The file chosen in `dialog`; nullopt when the user cancelled.
std::optional<QString> ChosenFile(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> QtDialogs::AskReportPath(QFileDialog& sd1) {
    return ChosenFile(sd1);
}

std::optional<QString> QtDialogs::AskFleetPath(QFileDialog& dialog) {
    return ChosenFile(dialog);
}

bool QtDialogs::ConfirmEmptyTable(QWidget* parent) {
    return NewConfirmBox(parent)->exec() == QMessageBox::Ok;
}

std::optional<std::int32_t> QtDialogs::AskShipCount(QWidget* parent, const CountSearch& search,
                                                    const QString& shipName) {
    CountDialog dialog(search, shipName, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Count();
}

void QtDialogs::ShowError(QWidget* parent, const QString& message) {
    NewErrorBox(parent, message)->exec();
}

void QtDialogs::ShowNotice(QWidget* parent, const QString& message) {
    NewNoticeBox(parent, message)->exec();
}

QFileDialog* NewReportDialog(QWidget* parent) {
    KeepQtDialogHistoryAway();
    auto* sd1 = new QFileDialog(parent);
    sd1->setObjectName("SD1");
    sd1->setAcceptMode(QFileDialog::AcceptSave);
    sd1->setFileMode(QFileDialog::AnyFile);
    sd1->setNameFilters(
        {QStringLiteral("Текстовые файлы (*.TXT *.txt)"), QStringLiteral("Все файлы (*)")});
    sd1->setDefaultSuffix(QStringLiteral("TXT"));
    // Qt's own dialog names itself; the desktop's dialog shows what it is given, else nothing.
    sd1->setWindowTitle(QFileDialog::tr("Save As"));
    if (QLocale().language() != QLocale::Russian)
        sd1->setOption(QFileDialog::DontUseNativeDialog);
    return sd1;
}

QFileDialog* NewFleetDialog(QWidget* parent, bool save) {
    KeepQtDialogHistoryAway();
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(save ? "SaveFleetDialog" : "OpenFleetDialog");
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters(
        {QStringLiteral("Файлы флота (*.csv)"), QStringLiteral("Все файлы (*)")});
    if (save)
        dialog->setDefaultSuffix(QStringLiteral("csv"));
    return dialog;
}

std::unique_ptr<QMessageBox> NewConfirmBox(QWidget* parent) {
    auto box = NewBox(QMessageBox::Question, QStringLiteral("Confirm"),
                      QStringLiteral("Вы желаете удалисть ВСЕ из таблицы ?"),
                      QMessageBox::Ok | QMessageBox::Cancel, parent);
    SetButtonText(*box, QMessageBox::Ok, QStringLiteral("OK"));
    SetButtonText(*box, QMessageBox::Cancel, QStringLiteral("Cancel"));
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Cancel);
    FitTitle(*box);
    return box;
}

std::unique_ptr<QMessageBox> NewErrorBox(QWidget* parent, const QString& message) {
    return NewOkBox(QMessageBox::Critical, parent, message);
}

std::unique_ptr<QMessageBox> NewNoticeBox(QWidget* parent, const QString& message) {
    return NewOkBox(QMessageBox::Warning, parent, message);
}

// Window managers draw titles in a bold face of about the application's size; beside the title
// stand the frame's icon and close button, each about as wide as the title bar is high.
int BoxWidthForTitle(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(title) + 6 * metrics.height() + 24;
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace kel
