// UTF-8 paths and texts as Windows' wide calls take them, and back; for the Windows sources of this library only.
#pragma once

#include <optional>
#include <string>

namespace files::windows {

// Nothing for an empty text, one with a zero byte, or one that is not UTF-8 (UTF-16) throughout.
std::optional<std::wstring> widen(const std::string& text);
std::optional<std::string> narrow(const std::wstring& wide);

}  // namespace files::windows
