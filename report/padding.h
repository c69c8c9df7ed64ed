#pragma once
// Padding of texts to a column width for the fixed-width report. No Qt.

#include <string>
#include <string_view>

namespace kel {

// The report's widest column is far below this; a larger width leaves the text as it is.
inline constexpr int kMaxPadWidth = 255;

// Pads s with ch up to width, at its end or at its start. A text already that wide stays whole.
void PadTo(std::string& s, char ch, int width, bool atEnd);
void AssignPadded(std::string_view src, char ch, int width, bool atEnd, std::string& dest);

// The modes of AlignTo; any mode above 2 right-aligns as well.
enum AlignMode : int { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

// Pads with spaces: mode 0 left-aligns, 1 centres (an odd space goes to the end), any other mode
// right-aligns.
void AlignTo(std::string& s, int width, int mode);

} // namespace kel
