#include "app/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>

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

} // namespace

std::optional<QString> QtDialogs::AskReportPath(QFileDialog& sd1) {
    if (sd1.exec() != QDialog::Accepted || sd1.selectedFiles().isEmpty())
        return std::nullopt;
    return sd1.selectedFiles().constFirst();
}

bool QtDialogs::ConfirmEmptyTable(QWidget* parent) {
    return NewConfirmBox(parent)->exec() == QMessageBox::Ok;
}

void QtDialogs::ShowError(QWidget* parent, const QString& message) {
    NewErrorBox(parent, message)->exec();
}

void QtDialogs::ShowWarning(QWidget* parent, const QString& message) {
    NewWarningBox(parent, message)->exec();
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
    return sd1;
}

std::unique_ptr<QMessageBox> NewConfirmBox(QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Confirm"),
                                             QStringLiteral("Вы желаете удалисть ВСЕ из таблицы ?"),
                                             QMessageBox::Ok | QMessageBox::Cancel, parent);
    SetButtonText(*box, QMessageBox::Ok, QStringLiteral("OK"));
    SetButtonText(*box, QMessageBox::Cancel, QStringLiteral("Cancel"));
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

std::unique_ptr<QMessageBox> NewErrorBox(QWidget* parent, const QString& message) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QApplication::applicationName(),
                                             message, QMessageBox::Ok, parent);
    SetButtonText(*box, QMessageBox::Ok, QStringLiteral("OK"));
    return box;
}

std::unique_ptr<QMessageBox> NewWarningBox(QWidget* parent, const QString& message) {
    auto box = NewErrorBox(parent, message);
    box->setIcon(QMessageBox::Warning);
    return box;
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace kel
