#pragma once
// Every text the core itself gives the user, together for whoever translates or reviews them
// (UTF-8; the file code's I/O messages are built where the failure is met). An overflow reads as
// the platform's message; the program's own texts are Russian. No Qt.

#include <cstddef>
#include <string>

namespace kel {

inline constexpr const char* kFloatOverflow = "Floating point overflow";
// The calculation finds no row left below the data rows for its totals row.
inline constexpr const char* kTableFull = "Таблица заполнена: для строки итогов нет места";
// The count planner works on one data row of the table.
inline constexpr const char* kPlanNeedsDataRow =
    "Подбор количества: выберите строку данных (не заголовок и не строку итогов)";

// The tooltips of cells that the calculation reads as 0 although they hold text.
inline constexpr const char* kMarkNotNumber = "Не число: считается как 0";
// %s: the cell's text with a point in place of its comma.
inline constexpr const char* kMarkDecimalComma =
    "Не число: считается как 0. Десятичный разделитель — точка: «%s»";
inline constexpr const char* kMarkNotWhole =
    "Count — целое число от -2147483648 до 2147483647: этот текст считается как 0";
inline constexpr const char* kMarkTooLarge =
    "Число слишком велико: расчет остановится на нем с ошибкой «Floating point overflow»";

// `pattern` with its one %s replaced by `arg`.
std::string WithArg(const std::string& pattern, const std::string& arg);

// What the window tells the user after a paste that replaced `count` (> 0) characters.
std::string ReplacedCharactersMessage(std::size_t count);

} // namespace kel
