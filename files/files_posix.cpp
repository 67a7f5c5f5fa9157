// The file layer on POSIX systems.
#include "files/faults.h"
#include "files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <utility>
#include <vector>

namespace files {
namespace {

int fd(std::intptr_t handle) { return static_cast<int>(handle); }

// A fault asked for by a test stands in for the system's answer.
bool faulted(FileCall call) {
    const int error = faults::take(call);
    if (error == 0) return false;
    errno = error;
    return true;
}

// The number of bytes a write call reports: a lost write reports them all and writes none.
ssize_t writeCall(int fd, const char* data, std::size_t length, std::int64_t offset) {
    const int error = faults::take(FileCall::Write);
    if (error == faults::kLostWrite) return static_cast<ssize_t>(length);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return ::pwrite(fd, data, length, offset);
}

// The looks at a path or an open file, where a test may have one fail.
int lookAt(const char* path, struct stat* st) { return faulted(FileCall::Look) ? -1 : ::stat(path, st); }
int lookAtLink(const char* path, struct stat* st) { return faulted(FileCall::Look) ? -1 : ::lstat(path, st); }
int lookAtOpen(int descriptor, struct stat* st) { return faulted(FileCall::Look) ? -1 : ::fstat(descriptor, st); }

// Whether a file or link in `folder` is the player's to use: in a folder that anyone may write in and that keeps
// each file to its owner, only what belongs to the player or to the folder's owner; anywhere else, anything.
bool ownedWhereTrusted(const struct stat& file, const struct stat& folder) {
    constexpr mode_t kSharedWithEveryone = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & kSharedWithEveryone) != kSharedWithEveryone) return true;
    return file.st_uid == ::geteuid() || file.st_uid == folder.st_uid;
}

// The system reads a path up to its first zero byte: "DK4_save.dat\0x" would reach DK4_save.dat, and a backup
// path made from it would name the save file itself. Such a path names nothing.
bool unusable(const std::string& path) { return path.find('\0') != std::string::npos; }

FileStamp stampFrom(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_size,
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_nlink)};
}

}  // namespace

namespace {

// The answers of a look that mean nothing is there: no such name, a part of the path that is no folder, a name
// too long to be on any disk, links that go round in a loop. Anything else tells nothing either way.
bool nothingThere(int error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP; }

}  // namespace

PathKind pathKind(const std::string& path) {
    struct stat st;
    if (path.empty() || unusable(path)) return PathKind::Missing;
    if (lookAt(path.c_str(), &st) != 0) return nothingThere(errno) ? PathKind::Missing : PathKind::Unknown;
    return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

bool pathExists(const std::string& path) { return pathKind(path) != PathKind::Missing; }

bool isRegularFile(const std::string& path) { return pathKind(path) == PathKind::Regular; }

bool isFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && !unusable(path) && lookAt(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// In a folder that anyone may write in and that keeps each file to its owner (/tmp, a shared games folder), the
// kernel follows a link only when it belongs to the follower or to the folder's owner, so that another user's
// link there cannot steer a write into the follower's own files. Where the program follows links itself, to
// write beside the file they name, it keeps the same rule.
bool mayFollow(const std::string& link, const struct stat& linkStat) {
    struct stat folder;
    return lookAt(folderOf(link).c_str(), &folder) == 0 && ownedWhereTrusted(linkStat, folder);
}

// What a link names; nothing when it cannot be read whole.
std::optional<std::string> linkTarget(const std::string& link) {
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    return std::string(target.data(), static_cast<std::size_t>(n));
}

// The kernel gives up after 40 links on one path; so do we, which also ends a loop.
constexpr int kMostLinks = 40;

// Puts the parts of `path` on `rest`, a stack of the parts still to walk, so that its first part is walked next.
void pushPartsToWalk(const std::string& path, std::vector<std::string>& rest) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
}

// Whether every link on the way through `folder` is one the rule above lets through. The kernel resolves the
// folders of a path itself, and applies its own form of that rule only where it is turned on: each part is
// looked at here, the links in it followed by hand. A part that is not there ends the walk (what is opened there
// fails or is made as it is).
bool foldersMayBeFollowed(const std::string& folder, int& hops) {
    std::vector<std::string> rest;  // the parts still to walk, the next one last
    const auto push = [&rest](const std::string& path) { pushPartsToWalk(path, rest); };
    push(folder);
    std::string at = folder.front() == '/' ? "/" : ".";
    while (!rest.empty()) {
        const std::string part = std::move(rest.back());
        rest.pop_back();
        if (part == ".") continue;
        const std::string next = joinPath(at, part);
        struct stat st;
        if (lookAtLink(next.c_str(), &st) != 0) return nothingThere(errno);
        if (!S_ISLNK(st.st_mode)) {
            at = next;
            continue;
        }
        if (++hops > kMostLinks || !mayFollow(next, st)) return false;
        const auto leadsTo = linkTarget(next);
        if (!leadsTo) return false;
        if (leadsTo->front() == '/') at.assign(1, '/');  // not at = "/", which GCC 12 takes for an overlapping copy
        push(*leadsTo);
    }
    return true;
}

}  // namespace

