#pragma once
// The separators of the user locales the number tests write in: ru-RU's group separator is a
// no-break space. No Qt.

#include "table/number_text.h"

namespace kel::test {

inline const NumberSeparators kRussian{",", "\u00A0"};
inline const NumberSeparators kGerman{",", "."};
inline const NumberSeparators kEnglish{".", ","};

} // namespace kel::test
