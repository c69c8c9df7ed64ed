#include "app/base_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace kel {

namespace {

std::string WithSlash(const QString& dir) {
    return QFile::encodeName(dir).toStdString() + '/';
}

} // namespace

std::string DefaultBaseDir() {
    const std::string programDir = WithSlash(QCoreApplication::applicationDirPath());
    if (access(programDir.c_str(), W_OK) == 0)
        return programDir;
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void MakeBaseDir(const std::string& baseDir) {
    // A failure shows up as the save's own "Cannot create file" message.
    QDir().mkpath(QFile::decodeName(baseDir.c_str()));
}

} // namespace kel
