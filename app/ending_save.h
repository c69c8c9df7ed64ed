#pragma once
// Endings that do not go through the window's close still save the table, the text typed so far
// in an open editor included (the grid holds it already): a broken connection to the display
// (X11: Qt ends the program through exit(); Wayland: Qt says so, then ends it), and the session
// manager's request at logout to save what the user has (commitDataRequest).

namespace kel {

class TForm1;

// While it lives, such an ending saves `window`. Create it after the window, before the message
// loop; it goes before the window does, so that a normal end of the program saves nothing more.
class EndingSave {
  public:
    explicit EndingSave(TForm1& window);
    ~EndingSave();
    EndingSave(const EndingSave&) = delete;
    EndingSave& operator=(const EndingSave&) = delete;
};

} // namespace kel
