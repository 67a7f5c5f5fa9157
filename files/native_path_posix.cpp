#include <QFile>

#include "files/native_path.h"

namespace files {

// A UTF-16 surrogate without its partner (a Windows name kept in the settings file) has no bytes on Linux: as
// UTF-8 it would become U+FFFD, the name of another file. Such a path gets a zero byte, which the file
// layer never takes for a file.
std::string nativePath(const QString& path) {
    std::string bytes = QFile::encodeName(path).toStdString();
    if (!QStringView(path).isValidUtf16()) bytes += '\0';
    return bytes;
}

QString fromNativePath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace files
