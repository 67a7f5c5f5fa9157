// The command lock's steps, the same on every system; each system's lock files are in command_lock_*.cpp.
#include "files/command_lock.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "files/faults.h"
#include "files/files.h"
#include "files/lock_files.h"

namespace files {
namespace {

std::string hex(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return out;
}

// A name in the locks folder for each identity.
std::string lockName(const FileId& id) { return hex(id.device) + "-" + hex(id.index) + ".lock"; }

// What `path` reaches now: the identity of its folder and, where it is there, of the file. Nothing for the
// folder when there is no folder to reach (the command then finds no file) or the system would not say.
struct Reached {
    std::optional<FileId> folder, file;
    std::string target;  // the path it reached, links followed
    bool operator==(const Reached&) const = default;
};

std::optional<Reached> reached(const std::string& path) {
    const auto target = followLinks(path);
    if (!target) return std::nullopt;
    Reached now{fileIdOf(folderOf(*target)), fileIdOf(*target), *target};
    return now;
}

constexpr int kAttempts = 5;

}  // namespace

CommandLock lockForCommand(const std::string& path, LockStatus& status, std::chrono::milliseconds wait) {
    status = LockStatus::Failed;
    if (faults::planted(faults::Planted::NoCommandLock)) {
        status = LockStatus::Held;
        return CommandLock();
    }
    const std::string state = stateFolderForUse();
    const std::string folder = state.empty() ? std::string() : joinPath(state, "locks");
    // No place of the player's alone for lock files: the copies of the player's then meet at the folder and the
    // file themselves. Another user who may read them can hold a command off with a lock of theirs, for the
    // wait, after which it is told the file is in use; no command goes on beside another's.
    const bool itself = folder.empty() || !makeFolders(folder);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto before = reached(path);
        if (!before) return CommandLock();
        // No folder to reach, or one the system would not look at: the command meets the same when it opens the
        // file, and says so; a save it cannot reach is a save it cannot change.
        if (!before->folder) {
            status = LockStatus::Held;
            return CommandLock();
        }
        std::vector<FileId> ids{*before->folder};
        if (before->file) ids.push_back(*before->file);
        // One order for every copy: two that each hold one lock the other waits for cannot be.
        std::sort(ids.begin(), ids.end(), [](const FileId& a, const FileId& b) {
            return a.device != b.device ? a.device < b.device : a.index < b.index;
        });
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        CommandLock lock;
        bool unopened = false;
        for (const FileId& id : ids) {
            if (unopened) break;
            const bool ofFolder = id == *before->folder;
            // Locked by its own path when there are no lock files: the one the look above reached, which the
            // look after tells to be still there.
            const std::string lockPath = itself ? (ofFolder ? folderOf(before->target) : before->target) : joinPath(folder, lockName(id));
            for (;;) {
                bool refused = false;
                const std::intptr_t handle = itself ? lockfiles::openItself(lockPath, refused) : lockfiles::open(lockPath);
                // Refused to this user: the command meets the same refusal, and says so.
                if (handle == -1 && refused) break;
                // Gone or replaced since the look, as the look after tells; else no answer.
                if (handle == -1 && itself) {
                    unopened = true;
                    break;
                }
                if (handle == -1) return CommandLock();
                lockfiles::Try taken = lockfiles::tryTake(handle);
                while (taken == lockfiles::Try::Busy && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    taken = lockfiles::tryTake(handle);
                }
                if (taken == lockfiles::Try::Taken || (itself && taken == lockfiles::Try::Gone)) {
                    lock.parts_.push_back({handle, itself ? std::string() : lockPath});
                    break;
                }
                lockfiles::close(handle);
                switch (taken) {
                case lockfiles::Try::Gone: continue;
                case lockfiles::Try::Busy: status = LockStatus::Busy; return CommandLock();
                case lockfiles::Try::NoLocks: status = LockStatus::Held; return CommandLock();
                default: return CommandLock();
                }
            }
        }
        // Another copy's restore may have put a new file under the name while this one waited: what it locked
        // is then not what the command will act on.
        const auto after = reached(path);
        if (!after) return CommandLock();
        if (*after == *before) {
            if (unopened) return CommandLock();
            status = LockStatus::Held;
            return lock;
        }
    }
    // Replaced again and again while this copy waited: another program is at work on it.
    status = LockStatus::Busy;
    return CommandLock();
}

}  // namespace files
