#include "files/command_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "files/faults.h"
#include "files/files.h"

namespace files {

void CommandLock::release(std::intptr_t handle) {
    if (handle != -1) ::close(static_cast<int>(handle));  // closing the handle lets the lock go
}

CommandLock lockForCommand(const std::string& path, LockStatus& status, std::chrono::milliseconds wait) {
    status = LockStatus::Failed;
    CommandLock lock;
    if (faults::planted(faults::Planted::NoCommandLock)) {
        status = LockStatus::Held;
        return lock;
    }
    const auto target = followLinks(path);
    if (!target) return lock;
    // The folder the file lies in is what is locked, not the file: a restore puts a new file under the save's
    // name while its command still reads it back, and a lock on the file it replaced would let the other copy in
    // then; a save that is not there yet has its folder too. The backup lies in the same folder.
    const int fd = ::open(folderOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // No folder there (the command says the save is missing), or one this user may pass through but not
        // list (set up so by hand, for sharing), which cannot be locked: the command goes on as it would
        // without another copy.
        if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) status = LockStatus::Held;
        return lock;
    }
    lock.handle_ = fd;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EBADF || errno == EINVAL) {
            // A file system that keeps no locks (some network shares): as every other program there, without.
            status = LockStatus::Held;
            return CommandLock();
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return CommandLock();
        if (std::chrono::steady_clock::now() >= deadline) {
            status = LockStatus::Busy;
            return CommandLock();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    status = LockStatus::Held;
    return lock;
}

}  // namespace files
