#pragma once
// Every text the core itself gives the user, together for whoever translates or reviews them
// (UTF-8), and the one way a message is put together. An overflow and a file that cannot be
// read or written read as the platform's messages; the program's own texts are Russian. No Qt.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kel {

inline constexpr const char* kFloatOverflow = "Floating point overflow";
// The calculation finds no row left below the data rows for its totals row.
inline constexpr const char* kTableFull = "Таблица заполнена: для строки итогов нет места";
// The count planner works on one data row of the table.
inline constexpr const char* kPlanNeedsDataRow =
    "Подбор количества: выберите строку данных (не заголовок и не строку итогов)";

// A file stream's failures (%s: the file's path): a file that cannot be opened, read, created
// (or put in place) or written.
inline constexpr const char* kCannotOpenFile = "Cannot open file %s";
inline constexpr const char* kStreamReadError = "Stream read error";
inline constexpr const char* kCannotCreateFile = "Cannot create file %s";
inline constexpr const char* kStreamWriteError = "Stream write error";
// The settings-file functions' one failure of a write, whatever step failed; %s: the file's path.
inline constexpr const char* kUnableToWriteTo = "Unable to write to %s";

// The report file's system errors; %s is the error's number.
inline constexpr const char* kPathNotFound = "Path not found";
inline constexpr const char* kInvalidFilename = "Invalid filename";
inline constexpr const char* kTooManyOpenFiles = "Too many open files";
inline constexpr const char* kFileAccessDenied = "File access denied";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kIoError = "I/O error %s";

// The system lacks a text conversion (iconv); the %s are the two encodings' names.
inline constexpr const char* kNoTextConversion = "No text conversion from %s to %s";

// A save cut short that this copy cannot finish (another user's, or one whose files cannot be
// put in place); %s: its journal. The restore still shows the files of one whole save.
inline constexpr const char* kSaveNotFinished = "Прерванное сохранение не удалось завершить: %s";

// The tooltips of cells that the calculation reads other than the player may have meant.
inline constexpr const char* kMarkNotNumber = "Не число: считается как 0";
// %s: the text as the table would read it, with a decimal point.
inline constexpr const char* kMarkDecimalComma =
    "Не число: считается как 0. Десятичный разделитель — точка: «%s»";
// %s: the text without its group separators.
inline constexpr const char* kMarkGrouped =
    "Не число: считается как 0. Разряды не разделяются: «%s»";
// %s: the number the locale's form stands for, in the table's form.
inline constexpr const char* kMarkPointNotGroup =
    "Точка — десятичный разделитель, а не разделитель разрядов: тысячи пишутся так: «%s»";
inline constexpr const char* kMarkNotWhole =
    "Count — целое число от -2147483648 до 2147483647: этот текст считается как 0";
// %s: the value in decimal.
inline constexpr const char* kMarkHex = "Count читается как шестнадцатеричное число: %s";
inline constexpr const char* kMarkTooSmall =
    "Число слишком мало: double его не вмещает, считается как 0";
inline constexpr const char* kMarkTooLarge =
    "Число слишком велико: расчет остановится на нем с ошибкой «Floating point overflow»";
inline constexpr const char* kMarkTooLargeWhole =
    "Число слишком велико: Count — целое число от -2147483648 до 2147483647, этот текст "
    "считается как 0";

// A fleet file that is not opened; %s: the file's path.
inline constexpr const char* kFleetMissing = "Файл флота не найден: %s";
inline constexpr const char* kFleetUnreadable = "Файл флота не читается: %s";
inline constexpr const char* kFleetNotFile = "Это не файл, а папка, канал или устройство: %s";
inline constexpr const char* kFleetBinary =
    "Это не текстовый файл флота (в нем двоичные данные): %s";
inline constexpr const char* kFleetLongLine = "В файле флота строка длиннее 1 МБ: %s";
inline constexpr const char* kFleetTooManyRows =
    "В файле флота больше строк, чем вмещает таблица (99 999): %s";
inline constexpr const char* kFleetTooLarge = "Файл флота больше 512 МБ: %s";
// %s: the number of a row too long for a fleet file's line; nothing is written.
inline constexpr const char* kFleetRowTooLong =
    "Строка %s таблицы длиннее 1 МБ: файл флота с ней не открыть, он не записан";
// A fleet file that could not be written whole; the old file is as it was.
inline constexpr const char* kFleetNotWritten = "Файл флота не записан: %s";

// The recovery file of the steps since the last full save, set aside at start: the first %s is
// the reason (one of those below), the second the path.
inline constexpr const char* kStepsSetAside = "Файл несохранённых шагов %s и отложен в сторону: %s";
inline constexpr const char* kStepsNotSetAside =
    "Файл несохранённых шагов %s, но отложить его в сторону не удалось: %s";
inline constexpr const char* kStepsNotKeptFromNow = "; новые шаги не записываются";
inline constexpr const char* kStepsNotRegular = "не обычный файл";
inline constexpr const char* kStepsOtherUser = "принадлежит другому пользователю";
inline constexpr const char* kStepsTooLarge = "слишком велик";
inline constexpr const char* kStepsUnreadable = "не читается";
inline constexpr const char* kStepsOtherFiles = "относится к другим сохранённым файлам";
inline constexpr const char* kStepsTorn = "оборван";

// `pattern` with each %s in turn replaced by the next argument; a %s without an argument stays.
// The one builder of messages: Error's ErrorWith uses it too.
std::string WithArgs(std::string_view pattern, std::initializer_list<std::string_view> args);
inline std::string WithArg(std::string_view pattern, std::string_view arg) {
    return WithArgs(pattern, {arg});
}

// What the window tells the user after a paste that replaced characters Windows-1251 cannot hold
// with '?' (`replaced`) and control characters with spaces (`controls`); empty when both are 0.
std::string ReplacedCharactersMessage(std::size_t replaced, std::size_t controls = 0);
// The same after opening a fleet file, whose bytes that are not UTF-8 are counted too.
std::string FleetReplacedCharactersMessage(std::size_t count);

} // namespace kel
