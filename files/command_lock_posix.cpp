#include "files/command_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "files/files.h"

namespace files {

CommandLock::CommandLock(CommandLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

CommandLock& CommandLock::operator=(CommandLock&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing the file lets the lock go
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

CommandLock::~CommandLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

CommandLock lockForCommand(const std::string& path, LockStatus& status, std::chrono::milliseconds wait) {
    status = LockStatus::Failed;
    CommandLock lock;
    const auto target = followLinks(path);
    if (!target) return lock;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        struct stat named;
        if (::stat(target->c_str(), &named) != 0) {
            // Nothing there yet (a restore makes it): nothing another copy could hold.
            if (errno == ENOENT) status = LockStatus::Held;
            return lock;
        }
        // A FIFO or a device is never opened; the command refuses it by itself.
        if (!S_ISREG(named.st_mode)) {
            status = LockStatus::Held;
            return lock;
        }
        // flock() asks for no right to write: a save this user may only read is locked as well. O_NONBLOCK keeps
        // an open that races a FIFO put in the file's place from hanging.
        const int fd = ::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return lock;
        CommandLock candidate;
        candidate.handle_ = fd;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return lock;
            if (std::chrono::steady_clock::now() >= deadline) {
                status = LockStatus::Busy;
                return lock;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The other copy's restore may have put a new file under the name while this one waited on the old.
        struct stat locked, now;
        if (::fstat(fd, &locked) != 0) return lock;
        if (::stat(target->c_str(), &now) == 0 && now.st_dev == locked.st_dev && now.st_ino == locked.st_ino) {
            status = LockStatus::Held;
            return candidate;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            status = LockStatus::Busy;
            return lock;
        }
    }
}

}  // namespace files
