#include "app/qt_text.h"

#include "common/cp1251.h"

#include <QLocale>

namespace kel {

QString ToQString(const std::string& cp1251) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

std::optional<std::string> ToCp1251(const QString& text) {
    return Utf8ToCp1251(text.toStdString());
}

NumberSeparators SystemNumberSeparators() {
    const QLocale locale = QLocale::system();
    return {locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

} // namespace kel
