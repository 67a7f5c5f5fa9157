// The rules of Windows paths that need no system call, apart from the Windows file layer that uses them, so that
// they are checked on every system: a path's folder, a name joined to a folder, a symbolic link's target read out
// of the data of its reparse point (with or without the right to make links), and which folders that are reparse
// points a listing counts as folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files::windows {

// The folder a path lies in: the root keeps its separator ("C:\", "\\server\share\"); "." for a bare name.
std::string folderOf(const std::string& path);
// A name in a folder, with one separator between them.
std::string joinPath(const std::string& folder, const std::string& name);
// "C:\" and the like at the start of the text.
bool isDriveRoot(std::wstring_view text);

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

// Whether a folder that is a reparse point is a folder of this computer's own, by its reparse tag: the placeholder
// of a cloud folder (OneDrive's files on demand) is; a junction, a symbolic link or anything else (Wine shows a
// link of the Linux side with no tag) leads elsewhere.
bool isOwnFolder(std::uint32_t reparseTag);

}  // namespace files::windows
