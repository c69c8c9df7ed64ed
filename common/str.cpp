/*
 * The in-place trims measure with the matching view, then cut the string itself, so an all-space
 * text ends empty.
 */
#include "common/str.h"

namespace kel {

void TrimRightSp(std::string& s) {
    s.resize(TrimmedRightSp(s).size());
}

void TrimLeftSp(std::string& s) {
    s.erase(0, s.size() - TrimmedLeftSp(s).size());
}

void TrimSp(std::string& s) {
    TrimRightSp(s);
    TrimLeftSp(s);
}

void AssignTrimmed(std::string_view src, std::string& dest) {
    dest.assign(TrimmedSp(src));
}

} // namespace kel
