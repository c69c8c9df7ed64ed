#include "common/messages.h"

namespace kel {

std::string WithArgs(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string text;
    const auto* arg = args.begin();
    std::size_t from = 0;
    for (auto at = pattern.find("%s"); at != std::string_view::npos && arg != args.end();
         at = pattern.find("%s", from)) {
        text.append(pattern.substr(from, at - from)).append(*arg++);
        from = at + 2;
    }
    return text.append(pattern.substr(from));
}

std::string ReplacedCharactersMessage(std::size_t count) {
    const std::size_t last = count % 10, lastTwo = count % 100;
    const bool one = last == 1 && lastTwo != 11;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    const std::string n = std::to_string(count);
    const std::string why = "нет в кодировке Windows-1251, в которой таблица хранит текст";
    if (one)
        return "При вставке заменён на «?» " + n + " знак, которого " + why;
    if (few)
        return "При вставке заменены на «?» " + n + " знака, которых " + why;
    return "При вставке заменено на «?» " + n + " знаков, которых " + why;
}

} // namespace kel
