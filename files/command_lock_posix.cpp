#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/command_lock.h"
#include "files/lock_files.h"

namespace files {

namespace lockfiles {

std::intptr_t open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    return fd < 0 ? -1 : fd;
}

std::intptr_t openItself(const std::string& path, bool& refused) {
    // Without following a link put there since the path was followed, and without waiting on a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    refused = fd < 0 && errno == EACCES;
    return fd < 0 ? -1 : fd;
}

Try tryTake(std::intptr_t handle) {
    const int fd = static_cast<int>(handle);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        switch (errno) {
        case EWOULDBLOCK:
        case EINTR: return Try::Busy;
        // A file system that keeps no locks (some network shares).
        case ENOLCK:
        case EOPNOTSUPP:
        case EINVAL: return Try::NoLocks;
        default: return Try::Failed;
        }
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) return Try::Failed;
    return st.st_nlink == 0 ? Try::Gone : Try::Taken;
}

void close(std::intptr_t handle) {
    if (handle != -1) ::close(static_cast<int>(handle));
}

}  // namespace lockfiles

// Removed while it is held, so that the locks folder keeps no file for each save a restore replaced; a copy that
// waited on it finds it gone once it has it (Try::Gone) and makes it again.
// A save or folder locked itself (no path kept) stays, of course.
void CommandLock::release(const Part& part) {
    if (!part.path.empty()) ::unlink(part.path.c_str());
    lockfiles::close(part.handle);  // closing the handle lets the lock go
}

}  // namespace files
