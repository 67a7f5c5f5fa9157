// How the search reaches the disk: through the file layer (files/files.h), which takes and gives a path as text
// (the system's bytes on POSIX, UTF-8 on Windows). The search keeps its paths as std::filesystem paths, and hands
// them over so.
#pragma once

#include <filesystem>
#include <string>

#include "files/files.h"

namespace finder {

inline std::string textOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path pathOf(const std::string& text) { return std::filesystem::path(std::u8string(text.begin(), text.end())); }

// Whether a folder's entry at `path` is a folder to the search: a folder, or a link that leads to one.
inline bool leadsToFolder(const files::FolderEntry& entry, const std::filesystem::path& path) {
    return entry.kind == files::EntryKind::Folder || (entry.kind == files::EntryKind::Link && files::isFolder(textOf(path)));
}

}  // namespace finder
