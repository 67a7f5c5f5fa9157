// One command at a time on a player's file, whatever runs it: a second copy of the program (two windows, or a
// window and a script) that starts a command on the same save while another copy's command is at work waits a
// moment for it, and is otherwise told the file is in use. Without it, two modifies could both say they were
// done while the file held only one of them, and a backup and a restore could both report done with no backup
// left.
//
// What is locked are files of this user's own in the state folder's `locks` folder, one named after the identity
// of the folder the file lies in and one after the identity of the file itself where it is there, taken in the
// order of those identities so that two copies never wait on each other:
//  - the identity, not the name: two names of one file (hard links in two folders) meet at the same lock;
//  - the folder: a save that is not there yet (a restore makes it), and the backup beside the save, are held too;
//  - a file of the player's own, in a folder only the player may write in: another user, who may lock a shared
//    folder or any file they can read, can hold off no command of the player's.
// After the locks are taken, the path is looked at again: a restore that put a new file under the name while
// this copy waited has left the old file's lock to it, and the locks are taken again for what the name now
// reaches. Where there is no state folder of the player's alone, the folder and the file are locked themselves,
// which another user who may read them can hold for the wait (the command is then told the file is in use);
// where the file system keeps no locks, commands go on without, as every program there does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
    CommandLock(CommandLock&& other) noexcept : parts_(std::exchange(other.parts_, {})) {}
    CommandLock& operator=(CommandLock&& other) noexcept {
        if (this != &other) {
            releaseAll();
            parts_ = std::exchange(other.parts_, {});
        }
        return *this;
    }
    CommandLock(const CommandLock&) = delete;
    CommandLock& operator=(const CommandLock&) = delete;
    ~CommandLock() { releaseAll(); }

    // One lock file held: its open handle, and its path.
    struct Part {
        std::intptr_t handle = -1;
        std::string path;
    };

private:
    void releaseAll() {
        while (!parts_.empty()) {
            release(parts_.back());
            parts_.pop_back();
        }
    }
    static void release(const Part& part);
    friend CommandLock lockForCommand(const std::string& path, LockStatus& status, std::chrono::milliseconds wait);
    std::vector<Part> parts_;
};

// Takes the locks of the file that `path` leads to (links followed) for as long as the returned lock lives.
CommandLock lockForCommand(const std::string& path, LockStatus& status, std::chrono::milliseconds wait = kCommandLockWait);

}  // namespace files
