/*
 * Flattens line breaks to spaces in place, then accepts the text only if all of it converts.
 */
#include "app/cp1251_validator.h"

#include "app/qt_text.h"

namespace kel {

QValidator::State Cp1251Validator::validate(QString& input, int& pos) const {
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (input[i] == u'\r' && i + 1 < input.size() && input[i + 1] == u'\n') {
            // Dropping the \r leaves the \n to become the single space: "a\r\nb" gives "a b".
            input.remove(i, 1);
            if (pos > i)
                --pos;
        }
        if (input[i] == u'\r' || input[i] == u'\n')
            input[i] = u' ';
    }
    return ToCp1251(input) ? Acceptable : Invalid;
}

} // namespace kel
