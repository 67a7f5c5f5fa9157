// Whole-file writes and the open of a file for a command, on top of the platform's calls: the same steps on every
// system, so that every writer of the player's files (backup, restore, settings) takes them, and every command
// finds its files with any write in place of them that was cut off put back.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/faults.h"
#include "files/files.h"
#include "files/journal.h"

namespace files {
namespace {

bool holds(const File& file, const std::string& bytes) {
    const auto read = readAll(file, static_cast<std::int64_t>(bytes.size()));
    return read && *read == bytes;
}

// Opened again by its name and read back: what a later reader of the file will find there.
bool pathHolds(const std::string& path, const std::string& bytes) {
    OpenStatus status;
    const File file = File::openForReading(path, status);
    return status == OpenStatus::Ok && holds(file, bytes);
}

bool writeAll(File& file, const std::string& bytes) { return file.writeAt(0, bytes.data(), bytes.size()); }

#ifdef _WIN32
// Windows' replace call (ReplaceFileW, which keeps the replaced file's access rules and times) opens the copy
// itself and fails while this program still holds it open: there the copy is closed just before it is named, and
// another copy's clearing of leftovers may take it in that moment (the naming then fails, and nothing changed).
constexpr bool kNamesOpenFiles = false;
#else
constexpr bool kNamesOpenFiles = true;
#endif

// A whole copy of the bytes under a temporary name in a folder, flushed and read back; removed again unless it
// is given a name. It stays open, and so locked, until it has its name or is removed: another copy of the
// program that clears leftovers meanwhile (a settings write in the same folder) leaves it alone.
class Staged {
public:
    Staged(const std::string& folder, const std::string& bytes, const WholeOptions& options) {
        file_ = File::createTemporary(folder, name_);
        if (!file_.isOpen()) {
            name_.clear();
            status_ = WholeStatus::Refused;
            return;
        }
        if (!file_.setPermissions(options.permissions)) {
            // A file system that keeps no permission bits (a FAT card) refuses them all, and a copy of ours cannot
            // be given to another user: where that matters, the file is better written in place.
            const auto copy = permissionsOf(name_);
            if (options.permissionsRequired || !copy || (options.permissions.owner && copy->owner != options.permissions.owner)) {
                status_ = WholeStatus::Refused;
                return;
            }
        }
        bool ok = writeAll(file_, bytes);
        ok = ok && (faults::planted(faults::Planted::UnflushedCopy) || file_.sync());
        ok = ok && holds(file_, bytes);
        status_ = ok ? WholeStatus::Done : WholeStatus::Failed;
    }
    // Removed before it is let go, as every temporary of this program.
    ~Staged() {
        if (!name_.empty()) removeFile(name_);
    }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    WholeStatus status() const { return status_; }
    const std::string& name() const { return name_; }
    // Just before it is given its name: false when its close failed (a failing close can lose written data).
    bool beforeNaming() { return kNamesOpenFiles || file_.close(); }
    // It has its name, and is no temporary any more; false when its close failed.
    bool named() {
        name_.clear();
        return file_.close();
    }

private:
    std::string name_;
    File file_;
    WholeStatus status_ = WholeStatus::Failed;
};

WholeStatus afterNaming(Staged& staged, const std::string& target, const std::string& bytes) {
    const bool closed = staged.named();
    syncFolderOf(target);
    return closed && pathHolds(target, bytes) ? WholeStatus::Done : WholeStatus::Unverified;
}

}  // namespace

std::optional<std::string> readAll(const File& file, std::int64_t limit) {
    const std::int64_t size = file.size();
    if (size < 0 || size > limit) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!bytes.empty() && !file.readAt(0, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

std::optional<std::string> readSmallFile(const std::string& path, std::int64_t limit) {
    OpenStatus status;
    const File file = File::openForReading(path, status);
    if (status != OpenStatus::Ok) return std::nullopt;
    return readAll(file, limit);
}

WholeStatus replaceWith(const std::string& target, const std::string& bytes, const WholeOptions& options) {
    Staged staged(folderOf(target), bytes, options);
    if (staged.status() != WholeStatus::Done) return staged.status();
    if (options.stillWanted && !options.stillWanted()) return WholeStatus::Failed;
    if (!staged.beforeNaming()) return WholeStatus::Failed;
    switch (renameOver(staged.name(), target)) {
    case RenameStatus::Done: return afterNaming(staged, target, bytes);
    case RenameStatus::NotAllowed: return WholeStatus::Refused;
    case RenameStatus::Held: return WholeStatus::Held;
    case RenameStatus::Failed: return WholeStatus::Failed;
    }
    return WholeStatus::Failed;
}

WholeStatus createWith(const std::string& target, const std::string& bytes, const WholeOptions& options) {
    switch (pathKind(target)) {
    case PathKind::Regular: {
        // An empty file is the name a killed run reserved: ours to take over. Anything else is kept.
        OpenStatus status;
        const File there = File::openForReading(target, status);
        if (status != OpenStatus::Ok || there.size() < 0) return WholeStatus::Failed;
        if (there.size() > 0) return WholeStatus::Exists;
        return replaceWith(target, bytes, options);
    }
    case PathKind::Other:
    case PathKind::Unknown: return WholeStatus::Failed;
    case PathKind::Missing: break;
    }
    Staged staged(folderOf(target), bytes, options);
    if (staged.status() != WholeStatus::Done) return staged.status();
    // A link refuses an existing name, so a file that appeared meanwhile is never replaced unasked.
    if (!staged.beforeNaming()) return WholeStatus::Failed;
    switch (linkNew(staged.name(), target)) {
    case LinkStatus::Done: {
        // The temporary name goes with `staged`, removed while the copy is still held.
        const std::string temporary = staged.name();
        removeFile(temporary);
        return afterNaming(staged, target, bytes);
    }
    case LinkStatus::Exists: return isRegularFile(target) ? WholeStatus::Exists : WholeStatus::Failed;
    case LinkStatus::Failed: return WholeStatus::Failed;
    case LinkStatus::Unsupported: break;
    }
    bool existed = false;
    File reservation = File::createNew(target, existed);
    if (!reservation.isOpen()) return existed && isRegularFile(target) ? WholeStatus::Exists : WholeStatus::Failed;
    if (faults::planted(faults::Planted::CopyWrittenInPlace)) {
        for (std::size_t at = 0; at < bytes.size(); at += 4096)
            if (!reservation.writeAt(static_cast<std::int64_t>(at), bytes.data() + at, std::min<std::size_t>(4096, bytes.size() - at)))
                return WholeStatus::Failed;
        reservation.sync();
        reservation.close();
        return WholeStatus::Done;
    }
    reservation.close();
    // A kill from here to the rename leaves the empty reservation, never taken for a file and taken over next time.
    if (renameOver(staged.name(), target) != RenameStatus::Done) {
        removeFile(target);  // our own empty reservation, never an earlier file
        return WholeStatus::Failed;
    }
    return afterNaming(staged, target, bytes);
}

std::vector<std::string> clearTemporariesIn(const std::string& folder) {
    std::vector<Listed> found;
    // Exactly the names createTemporary makes: the prefix and six more characters.
    if (listFiles(folder, kTemporaryPrefix, std::string_view(kTemporaryPrefix).size() + 6, found) != ListStatus::Done) return {};
    std::vector<std::string> removed;
    for (const Listed& file : found) {
        // One that another copy holds is being written now; one whose lock cannot be had is left as well. Removed
        // before it is let go: a copy that makes a temporary and finds it gone by the time it holds it makes
        // another (createTemporary).
        OpenStatus status;
        File temporary = File::openForReading(file.path, status);
        if (status == OpenStatus::Ok && temporary.tryLock() == File::Lock::Taken && removeFile(file.path)) removed.push_back(file.path);
    }
    if (!removed.empty()) syncFolderOf(removed.back());
    return removed;
}

File openForCommand(const std::string& path, Access access, OpenStatus& status) {
    switch (journal::putBack(path)) {
    case journal::PutBack::Done: break;
    // Another copy of the program is writing it in place right now, and has not done so within a command's wait.
    case journal::PutBack::Busy: status = OpenStatus::InUse; return File();
    case journal::PutBack::Failed: status = OpenStatus::Unsettled; return File();
    }
    return access == Access::Update ? File::openForUpdate(path, status) : File::openForReading(path, status);
}

namespace {

// The file rewritten in place, through the journal.
WholeStatus writeInPlace(const std::string& target, const std::string& bytes) {
    OpenStatus status;
    File file = File::openForUpdate(target, status);
    if (status != OpenStatus::Ok) return status == OpenStatus::Held ? WholeStatus::Held : WholeStatus::Failed;
    const InPlaceStatus written = rewriteInPlace(target, file, bytes);
    const bool closed = file.close();
    switch (written) {
    case InPlaceStatus::Done: return closed ? WholeStatus::Done : WholeStatus::Unverified;
    case InPlaceStatus::Failed: return WholeStatus::Failed;
    case InPlaceStatus::Held: return WholeStatus::Held;
    case InPlaceStatus::Unverified: return WholeStatus::Unverified;
    }
    return WholeStatus::Unverified;
}

}  // namespace

WholeStatus writeWhole(const std::string& path, const std::string& bytes, const WholeOptions& options) {
    const auto target = followLinks(path);  // a file kept elsewhere through a link stays there, and the link stays
    if (!target) return WholeStatus::Failed;
    switch (pathKind(*target)) {
    case PathKind::Other:
    case PathKind::Unknown: return WholeStatus::Failed;  // a folder or a device stays as it is
    case PathKind::Missing: return replaceWith(*target, bytes, options);
    case PathKind::Regular: break;
    }
    if (!options.inPlaceWhereNeeded) return replaceWith(*target, bytes, options);
    // A file this user may not write is left alone: a rename would replace it all the same.
    OpenStatus status;
    File existing = openForCommand(*target, Access::Update, status);
    if (status != OpenStatus::Ok) return status == OpenStatus::Held || status == OpenStatus::InUse ? WholeStatus::Held : WholeStatus::Failed;
    const std::int64_t links = existing.linkCount();
    const auto before = existing.stamp();
    existing.close();
    if (links < 1 || !before) return WholeStatus::Failed;
    // A rename would leave the file's other names with the old bytes.
    if (links > 1) return writeInPlace(*target, bytes);
    // The file is not held while the copy is made: on Windows the hold would refuse the game its saves. What it
    // was is noted instead.
    WholeOptions replacing = options;
    if (options.onlyWhileUnchanged) {
        replacing.stillWanted = [&] {
            OpenStatus again;
            const File now = File::openForUpdate(*target, again);
            return again == OpenStatus::Ok && now.stamp() == before && (!options.stillWanted || options.stillWanted());
        };
    }
    const WholeStatus replaced = replaceWith(*target, bytes, replacing);
    if (replaced != WholeStatus::Refused) return replaced;
    if (replacing.stillWanted && !replacing.stillWanted()) return WholeStatus::Failed;
    return writeInPlace(*target, bytes);
}

}  // namespace files
