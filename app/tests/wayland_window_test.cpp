/*
 * Starts the real application set-up, shows one TForm1 on a Wayland display and checks that the
 * window and its popup menu are exposed with the expected texts.
 */
#include "app/application.h"
#include "app/tform1.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace kel;

// The window as a native Wayland client, run by wayland_test.sh inside a headless compositor.
class WaylandWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void windowMapsWithItsTitleAndTheMenuOpens();
};

void WaylandWindowTest::windowMapsWithItsTitleAndTheMenuOpens() {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        QSKIP("not on a Wayland display");
    QTemporaryDir dir;
    // Null dialogs make the form create its own QtDialogs. Declared after `dir`, the form is
    // destroyed before the temporary folder it uses as BaseDir is removed.
    TForm1 form(nullptr, QFile::encodeName(dir.path() + '/').toStdString());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowHandle()->title(), QStringLiteral("Kelmarund (буксировка) - Telkiva"));
    auto* menu = form.findChild<QMenu*>("PopupMenu1");
    // popup() returns at once, so the test can go on to wait for the menu; its aboutToShow also
    // runs FillRecentMenu.
    menu->popup(form.mapToGlobal(QPoint(40, 60)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QVERIFY(menu->isVisible());
    // The first entry of shortcutItems in BuildMenu, N1.
    QCOMPARE(menu->actions().constFirst()->text(), QStringLiteral("Добавить строку"));
    menu->hide();
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SetUpApplication(app);
    QApplication::setQuitOnLastWindowClosed(false);
    WaylandWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wayland_window_test.moc"
