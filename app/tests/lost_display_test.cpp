// The display dies under the running window, an edit open: the table, the edit's text included,
// is in the nine files when the program has ended. Runs the window on an Xvfb of its own, which
// it kills; skipped where Xvfb is not installed.
#include "app/qt_text.h"
#include "state/saved_state.h"
#include "table/fleet_table.h"

#include <QFile>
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

// An Xvfb on a free display, which it names on the pipe it was given (-displayfd); killed, if
// still running, when this goes.
class OwnXvfb {
  public:
    explicit OwnXvfb(const QString& program) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::dup(fds[1]); // without close-on-exec
            const std::string path = QFile::encodeName(program).toStdString();
            const std::string fdText = std::to_string(fd);
            ::execl(path.c_str(), "Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp",
                    "-screen", "0", "800x600x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char ch = 0;
        pollfd wait{fds[0], POLLIN, 0};
        while (pid_ > 0 && ::poll(&wait, 1, 20000) == 1 && ::read(fds[0], &ch, 1) == 1 &&
               ch != '\n')
            number += ch;
        ::close(fds[0]);
        if (ch == '\n' && !number.empty())
            display_ = QStringLiteral(":") + QString::fromStdString(number);
    }
    ~OwnXvfb() { Kill(); }
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;

    // Empty when it did not start.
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
    void openEditIsSavedWhenTheDisplayDies();
};

void LostDisplayTest::openEditIsSavedWhenTheDisplayDies() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        QSKIP("Xvfb is not installed");
    OwnXvfb xvfb(program);
    QVERIFY2(!xvfb.Display().isEmpty(), "Xvfb did not start");
    QTemporaryDir dir;
    const std::string baseDir = QFile::encodeName(dir.path()).toStdString() + '/';

    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), xvfb.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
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

    xvfb.Kill();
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
