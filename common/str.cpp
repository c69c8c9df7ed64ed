#include "common/str.h"

namespace kel {

void TrimRightSp(std::string& s) {
    const auto last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
}

void TrimLeftSp(std::string& s) {
    s.erase(0, s.find_first_not_of(' '));
}

void TrimSp(std::string& s) {
    TrimRightSp(s);
    TrimLeftSp(s);
}

void AssignTrimmed(std::string_view src, std::string& dest) {
    dest.assign(src);
    TrimSp(dest);
}

} // namespace kel
