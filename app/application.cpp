#include "app/application.h"

#include "app/icons.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kel {

void SetUpApplication(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Kelmarund"));
    // No display name: X11 would append it to every window title.
    QApplication::setDesktopFileName(QStringLiteral("kelmarund"));
    QApplication::setWindowIcon(ProgramIcon());
    // The program speaks Russian whatever the user's locale, Qt's own dialogs included.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace kel
