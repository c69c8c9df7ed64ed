/*
 * Formats a local time by the patterns of the user's LC_TIME locale. NowDateTimeText breaks the
 * clock's time into local fields for DateTimeText, which takes the date and any time part from one
 * TimeLocale. That object lives for one call and leaves the process-wide locale untouched.
 */
#include "common/date_time.h"

#include <langinfo.h>
#include <locale.h>

#include <array>

namespace kel {

namespace {

// Owns a locale_t for the user's LC_TIME (from LC_ALL / LC_TIME / LANG), "C" when that is unknown.
class TimeLocale {
  public:
    TimeLocale() {
        loc_ = newlocale(LC_TIME_MASK, "", locale_t{});
        if (!loc_)
            loc_ = newlocale(LC_TIME_MASK, "C", locale_t{});
    }
    ~TimeLocale() {
        if (loc_)
            freelocale(loc_);
    }
    // A copy would free the same locale_t twice.
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    std::string Format(nl_item item, const std::tm& t) const {
        std::string format = nl_langinfo_l(item, loc_);
        for (const char* zone : {"%Z", "%z"})
            for (auto at = format.find(zone); at != std::string::npos; at = format.find(zone))
                format.erase(at, 2);
        // A pattern like "%H:%M:%S %Z" ends in a space once its zone is erased.
        while (!format.empty() && format.back() == ' ')
            format.pop_back();
        std::array<char, 256> out{};
        // strftime_l returns 0 when the result does not fit, so the text is then empty, not cut
        // short.
        const auto n = strftime_l(out.data(), out.size(), format.c_str(), &t, loc_);
        return std::string(out.data(), n);
    }

  private:
    locale_t loc_{};
};

} // namespace

std::string DateTimeText(const std::tm& local) {
    const TimeLocale locale;
    std::string text = locale.Format(D_FMT, local);
    if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0)
        text += ' ' + locale.Format(T_FMT, local);
    return text;
}

std::string NowDateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateTimeText(local);
}

} // namespace kel
