#include "files/native_path.h"

namespace files {

// QFile::encodeName would give the ANSI code page here. A UTF-16 surrogate without its partner, which NTFS
// allows in a name, has no UTF-8 form: it becomes '?', which no Windows name holds, so the path names no file
// and the file layer reports it missing.
std::string nativePath(const QString& path) { return path.toStdString(); }

QString fromNativePath(const std::string& path) { return QString::fromStdString(path); }

}  // namespace files
