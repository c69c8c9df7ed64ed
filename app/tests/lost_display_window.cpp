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

// Opens the cell's editor and types into it. The text goes in as the editor's own input
// (insert), not as key presses: Qt's Wayland plug-in trips over a key press when the compositor
// has no keyboard, as a headless one has not.
QLineEdit* TypeIntoCell(kel::GridView& view, int col, int row, const QString& text) {
    const QModelIndex index = view.model()->index(row - 1, col - 1);
    view.setCurrentIndex(index);
    view.edit(index);
    QLineEdit* editor = view.Editor();
    if (editor)
        editor->insert(text);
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
    if (!QTest::qWaitForWindowExposed(&form))
        return 3;
    auto* view = form.findChild<kel::GridView*>("kvSG1");
    QLineEdit* count = TypeIntoCell(*view, 2, 1, QStringLiteral("3"));
    if (!count)
        return 4;
    view->EndEdit(); // as leaving the cell ends it
    QCoreApplication::processEvents();
    if (!TypeIntoCell(*view, 1, 1, QStringLiteral("Буря")))
        return 5;
    std::puts("typed");
    std::fflush(stdout);
    return app.exec();
}
