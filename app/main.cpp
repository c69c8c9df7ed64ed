// The program's entry: the application object, the one window and the message loop.

#include "app/application.h"
#include "app/ending_save.h"
#include "app/stop_signals.h"
#include "app/tform1.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
    kel::BlockStopSignals();
    QApplication app(argc, argv);
    kel::SetUpApplication(app);
    kel::TForm1 Form1;
    kel::CloseOnStopSignals(Form1);
    const kel::EndingSave ending(Form1);
    Form1.show();
    // A fleet file named on the command line (a file manager's "open with") opens once the
    // window is up, after the restore.
    QTimer::singleShot(0, &Form1, [&] { Form1.OpenArguments(app.arguments().mid(1)); });
    return app.exec();
}
