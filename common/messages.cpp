#include "common/messages.h"

namespace kel {

std::string WithArg(const std::string& pattern, const std::string& arg) {
    std::string text = pattern;
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, arg);
    return text;
}

namespace {

// "<when> заменено на «?» <count> знаков, которых <why>", in the number's grammatical form.
std::string ReplacedMessage(std::size_t count, const std::string& when, const std::string& why) {
    const std::size_t last = count % 10, lastTwo = count % 100;
    const bool one = last == 1 && lastTwo != 11;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    const std::string n = std::to_string(count);
    if (one)
        return when + " заменён на «?» " + n + " знак, которого " + why;
    if (few)
        return when + " заменены на «?» " + n + " знака, которых " + why;
    return when + " заменено на «?» " + n + " знаков, которых " + why;
}

} // namespace

std::string ReplacedCharactersMessage(std::size_t count) {
    return ReplacedMessage(count, "При вставке",
                           "нет в кодировке Windows-1251, в которой таблица хранит текст");
}

std::string FleetReplacedCharactersMessage(std::size_t count) {
    return ReplacedMessage(count, "При открытии файла флота",
                           "нет в кодировке Windows-1251, в которой таблица хранит текст (или это "
                           "неверные байты UTF-8)");
}

} // namespace kel
