#include "app/ending_save.h"

#include "app/tform1.h"

#include <QGuiApplication>
#include <QSessionManager>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace kel {

namespace {

std::atomic<TForm1*> armed{nullptr};
std::atomic<std::thread::id> windowThread;

// Run by exit(). When the X11 connection breaks, Qt reports it and calls exit() from the event
// loop on the window's thread, between two handlers, so the table is whole. An ending on another
// thread would race with the window's handlers: it saves nothing. Saves once.
void SaveArmedWindow() {
    if (std::this_thread::get_id() != windowThread)
        return;
    if (TForm1* window = armed.exchange(nullptr))
        window->SaveWithoutDisplay();
}

std::atomic<QtMessageHandler> earlierHandler{nullptr};
std::atomic<bool> lostCompositorSaving{false};
std::atomic<bool> lostCompositorSaved{false};

// Qt's Wayland plug-in ends the program with _exit(), which runs no exit handler, right after it
// says so, on the thread that reads the compositor's messages and on the window's: the window's
// saves when it says so, and the other waits for that save, a few seconds at most, before it
// goes on to end the program.
void WatchForLostCompositor(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The Wayland connection"))) {
        if (std::this_thread::get_id() == windowThread) {
            lostCompositorSaving = true; // before the window is disarmed
            SaveArmedWindow();
            lostCompositorSaved = true;
        } else {
            for (int i = 0; i < 300 && !lostCompositorSaved && (armed || lostCompositorSaving); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (const QtMessageHandler earlier = earlierHandler)
        earlier(type, context, message);
}

} // namespace

EndingSave::EndingSave(TForm1& window) {
    // Registered once the application object exists: exit() runs it before Qt's own clean-up
    // registered up to now.
    windowThread = std::this_thread::get_id();
    armed = &window;
    static const bool registered = [] {
        earlierHandler = qInstallMessageHandler(WatchForLostCompositor);
        return std::atexit(SaveArmedWindow) == 0;
    }();
    (void)registered;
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
