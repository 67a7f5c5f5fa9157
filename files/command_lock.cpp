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
    bool operator==(const Reached&) const = default;
};

std::optional<Reached> reached(const std::string& path) {
    const auto target = followLinks(path);
    if (!target) return std::nullopt;
    Reached now{fileIdOf(folderOf(*target)), fileIdOf(*target)};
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
    if (folder.empty() || !makeFolders(folder)) {
        // No place of the player's alone for locks: as every program where the system keeps none, without.
        status = LockStatus::Held;
        return CommandLock();
    }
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
        for (const FileId& id : ids) {
            const std::string lockPath = joinPath(folder, lockName(id));
            for (;;) {
                const std::intptr_t handle = lockfiles::open(lockPath);
                if (handle == -1) return CommandLock();
                lockfiles::Try taken = lockfiles::tryTake(handle);
                while (taken == lockfiles::Try::Busy && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    taken = lockfiles::tryTake(handle);
                }
                if (taken == lockfiles::Try::Taken) {
                    lock.parts_.push_back({handle, lockPath});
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
            status = LockStatus::Held;
            return lock;
        }
    }
    // Replaced again and again while this copy waited: another program is at work on it.
    status = LockStatus::Busy;
    return CommandLock();
}

}  // namespace files
