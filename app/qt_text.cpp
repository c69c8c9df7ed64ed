#include "app/qt_text.h"

#include "common/cp1251.h"

#include <QLocale>

namespace kel {

QString ToQString(std::string_view cp1251) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

QString ToShownQString(std::string_view cp1251) {
    if (cp1251.size() <= kShownChars)
        return ToQString(cp1251);
    // One byte is one character in Windows-1251, so the cut never splits one.
    return QString::fromStdString(Cp1251ToUtf8(cp1251.substr(0, kShownChars))) + QChar(0x2026);
}

std::optional<std::string> ToCp1251(const QString& text) {
    return Utf8ToCp1251(text.toStdString());
}

NumberSeparators SystemNumberSeparators() {
    const QLocale locale; // the system's, unless the program set another
    return {locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

} // namespace kel
