// The program's window saving into the folder given, which types into two cells on its own, the
// second edit left open, and then prints "typed": the test that runs it kills its display next.
#include "app/application.h"
#include "app/ending_save.h"
#include "app/grid_view.h"
#include "app/tform1.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

namespace {

void Type(QWidget* widget, const QString& text) {
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The first key opens the editor, the rest go to it. The editor, left open.
QLineEdit* TypeIntoCell(kel::GridView& view, int col, int row, const QString& text) {
    view.setCurrentIndex(view.model()->index(row - 1, col - 1));
    Type(&view, text.left(1));
    QLineEdit* editor = view.Editor();
    if (editor)
        Type(editor, text.mid(1));
    return editor;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    QApplication app(argc, argv);
    kel::SetUpApplication(app);
    kel::TForm1 form(nullptr, argv[1]);
    const kel::EndingSave ending(form);
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        return 3;
    auto* view = form.findChild<kel::GridView*>("kvSG1");
    QLineEdit* count = TypeIntoCell(*view, 2, 1, QStringLiteral("3"));
    if (!count)
        return 4;
    QTest::keyClick(count, Qt::Key_Return);
    QCoreApplication::processEvents();
    if (!TypeIntoCell(*view, 1, 1, QStringLiteral("Буря")))
        return 5;
    std::puts("typed");
    std::fflush(stdout);
    return app.exec();
}
