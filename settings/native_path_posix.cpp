#include <QFile>

#include "settings/native_path.h"

namespace settings {

std::string nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace settings
