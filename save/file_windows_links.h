// Windows only: reading a symbolic link's target out of the data of its reparse point, apart from the system
// call that fetches it, so that the rules can be checked on any Windows, with or without the right to make links;
// and the flush of a folder, whose effect no test can see.
#pragma once

#include <cstddef>
#include <string>

namespace save {

enum class ReparseKind {
    SymbolicLink,
    Other,       // a junction, a cloud file placeholder, a deduplicated file ...: not a link to follow
    Unreadable,  // cut short or inconsistent
};

struct Reparse {
    ReparseKind kind = ReparseKind::Unreadable;
    std::wstring target;    // a symbolic link's target, as a Win32 path
    bool relative = false;  // the target is relative to the folder the link lies in
};

// `data` is what FSCTL_GET_REPARSE_POINT gave back, `size` its length in bytes.
Reparse readReparseData(const unsigned char* data, std::size_t size);

// The path a link's target names, from the link's own path (UTF-8): an absolute target as it is; a relative
// one in the link's folder, or, when it starts at a root ("\Games\..."), at the root of the link's drive or
// share, as Windows resolves it.
std::string linkTargetPath(const std::string& link, const std::string& target, bool relative);

// Has the system write a folder's names (links made, files removed or replaced in it) to the disk; false where
// it will not (no such folder, no right to write it, a file system that takes no flush of a folder).
bool flushFolder(const std::string& folder);

}  // namespace save
