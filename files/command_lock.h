// One command at a time on a player's file, whatever runs it: a second copy of the program (two windows, or a
// window and a script) that starts a command on the same save while another copy's command is at work waits a
// moment for it, and is otherwise told the file is in use. Without it, two modifies could both say they were
// done while the file held only one of them, and a backup and a restore could both report done with no backup
// left.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace files {

enum class LockStatus {
    Held,  // this command may go on (also where there is nothing to lock yet: a save a restore is to make)
    Busy,  // another copy's command held it for longer than the wait
    Failed,  // the system would not say whether another copy holds it: no command may take that as a no
};

// How long a command waits for another copy's command on the same file: a whole write, with its flushes and
// read back, takes well under this on a working disk.
inline constexpr std::chrono::milliseconds kCommandLockWait{3000};

class CommandLock {
public:
    CommandLock() = default;
    CommandLock(CommandLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    CommandLock& operator=(CommandLock&& other) noexcept {
        if (this != &other) release(std::exchange(handle_, std::exchange(other.handle_, -1)));
        return *this;
    }
    CommandLock(const CommandLock&) = delete;
    CommandLock& operator=(const CommandLock&) = delete;
    ~CommandLock() { release(handle_); }

private:
    static void release(std::intptr_t handle);
    friend CommandLock lockForCommand(const std::string& path, LockStatus& status, std::chrono::milliseconds wait);
    std::intptr_t handle_ = -1;
};

// Takes the lock of the file that `path` leads to (links followed) for as long as the returned lock lives. On
// POSIX systems that is a lock on the folder the file lies in, which every copy of the program opens by whatever
// name and which stays while a restore puts a new file under the save's name; on Windows, where a folder takes
// no lock, a file of the program's own in its state folder named after the folder's path.
CommandLock lockForCommand(const std::string& path, LockStatus& status, std::chrono::milliseconds wait = kCommandLockWait);

}  // namespace files
