#include "app/ending_save.h"

#include "app/tform1.h"

#include <QGuiApplication>
#include <QSessionManager>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace kel {

namespace {

std::atomic<TForm1*> armed{nullptr};
std::thread::id windowThread;

// Run by exit(). When the X11 connection breaks, Qt reports it and calls exit() from the event
// loop on the window's thread, between two handlers, so the table is whole. An exit() from
// another thread would race with the window's handlers: it saves nothing.
void SaveArmedWindow() {
    TForm1* window = armed.exchange(nullptr);
    if (window && std::this_thread::get_id() == windowThread)
        window->SaveWithoutDisplay();
}

} // namespace

EndingSave::EndingSave(TForm1& window) {
    // Registered once the application object exists: exit() runs it before Qt's own clean-up
    // registered up to now.
    static const bool registered = std::atexit(SaveArmedWindow) == 0;
    (void)registered;
    windowThread = std::this_thread::get_id();
    armed = &window;
#if QT_CONFIG(sessionmanager)
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager& manager) {
            bool asked = false;
            const bool saved =
                window.SaveForSession([&] { return asked = manager.allowsInteraction(); });
            // The user was shown why the save failed: the logout waits for them.
            if (!saved)
                manager.cancel();
            if (asked)
                manager.release();
        });
#endif
}

EndingSave::~EndingSave() {
    armed = nullptr;
}

} // namespace kel