std::optional<std::string> followLinks(const std::string& path) {
    if (unusable(path)) return std::nullopt;
    std::string current = path;
    for (int hops = 0; hops < kMostLinks; ++hops) {
        if (!foldersMayBeFollowed(folderOf(current), hops)) return std::nullopt;
        struct stat st;
        if (lookAtLink(current.c_str(), &st) != 0) {
            // A name that is not there yet is written as it is; one the system would not look at may be a link.
            if (nothingThere(errno)) return current;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return current;
        if (!mayFollow(current, st)) return std::nullopt;
        const auto next = linkTarget(current);
        if (!next) return std::nullopt;
        current = next->front() == '/' ? *next : folderOf(current) + "/" + *next;
    }
    return std::nullopt;
}

bool isTheirsToTake(const std::string& path) {
    const auto target = followLinks(path);
    struct stat file, folder;
    return target && lookAtLink(target->c_str(), &file) == 0 && lookAt(folderOf(*target).c_str(), &folder) == 0 &&
           ownedWhereTrusted(file, folder);
}

std::optional<std::string> realPath(const std::string& path) {
    if (path.empty() || unusable(path) || faulted(FileCall::Look)) return std::nullopt;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// Only Windows keeps copies of files for the programs it virtualizes.
std::optional<std::string> seenPath(const std::string& path, Use) { return path; }

bool writeCopiesFirst(const std::string&) { return false; }

std::optional<std::string> storeCopyPath(const std::string&) { return std::nullopt; }

std::optional<Permissions> permissionsOf(const std::string& path) {
    struct stat st;
    if (unusable(path) || lookAt(path.c_str(), &st) != 0) return std::nullopt;
    return Permissions{static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

Permissions newFilePermissions() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return Permissions{0666 & ~static_cast<unsigned>(mask), std::nullopt, std::nullopt};
}

std::string environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

std::string homeFolder() {
    if (std::string home = environmentVariable("HOME"); !home.empty()) return home;
    // Without HOME (a service, `env -i`) the account's own home folder is still the user's.
    if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr) return account->pw_dir;
    return "";
}

std::string configFolder() {
    const std::string config = environmentVariable("XDG_CONFIG_HOME");
    return isAbsolutePath(config) ? config : joinPath(homeFolder(), ".config");
}

std::string stateFolder() {
    const std::string state = environmentVariable("XDG_STATE_HOME");
    std::string base;
    if (isAbsolutePath(state)) base = state;  // a relative one is to be ignored
    else if (const std::string home = homeFolder(); !home.empty()) base = joinPath(home, ".local/state");
    else return "";
    return joinPath(base, "mizutamaguruma");
}

bool makeFolders(const std::string& folder) {
    if (folder.empty() || unusable(folder)) return false;
    const std::string above = folderOf(folder);
    if (above != folder && pathKind(above) == PathKind::Missing && !makeFolders(above)) return false;
    ::mkdir(folder.c_str(), 0700);
    struct stat st;
    return lookAt(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// What the way to the state folder is: one that only the player (or root, who may do anything anyway) can change,
// or one that another user could change, or turn elsewhere, between two looks.
enum class Way { Trusted, Untrusted, Missing, Closed, Unanswered };

bool theirsOrRoots(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// A folder on the way: the player's or root's, and where others may write in it, one that keeps each name to its
// owner, so that no one else can put a link or a folder of theirs in place of the next part.
bool trustedOnTheWay(const struct stat& st) {
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return S_ISDIR(st.st_mode) && theirsOrRoots(st) && (!othersWrite || (st.st_mode & S_ISVTX) != 0);
}

// What a look at `path` on the way that failed with `errno` tells. Closed only when the system itself says so
// (not a test's fault), as listFiles tells it.
Way wayFrom(const std::string& path) {
    const int error = errno;
    if (nothingThere(error)) return Way::Missing;
    struct stat st;
    return error == EACCES && ::lstat(path.c_str(), &st) != 0 && errno == EACCES ? Way::Closed : Way::Unanswered;
}

// Walks to `folder` a part at a time, from the root, and never lets the system follow a link on the way: a link
// another user put at the state folder's name, or at a folder above it, in a folder everyone may write in, and
// then swapped, would send two copies of the program to two places and let both think they alone held a save.
// Each link on the way must be the player's or root's, each folder trusted as above, and the state folder itself
// the player's alone. Parts that are missing are made, for the player alone, when `make` is true.
Way wayTo(const std::string& folder, bool make) {
    std::vector<std::string> rest;  // the parts still to walk, the next one last
    const auto push = [&rest](const std::string& path) { pushPartsToWalk(path, rest); };
    push(folder);
    std::string at = "/";
    struct stat last;
    if (lookAtLink(at.c_str(), &last) != 0) return wayFrom(at);
    int hops = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.back());
        rest.pop_back();
        if (part == ".") continue;
        if (!trustedOnTheWay(last)) return Way::Untrusted;
        if (part == "..") {
            // `at` holds no link: the folder above it is the one its name says.
            at = folderOf(at);
            if (lookAtLink(at.c_str(), &last) != 0) return wayFrom(at);
            continue;
        }
        const std::string next = joinPath(at, part);
        struct stat st;
        if (lookAtLink(next.c_str(), &st) != 0) {
            if (errno != ENOENT || !make) return wayFrom(next);
            ::mkdir(next.c_str(), 0700);
            if (lookAtLink(next.c_str(), &st) != 0) return wayFrom(next);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > kMostLinks || !theirsOrRoots(st)) return Way::Untrusted;
            const auto leadsTo = linkTarget(next);
            if (!leadsTo) return Way::Unanswered;
            if (leadsTo->front() == '/') at.assign(1, '/');
            push(*leadsTo);
            // Walked again from where the link lies (or the root): `last` is still that folder's.
            if (at == "/" && lookAtLink(at.c_str(), &last) != 0) return wayFrom(at);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return Way::Untrusted;
        at = next;
        last = st;
    }
    const bool alone = last.st_uid == ::geteuid() && (last.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return S_ISDIR(last.st_mode) && alone ? Way::Trusted : Way::Untrusted;
}

}  // namespace

std::string stateFolderForUse(bool make, bool* unanswered) {
    if (unanswered) *unanswered = false;
    const std::string folder = stateFolder();
    if (folder.empty() || unusable(folder) || !isAbsolutePath(folder)) return "";
    const Way way = wayTo(folder, make);
    // Closed to this user (a folder above it another user's, as listFiles tells it): nothing in it is this
    // user's making. Any other answer but a trusted way is none.
    if (unanswered) *unanswered = way == Way::Unanswered;
    return way == Way::Trusted ? folder : "";
}

bool isAbsolutePath(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::optional<std::string> absolutePath(const std::string& path) {
    if (isAbsolutePath(path)) return path;
    std::vector<char> current(PATH_MAX + 1);
    if (::getcwd(current.data(), current.size()) == nullptr) return std::nullopt;
    return joinPath(current.data(), path);
}

std::optional<FileId> fileIdOf(const std::string& path) {
    struct stat st;
    if (path.empty() || unusable(path) || lookAt(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

ListStatus listFiles(const std::string& folder, const std::string& prefix, std::size_t length, std::vector<Listed>& found) {
    found.clear();
    if (unusable(folder)) return ListStatus::Missing;
    // A listing is what the system says of a folder: a test fails it as it fails a look.
    DIR* listing = faulted(FileCall::Look) ? nullptr : ::opendir(folder.c_str());
    if (listing == nullptr) {
        if (nothingThere(errno)) return ListStatus::Missing;
        if (errno != EACCES) return ListStatus::Failed;
        // A file is made in a folder only through a search of it and of every folder above it. A folder above
        // that is closed to this user, or this folder when it is another user's, was closed by someone else, and
        // nothing in it is this user's; this user's own folder may have been closed after their files were made.
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0) return errno == EACCES ? ListStatus::Closed : ListStatus::Failed;
        const bool own = st.st_uid == ::geteuid();
        if (::stat(joinPath(folder, ".").c_str(), &st) == 0) return ListStatus::Refused;
        return errno == EACCES && !own ? ListStatus::Closed : ListStatus::Failed;
    }
    ListStatus status = ListStatus::Done;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            if (errno != 0) status = ListStatus::Failed;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name.substr(0, prefix.size()) != prefix || (length != 0 && name.size() != length)) continue;
        const std::string path = joinPath(folder, entry->d_name);
        struct stat st;
        if (lookAtLink(path.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;  // removed since the listing named it
            status = ListStatus::Failed;
            break;
        }
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) found.push_back({path, static_cast<std::int64_t>(st.st_size)});
    }
    ::closedir(listing);
    if (status != ListStatus::Done) found.clear();
    return status;
}

bool listFolder(const std::string& folder, const std::function<bool(const FolderEntry&)>& each) {
    if (folder.empty() || unusable(folder)) return false;
    // A listing is what the system says of a folder: a test fails it as it fails a look.
    DIR* listing = faulted(FileCall::Look) ? nullptr : ::opendir(folder.c_str());
    if (listing == nullptr) return false;
    bool whole = true;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            whole = errno == 0;
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        // Some file systems do not say in the listing: the name is looked at.
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (lookAtLink(joinPath(folder, entry->d_name).c_str(), &st) != 0) continue;  // gone since, or no answer
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        const EntryKind kind = type == DT_REG   ? EntryKind::File
                               : type == DT_DIR ? EntryKind::Folder
                               : type == DT_LNK ? EntryKind::Link
                                                : EntryKind::Other;
        if (!each(FolderEntry{std::string(name), kind})) break;
    }
    ::closedir(listing);
    return whole;
}

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat st;
    if (path.empty() || unusable(path) || lookAt(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return stampFrom(st);
}

ListStatus listNamedFiles(const std::vector<std::string>& paths, std::vector<Listed>& found) {
    found.clear();
    for (const std::string& path : paths) {
        struct stat st;
        if (path.empty() || unusable(path)) continue;
        if (lookAtLink(path.c_str(), &st) != 0) {
            if (nothingThere(errno)) continue;
            found.clear();
            return ListStatus::Failed;
        }
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) found.push_back({path, static_cast<std::int64_t>(st.st_size)});
    }
    return ListStatus::Done;
}

namespace {

// What is at the path itself, a link not followed: a link is Other.
PathKind kindHere(const std::string& path) {
    struct stat st;
    if (path.empty() || unusable(path)) return PathKind::Missing;
    if (lookAtLink(path.c_str(), &st) != 0) return nothingThere(errno) ? PathKind::Missing : PathKind::Unknown;
    return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
}

}  // namespace

File File::open(const std::string& path, bool forUpdate, OpenStatus& status, bool followLink) {
    File file;
    switch (followLink ? pathKind(path) : kindHere(path)) {
    case PathKind::Missing: status = OpenStatus::Missing; return file;
    // Looked at before opening: opening a FIFO or a device can block or act on the device.
    case PathKind::Other: status = OpenStatus::NotRegular; return file;
    case PathKind::Unknown: status = OpenStatus::Refused; return file;
    case PathKind::Regular: break;
    }
    // O_NONBLOCK still guards the moment between the look and the open, should the path change meanwhile.
    const int flags = (forUpdate ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int opened = faulted(FileCall::Open) ? -1 : ::open(path.c_str(), flags);
    if (opened < 0) {
        // ETXTBSY: a program is running from the file, which may not be written meanwhile. ELOOP where links are
        // not followed: a link was put there since the look.
        status = errno == ENOENT ? OpenStatus::Missing : errno == EISDIR || (!followLink && errno == ELOOP) ? OpenStatus::NotRegular
                 : errno == ETXTBSY ? OpenStatus::Held : OpenStatus::Refused;
        return file;
    }
    file.handle_ = opened;
    struct stat st;
    if (lookAtOpen(opened, &st) != 0) {
        file.close();
        status = OpenStatus::Refused;
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.close();
        status = OpenStatus::NotRegular;
        return file;
    }
    // A regular file's reads through the page cache ignore O_NONBLOCK, so a file opened to be read keeps it
    // (one call fewer on every load); a file system that honours it gets it taken away at its first EAGAIN
    // (see readAt). One opened to be written loses it now, as a precaution for its writes.
    if (forUpdate) ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
    status = OpenStatus::Ok;
    return file;
}

namespace {

// Locks a file this program has just made. Another copy that looked at it in the moment between (for a leftover
// or a journal cut short) may hold its lock, and removes the file before it lets go: the file is then made
// again. Where the file system keeps no locks, no copy can take one, and the file is kept unlocked.
enum class Claimed { Held, Lost };
Claimed claim(int descriptor) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Claimed::Lost : Claimed::Held;
    struct stat st;
    if (lookAtOpen(descriptor, &st) != 0 || st.st_nlink == 0) return Claimed::Lost;
    return Claimed::Held;
}

}  // namespace

File File::createTemporary(const std::string& folder, std::string& name) {
    File file;
    if (unusable(folder)) return file;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string pattern = folder + "/" + kTemporaryPrefix + "XXXXXX";
        const int created = faulted(FileCall::Create) ? -1 : ::mkostemp(pattern.data(), O_CLOEXEC);
        if (created < 0) return file;
        file.handle_ = created;
        if (claim(created) == Claimed::Held) {
            name = pattern;
            return file;
        }
        file.close();
    }
    return file;
}

File File::createNew(const std::string& path, bool& existed) {
    File file;
    existed = false;
    if (unusable(path)) return file;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int created = faulted(FileCall::Create) ? -1 : ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        existed = created < 0 && errno == EEXIST;
        if (created < 0) return file;
        file.handle_ = created;
        if (claim(created) == Claimed::Held) return file;
        file.close();
    }
    return file;
}

std::int64_t File::size() const {
    struct stat st;
    if (handle_ < 0 || lookAtOpen(fd(handle_), &st) != 0) return -1;
    return st.st_size;
}

std::int64_t File::linkCount() const {
    struct stat st;
    if (handle_ < 0 || lookAtOpen(fd(handle_), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_nlink);
}

std::optional<FileStamp> File::stamp() const {
    struct stat st;
    if (handle_ < 0 || lookAtOpen(fd(handle_), &st) != 0) return std::nullopt;
    return stampFrom(st);
}

std::optional<FileId> File::id() const {
    struct stat st;
    if (handle_ < 0 || lookAtOpen(fd(handle_), &st) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {

// True when the descriptor had O_NONBLOCK and has it no more, so a caller retries at most once.
bool dropNonBlocking(int descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

bool File::readAt(std::int64_t offset, void* data, std::size_t length) const {
    auto* p = static_cast<char*>(data);
    while (length > 0) {
        const ssize_t n = faulted(FileCall::Read) ? -1 : ::pread(fd(handle_), p, length, offset);
        if (n < 0 && errno == EINTR) continue;
        // A FUSE file system may honour the O_NONBLOCK the file was opened with: read on without it.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && dropNonBlocking(fd(handle_))) continue;
        if (n <= 0) return false;  // an error, or the end of the file before the field ends
        p += n;
        offset += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool File::writeAt(std::int64_t offset, const void* data, std::size_t length) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = writeCall(fd(handle_), p, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool File::truncate(std::int64_t size) {
    return handle_ >= 0 && !faulted(FileCall::Truncate) && ::ftruncate(fd(handle_), size) == 0;
}

bool File::setPermissions(const Permissions& permissions) {
    if (handle_ < 0 || faulted(FileCall::SetPermissions) || ::fchmod(fd(handle_), static_cast<mode_t>(permissions.mode)) != 0)
        return false;
    if (!permissions.owner && !permissions.group) return true;
    struct stat st;
    if (lookAtOpen(fd(handle_), &st) != 0) return false;
    const uid_t owner = permissions.owner.value_or(st.st_uid);
    const gid_t group = permissions.group.value_or(st.st_gid);
    if (owner == st.st_uid && group == st.st_gid) return true;
    // Changing the owner clears set-id bits, so the bits go on again afterwards.
    return ::fchown(fd(handle_), owner, group) == 0 && ::fchmod(fd(handle_), static_cast<mode_t>(permissions.mode)) == 0;
}

std::optional<bool> File::isThisUsers() const {
    struct stat st;
    if (handle_ < 0 || lookAtOpen(fd(handle_), &st) != 0) return std::nullopt;
    return st.st_uid == ::geteuid();
}

File::Lock File::tryLock() {
    if (handle_ < 0) return Lock::Failed;
    if (::flock(fd(handle_), LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::Held : Lock::Failed;
}

bool File::sync() { return handle_ >= 0 && !faulted(FileCall::Sync) && ::fsync(fd(handle_)) == 0; }

bool File::close() {
    if (handle_ < 0) return true;
    // Linux closes the descriptor even when close reports an error, so it is never retried.
    const bool failed = faulted(FileCall::Close);
    const bool ok = ::close(fd(handle_)) == 0 && !failed;
    handle_ = -1;
    return ok;
}

LinkStatus linkNew(const std::string& existing, const std::string& newName) {
    if (unusable(existing) || unusable(newName)) return LinkStatus::Failed;
    if (!faulted(FileCall::Link) && ::link(existing.c_str(), newName.c_str()) == 0) return LinkStatus::Done;
    switch (errno) {
    case EEXIST: return LinkStatus::Exists;
    // FAT and exFAT answer EPERM; some network shares and FUSE file systems the others.
    case EPERM:
    case ENOTSUP:
    case ENOSYS: return LinkStatus::Unsupported;
    default: return LinkStatus::Failed;
    }
}

RenameStatus renameOver(const std::string& from, const std::string& to) {
    if (unusable(from) || unusable(to)) return RenameStatus::Failed;
    if (!faulted(FileCall::Rename) && ::rename(from.c_str(), to.c_str()) == 0) return RenameStatus::Done;
    return errno == EPERM || errno == EACCES || errno == EBUSY ? RenameStatus::NotAllowed : RenameStatus::Failed;
}

bool removeFile(const std::string& path) { return !unusable(path) && !faulted(FileCall::Remove) && ::unlink(path.c_str()) == 0; }

bool flushFolder(const std::string& folder) {
    if (unusable(folder)) return false;
    const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) return false;
    const bool flushed = ::fsync(opened) == 0;
    ::close(opened);
    return flushed;
}

void syncFolderOf(const std::string& path) { flushFolder(folderOf(path)); }

// Tried with the system's own calls, past the fault seam: a fault a test asked for is left for its own call.
Capabilities capabilitiesOf(const std::string& folder) {
    Capabilities can;
    if (folder.empty() || unusable(folder)) return can;
    std::string probe = joinPath(folder, std::string(kTemporaryPrefix) + "XXXXXX");
    const int made = ::mkostemp(probe.data(), O_CLOEXEC);
    if (made < 0) return can;
    const std::string other = probe + ".probe";
    can.hardLinks = ::link(probe.c_str(), other.c_str()) == 0;
    ::unlink(other.c_str());
    struct stat st;
    can.fifos = ::mkfifo(other.c_str(), 0600) == 0 && ::lstat(other.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    ::unlink(other.c_str());
    // Two different modes, so that a file system that answers every file with one fixed mode keeps none.
    const auto keeps = [&](mode_t mode) { return ::fchmod(made, mode) == 0 && ::fstat(made, &st) == 0 && (st.st_mode & 07777) == mode; };
    can.permissionBits = keeps(0640) && keeps(0604);
    // No bits for anyone: only a process that passes over them, or a file system that keeps none, opens it.
    ::fchmod(made, 0);
    const int again = ::open(probe.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    can.ignoresPermissions = again >= 0;
    if (again >= 0) ::close(again);
    ::close(made);
    ::unlink(probe.c_str());
    return can;
}

}  // namespace files
