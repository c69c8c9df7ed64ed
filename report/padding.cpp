/*
 * Fills strings up to a width counted in bytes, so a multi-byte character takes several columns;
 * AssignPadded and AlignTo both leave the filling and its limits to PadTo.
 */
#include "report/padding.h"

namespace kel {

void PadTo(std::string& s, char ch, int width, bool atEnd) {
    // The sign is tested before the cast, which would turn a negative width into a huge one.
    if (width > kMaxPadWidth || width <= 0 || s.size() >= std::size_t(width))
        return;
    const std::size_t missing = std::size_t(width) - s.size();
    if (atEnd)
        s.append(missing, ch);
    else
        s.insert(0, missing, ch);
}

void AssignPadded(std::string_view src, char ch, int width, bool atEnd, std::string& dest) {
    dest = src;
    PadTo(dest, ch, width, atEnd);
}

void AlignTo(std::string& s, int width, int mode) {
    if (width > kMaxPadWidth)
        return;
    switch (mode) {
    case kAlignLeft:
        PadTo(s, ' ', width, true);
        break;
    case kAlignCentre:
        if (width > 0 && s.size() < std::size_t(width)) {
            const int length = int(s.size());
            // Length 3 in width 8: padded at the start to 5, then at the end to 8.
            PadTo(s, ' ', length + (width - length) / 2, false);
            PadTo(s, ' ', width, true);
        }
        break;
    default:
        PadTo(s, ' ', width, false);
        break;
    }
}

} // namespace kel
