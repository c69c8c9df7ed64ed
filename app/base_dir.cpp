#include "app/base_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace kel {

namespace {

std::string WithSlash(const QString& dir) {
    return QFile::encodeName(dir).toStdString() + '/';
}

// The user's hidden data folder for the application.
std::string UserDataDir() {
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

// `<prefix>/bin/kelmarund` beside `<prefix>/share/applications/kelmarund.desktop`, as the package
// and `cmake --install` lay it out. Root may write into /usr/bin, but the files of an installed
// copy belong to the user, not among the files a package manager installs and removes.
bool IsInstalled(const QString& programDir) {
    const QDir dir(programDir);
    return dir.dirName() == QLatin1String("bin") &&
           QFileInfo::exists(
               dir.filePath(QStringLiteral("../share/applications/kelmarund.desktop")));
}

} // namespace

std::string DefaultBaseDir() {
    const QString dir = QCoreApplication::applicationDirPath();
    const std::string programDir = WithSlash(dir);
    if (!IsInstalled(dir) && access(programDir.c_str(), W_OK) == 0)
        return programDir;
    return UserDataDir();
}

QString ReportStartDir(const std::string& baseDir) {
    const QString folder = QFile::decodeName(baseDir.c_str());
    if (baseDir != UserDataDir())
        return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace kel
