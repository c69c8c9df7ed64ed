#pragma once
// SIGTERM, SIGINT and SIGHUP close the window as its close button does, so that a logout, a `kill`
// or Ctrl+C in the terminal saves the table instead of losing it.

class QWidget;

namespace kel {

// Blocks the three signals; call first in main, before any thread starts, so that every thread
// inherits the mask and a signal waits for the window instead of ending the program.
void BlockStopSignals();

// From the next pass of the event loop on, each of the signals closes `window`; one that came
// before is taken then. A close the window refuses (a failed save) leaves it open.
void CloseOnStopSignals(QWidget& window);

} // namespace kel
