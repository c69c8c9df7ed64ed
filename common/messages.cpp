#include "common/messages.h"

namespace kel {

std::string WithArg(const std::string& pattern, const std::string& arg) {
    std::string text = pattern;
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, arg);
    return text;
}

namespace {

// The Russian plural form for `count`: one, few or many.
const char* Plural(std::size_t count, const char* one, const char* few, const char* many) {
    const std::size_t last = count % 10, lastTwo = count % 100;
    if (last == 1 && lastTwo != 11)
        return one;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return few;
    return many;
}

} // namespace

std::string ReplacedCharactersMessage(std::size_t replaced, std::size_t controls) {
    std::string text;
    if (replaced > 0) {
        const std::string n = std::to_string(replaced);
        const std::string why = "нет в кодировке Windows-1251, в которой таблица хранит текст";
        text = std::string("При вставке ") + Plural(replaced, "заменён", "заменены", "заменено") +
               " на «?» " + n + " " +
               Plural(replaced, "знак, которого ", "знака, которых ", "знаков, которых ") + why;
    }
    if (controls > 0) {
        const std::string n = std::to_string(controls);
        text += text.empty() ? std::string("При вставке ") +
                                   Plural(controls, "заменён", "заменены", "заменено") + " "
                             : std::string(". Кроме того, ") +
                                   Plural(controls, "заменён", "заменены", "заменено") + " ";
        text += std::string("пробелом ") + n + " " +
                Plural(controls, "управляющий знак", "управляющих знака", "управляющих знаков");
    }
    return text;
}

} // namespace kel
