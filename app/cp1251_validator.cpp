#include "app/cp1251_validator.h"

#include "app/qt_text.h"

namespace kel {

QValidator::State Cp1251Validator::validate(QString& input, int& /*pos*/) const {
    return ToCp1251(input) ? Acceptable : Invalid;
}

} // namespace kel
