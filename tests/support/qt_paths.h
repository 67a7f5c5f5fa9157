// Paths of a test's folder as the Qt side of the program takes them.
#pragma once

#include <QString>
#include <filesystem>

#include "save_image.h"

namespace testsupport {

// UTF-8 on every platform: on Windows a plain std::string of a path is in the ANSI code page.
inline QString qpath(const std::filesystem::path& p) { return QString::fromStdString(utf8Path(p)); }

}  // namespace testsupport
