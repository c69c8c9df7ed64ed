/*
 * Puts messages together from patterns and counts. WithArgs fills each %s in one pass from left to
 * right. The two replaced-character messages share ReplacedMessage, which calls Plural for both
 * the verb and the noun so that they agree with the number.
 */
#include "common/messages.h"

namespace kel {

std::string WithArgs(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string text;
    const auto* arg = args.begin();
    std::size_t from = 0;
    for (auto at = pattern.find("%s"); at != std::string_view::npos && arg != args.end();
         at = pattern.find("%s", from)) {
        text.append(pattern.substr(from, at - from)).append(*arg++);
        // The search goes on in the pattern, never in the text built so far, so a "%s" inside an
        // argument such as a file path stays as it is.
        from = at + 2;
    }
    return text.append(pattern.substr(from));
}

namespace {

// The Russian plural form for `count`: one, few or many.
const char* Plural(std::size_t count, const char* one, const char* few, const char* many) {
    // The last two digits single out the teens: 21 takes `one` but 11 takes `many`; 22 takes `few`
    // but 12 and 112 take `many`. 0 takes `many` too.
    const std::size_t last = count % 10, lastTwo = count % 100;
    if (last == 1 && lastTwo != 11)
        return one;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return few;
    return many;
}

// "<when> заменено на «?» <count> знаков, которых <why>", in the number's grammatical form.
std::string ReplacedMessage(std::size_t count, const std::string& when, const std::string& why) {
    return when + " " + Plural(count, "заменён", "заменены", "заменено") + " на «?» " +
           std::to_string(count) + " " +
           Plural(count, "знак, которого ", "знака, которых ", "знаков, которых ") + why;
}

} // namespace

std::string ReplacedCharactersMessage(std::size_t replaced, std::size_t controls) {
    std::string text;
    if (replaced > 0)
        text = ReplacedMessage(replaced, "При вставке",
                               "нет в кодировке Windows-1251, в которой таблица хранит текст");
    if (controls > 0) {
        // With `replaced` at 0 this clause opens the message; otherwise it follows the first as a
        // new sentence, whose full stop it supplies.
        text += text.empty() ? "При вставке " : ". Кроме того, ";
        text += std::string(Plural(controls, "заменён", "заменены", "заменено")) + " пробелом " +
                std::to_string(controls) + " " +
                Plural(controls, "управляющий знак", "управляющих знака", "управляющих знаков");
    }
    return text;
}

std::string FleetReplacedCharactersMessage(std::size_t count) {
    return ReplacedMessage(count, "При открытии файла флота",
                           "нет в кодировке Windows-1251, в которой таблица хранит текст (или это "
                           "неверные байты UTF-8)");
}

} // namespace kel
