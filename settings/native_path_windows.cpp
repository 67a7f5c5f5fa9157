#include "settings/native_path.h"

namespace settings {

// QFile::encodeName would give the ANSI code page here. A UTF-16 surrogate without its partner, which NTFS
// allows in a name, has no UTF-8 form: it becomes U+FFFD and names no file, which the file layer reports as
// missing.
std::string nativePath(const QString& path) { return path.toStdString(); }

QString fromNativePath(const std::string& path) { return QString::fromStdString(path); }

}  // namespace settings
