#include "app/qt_text.h"

#include "common/cp1251.h"

namespace kel {

QString ToQString(const std::string& cp1251) {
    return QString::fromStdString(Cp1251ToUtf8(cp1251));
}

std::optional<std::string> ToCp1251(const QString& text) {
    return Utf8ToCp1251(text.toStdString());
}

} // namespace kel
