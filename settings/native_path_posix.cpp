#include <QFile>

#include "settings/native_path.h"

namespace settings {

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString fromNativePath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace settings
