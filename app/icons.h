#pragma once
// The pictures drawn for the window: the calculate button and the program icon.

#include <QIcon>

namespace kel {

// A small calculator, with its own greyed picture for the disabled button.
QIcon CalcButtonIcon();
// A ship towing another; the same picture as the installed icons/kelmarund.svg.
QIcon ProgramIcon();

} // namespace kel
