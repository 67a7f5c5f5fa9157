// Windows only: reading a symbolic link's target out of the data of its reparse point, apart from the system
// call that fetches it, so that the rules can be checked on any Windows, with or without the right to make links.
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

}  // namespace save
