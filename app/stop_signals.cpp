/*
 * Turns stop signals into a window close by reading them from a signalfd in the event loop,
 * outside any signal handler. The signals must already be blocked when the descriptor is used.
 */
#include "app/stop_signals.h"

#include <QSocketNotifier>
#include <QWidget>

#include <csignal>

#include <sys/signalfd.h>
#include <unistd.h>

namespace kel {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void BlockStopSignals() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void CloseOnStopSignals(QWidget& window) {
    const sigset_t set = StopSignals();
    const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        // Without the descriptor the signals end the program as they would without this file.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [fd, &window] {
        signalfd_siginfo info;
        // Empties the queue, so several waiting signals make one close; the non-blocking
        // descriptor ends the loop instead of stalling the window.
        while (read(fd, &info, sizeof info) == sizeof info) {
        }
        window.close();
    });
    // The notifier is the window's child, so the descriptor lives as long as the window.
    QObject::connect(notifier, &QObject::destroyed, [fd] { close(fd); });
}

} // namespace kel
