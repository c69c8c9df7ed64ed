// The display dies under the running window, an edit open: the table, the edit's text included,
// is in the nine files when the program has ended. Runs the window on an Xvfb, and on a headless
// weston, of its own, which it kills; each skipped where it is not installed.
#include "app/qt_text.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using namespace kel;

namespace {

// A display server of the test's own, started as a child and killed, if still running, when
// this goes: Xvfb on a free display, which it names on the pipe it was given (-displayfd), or
// weston's headless compositor on a socket of its own in a runtime folder of its own.
class OwnDisplay {
  public:
    OwnDisplay(const QString& program, const QString& runtimeDir) {
        const bool x11 = runtimeDir.isEmpty();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        const std::string path = QFile::encodeName(program).toStdString();
        const std::string socket = "kelmarund-" + std::to_string(::getpid());
        const std::string runtime = QFile::encodeName(runtimeDir).toStdString();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (x11) {
                const std::string fd = std::to_string(::dup(fds[1])); // without close-on-exec
                ::execl(path.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp",
                        "-screen", "0", "800x600x24", static_cast<char*>(nullptr));
            } else {
                ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
                const int null = ::open("/dev/null", O_WRONLY);
                ::dup2(null, 1);
                ::dup2(null, 2);
                const std::string socketArg = "--socket=" + socket;
                ::execl(path.c_str(), "weston", "--backend=headless-backend.so", "--use-pixman",
                        "--no-config", "--idle-time=0", socketArg.c_str(),
                        static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ::close(fds[1]);
        if (x11) {
            std::string number;
            char ch = 0;
            pollfd wait{fds[0], POLLIN, 0};
            while (pid_ > 0 && ::poll(&wait, 1, 20000) == 1 && ::read(fds[0], &ch, 1) == 1 &&
                   ch != '\n')
                number += ch;
            if (ch == '\n' && !number.empty())
                display_ = QStringLiteral(":") + QString::fromStdString(number);
        } else {
            const QString socketPath = runtimeDir + '/' + QString::fromStdString(socket);
            for (int i = 0; i < 200 && pid_ > 0 && !QFile::exists(socketPath); ++i)
                QTest::qSleep(50);
            if (QFile::exists(socketPath))
                display_ = QString::fromStdString(socket);
        }
        ::close(fds[0]);
    }
    ~OwnDisplay() { Kill(); }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // DISPLAY or WAYLAND_DISPLAY; empty when it did not start.
    const QString& Display() const { return display_; }
    void Kill() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    QString display_;
};

} // namespace

class LostDisplayTest : public QObject {
    Q_OBJECT
  private slots:
    void openEditIsSavedWhenTheDisplayDies_data();
    void openEditIsSavedWhenTheDisplayDies();
};

void LostDisplayTest::openEditIsSavedWhenTheDisplayDies_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("server");
    QTest::newRow("x11_server_killed") << "xcb"
                                       << "Xvfb";
    QTest::newRow("wayland_compositor_killed") << "wayland"
                                               << "weston";
}

void LostDisplayTest::openEditIsSavedWhenTheDisplayDies() {
    QFETCH(QString, platform);
    QFETCH(QString, server);
    const QString program = QStandardPaths::findExecutable(server);
    if (program.isEmpty())
        QSKIP("the display server is not installed");
    const bool wayland = platform == QLatin1String("wayland");
    if (wayland && QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms")
                       .entryList({"libqwayland-*.so"})
                       .isEmpty())
        QSKIP("Qt's Wayland plug-in is not installed");
    QTemporaryDir runtime; // the compositor's socket
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    OwnDisplay display(program, wayland ? runtime.path() : QString());
    QVERIFY2(!display.Display().isEmpty(), "the display server did not start");
    QTemporaryDir dir;
    const std::string baseDir = QFile::encodeName(dir.path()).toStdString() + '/';

    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (wayland) {
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), display.Display());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    } else {
        env.insert(QStringLiteral("DISPLAY"), display.Display());
    }
    // Under the sanitizers: a process that exit() ends in the middle of its event loop leaves
    // Qt's objects alive, and the keyboard library of X11 reads strings by length, which the
    // strict string checks take for overflows.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan + QStringLiteral(":detect_leaks=0:strict_string_checks=0"));
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QStringLiteral(KEL_LOST_DISPLAY_WINDOW), {QString::fromStdString(baseDir)});
    QByteArray said;
    while (!said.contains("typed\n") && window.waitForReadyRead(30000))
        said += window.readAllStandardOutput();
    QVERIFY2(said.contains("typed\n"), "the window did not get to type");

    display.Kill();
    QVERIFY2(window.waitForFinished(30000), "the window outlived its display");
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);

    for (const char* name : {"wKelmarund.ini", "~0.col", "~1.col", "~2.col", "~3.col", "~4.col",
                             "~5.col", "~6.col", "~7.col"})
        QVERIFY2(QFile::exists(dir.filePath(QString::fromLatin1(name))), name);
    kvStringGrid grid;
    std::string speed;
    SetupFleetTable(grid);
    RestoreAtStart(baseDir, grid, speed);
    QCOMPARE(grid.RowCount(), 2);
    QCOMPARE(ToQString(grid.Cell(1, 1)), QStringLiteral("Буря")); // still in its editor
    QCOMPARE(grid.Cell(2, 1), std::string_view("3"));
    QCOMPARE(grid.Cell(3, 1), std::string_view("0")); // blanks filled, as a close does
    QFile settings(dir.filePath(QStringLiteral("wKelmarund.ini")));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll().contains("DateClose="));
}

QTEST_GUILESS_MAIN(LostDisplayTest)
#include "lost_display_test.moc"
