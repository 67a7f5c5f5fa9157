// The VirtualStore's rules: Windows gives an old program (32-bit and without a manifest, as the game is) that
// writes under Program Files, ProgramData or Windows without the right to a copy of its own in the user's
// %LOCALAPPDATA%\VirtualStore, and that program reads the copy from then on. This program is no such program, so
// it applies the same rules itself (files::seenPath). They need no system call, and are built and tested on every
// system; the Windows file layer asks the system what they need to know.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"

namespace files::virtual_store {

// Where the store keeps the copy of the file `path` names: %LOCALAPPDATA%\VirtualStore, followed by the path without
// its drive. Nothing for a path that lies in none of `protectedFolders` (a folder itself, a share, a relative path
// included), for one already in the store, or when `localAppData` is not a whole path on a drive. The letter case
// does not matter, '/' counts as '\', "." and ".." are resolved, and a long-path prefix "\\?\" on the path is
// kept on what it gives.
std::optional<std::string> copyPath(const std::string& path, const std::vector<std::string>& protectedFolders,
                                    const std::string& localAppData);

// Whether this user may write the file itself, or where nothing is there yet, make a file in its folder.
enum class Writable { Yes, No, Unknown };

enum class Choice {
    Itself,    // the file the path names
    Copy,      // the store's copy
    MakeCopy,  // the store's copy, made first (its folders, and a whole copy of the file itself when there is one)
    Unknown,   // the system would not say what the rules need to know
};
// Which file a use of a protected path reaches, from what stands at the store's copy. `mayWrite` is asked only
// where the rules need it: asking costs the system a look, and where nothing is there, a file made and removed.
Choice choose(Use use, PathKind copy, const std::function<Writable()>& mayWrite);
// Whether a write would first copy the file itself into the store: only when no copy is there yet, the file is,
// and this user may not write it.
bool copiesFirst(PathKind copy, PathKind file, const std::function<Writable()>& mayWrite);

}  // namespace files::virtual_store
