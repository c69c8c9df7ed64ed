#include "app/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace kel {

std::optional<QString> QtDialogs::AskReportPath(QFileDialog& sd1) {
    if (sd1.exec() != QDialog::Accepted || sd1.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = sd1.selectedFiles().constFirst();
    // The next report proposes this file again.
    sd1.selectFile(path);
    return path;
}

bool QtDialogs::ConfirmEmptyTable(QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("Вы желаете удалисть ВСЕ из таблицы ?"),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void QtDialogs::ShowError(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, parent);
    box.exec();
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace kel
