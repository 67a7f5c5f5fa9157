#include <QFile>

#include "settings/native_path.h"
#include "settings/profile_file.h"

namespace settings {

// A UTF-16 surrogate without its partner (a Windows name kept in the settings file) has no bytes on Linux: the
// locale's encoding would make it U+FFFD, the name of another file. Such a path gets a zero byte, which the file
// layer never takes for a file.
std::string nativePath(const QString& path) {
    std::string bytes = QFile::encodeName(path).toStdString();
    if (profile::hasLoneSurrogate(path)) bytes += '\0';
    return bytes;
}

QString fromNativePath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace settings
