#pragma once
// The cell editor's guard: a keystroke or paste that brings in a character Windows-1251 cannot
// hold is refused whole, so no cell text is ever changed behind the user's back. A pasted line
// break becomes a space: a cell is one line of its saved column file.

#include <QValidator>

namespace kel {

class Cp1251Validator : public QValidator {
    Q_OBJECT
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace kel
