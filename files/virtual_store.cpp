// The VirtualStore's rules, apart from the Windows system calls that tell them what is there.
#include "files/virtual_store.h"

#include <algorithm>
#include <string_view>

namespace files::virtual_store {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A whole path on a drive, cut into its parts ("C:", then each folder and the name), the way Windows reads it
// before it looks at a folder: either separator, empty parts and "." dropped, ".." taking the part before it.
struct DriveParts {
    bool longPrefix = false;
    std::vector<std::string> parts;
};

std::optional<DriveParts> driveParts(std::string_view path) {
    DriveParts result;
    if (path.substr(0, 4) == "\\\\?\\") {
        result.longPrefix = true;
        path.remove_prefix(4);
    }
    const bool letter = !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (path.size() < 3 || !letter || path[1] != ':' || !isSeparator(path[2])) return std::nullopt;
    result.parts.emplace_back(path.substr(0, 2));
    std::size_t at = 3;
    while (at <= path.size()) {
        std::size_t end = at;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        const std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            if (result.parts.size() > 1) result.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            result.parts.emplace_back(part);
        }
        at = end + 1;
    }
    return result;
}

// Windows compares names without regard to case. The folders compared here are the system's own, in ASCII;
// other characters are compared as they are.
bool samePartNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// True when `path` lies below `folder`, not when it is the folder itself.
bool liesBelow(const std::vector<std::string>& path, const std::vector<std::string>& folder) {
    return path.size() > folder.size() && std::equal(folder.begin(), folder.end(), path.begin(), samePartNoCase);
}

}  // namespace

std::optional<std::string> copyPath(const std::string& path, const std::vector<std::string>& protectedFolders,
                                     const std::string& localAppData) {
    const auto file = driveParts(path);
    auto store = driveParts(localAppData);
    if (!file || !store) return std::nullopt;
    store->parts.emplace_back("VirtualStore");
    // The store lies in the user's own folder; were that under a protected folder, its files are still its own.
    if (liesBelow(file->parts, store->parts)) return std::nullopt;
    const bool isProtected = std::any_of(protectedFolders.begin(), protectedFolders.end(), [&](const std::string& folder) {
        const auto parts = driveParts(folder);
        return parts && liesBelow(file->parts, parts->parts);
    });
    if (!isProtected) return std::nullopt;
    std::string result = file->longPrefix || store->longPrefix ? "\\\\?\\" : "";
    for (std::size_t i = 0; i < store->parts.size(); ++i) result += (i == 0 ? "" : "\\") + store->parts[i];
    // The path without its drive: the store of drive D's Program Files is the same folder as drive C's.
    for (std::size_t i = 1; i < file->parts.size(); ++i) result += "\\" + file->parts[i];
    return result;
}

Choice choose(Use use, PathKind copy, const std::function<Writable()>& mayWrite) {
    switch (copy) {
    case PathKind::Missing: break;
    case PathKind::Unknown: return Choice::Unknown;
    // Once the game has its copy, it reads and writes only that, whatever else is done to the file itself.
    case PathKind::Regular:
    case PathKind::Other: return Choice::Copy;
    }
    if (use == Use::Read) return Choice::Itself;
    switch (mayWrite()) {
    case Writable::Yes: return Choice::Itself;
    case Writable::Unknown: return Choice::Unknown;
    case Writable::No: return Choice::MakeCopy;
    }
    return Choice::Unknown;
}

bool copiesFirst(PathKind copy, PathKind file, const std::function<Writable()>& mayWrite) {
    return copy == PathKind::Missing && file == PathKind::Regular && mayWrite() == Writable::No;
}

}  // namespace files::virtual_store
