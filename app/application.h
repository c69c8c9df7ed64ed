#pragma once
// The application object's set-up: its name (also the error box's title), icon, and Qt's own
// Russian texts for the standard dialogs, whatever the user's locale.

class QApplication;

namespace kel {

void SetUpApplication(QApplication& app);

} // namespace kel
