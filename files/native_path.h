// A path as the file layer (files.h) takes it, from the text Qt and the player give, and back. One file per
// platform: on Linux a file name is bytes, made from the text as UTF-8 whatever the locale (as Qt 6 makes
// them), and bytes that are no UTF-8 come back as U+FFFD; on Windows the file layer takes UTF-8 and
// hands the system UTF-16, so a path never goes through the ANSI code page, where a Japanese folder name on a
// Western Windows would be lost. Apart from the file layer itself, which needs no Qt.
#pragma once

#include <QString>
#include <string>

namespace files {

std::string nativePath(const QString& path);
// A path the file layer gave, as text.
QString fromNativePath(const std::string& path);

}  // namespace files
