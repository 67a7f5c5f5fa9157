#include "backup/backup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "save/file.h"
#include "save/layout.h"

namespace backup {
namespace {

const std::string kSuffix = "_みずたまぐるまバックアップ";
constexpr std::int64_t kChunk = 1 << 16;

// Calls step(offset, length) for each piece of the first `size` bytes, in order, while it returns true.
template <typename Step>
bool inChunks(std::int64_t size, Step step) {
    if (size < 0) return false;
    for (std::int64_t offset = 0; offset < size; offset += kChunk)
        if (!step(offset, static_cast<std::size_t>(std::min(size - offset, kChunk)))) return false;
    return true;
}

// The first `size` bytes of `from` into `to` from its start; false on any failed read or write.
bool copyBytes(const save::File& from, std::int64_t size, save::File& to) {
    std::vector<char> buffer(kChunk);
    return inChunks(size, [&](std::int64_t offset, std::size_t n) {
        return from.readAt(offset, buffer.data(), n) && to.writeAt(offset, buffer.data(), n);
    });
}

// Read back from the disk, byte for byte: a write that reported success may still not have landed.
bool sameContents(const save::File& a, const save::File& b) {
    const std::int64_t size = a.size();
    if (size != b.size()) return false;
    std::vector<char> ba(kChunk), bb(kChunk);
    return inChunks(size, [&](std::int64_t offset, std::size_t n) {
        return a.readAt(offset, ba.data(), n) && b.readAt(offset, bb.data(), n) && std::memcmp(ba.data(), bb.data(), n) == 0;
    });
}

// A whole copy of a regular file under a fresh temporary name in a folder, with the given permissions, flushed
// to the disk and read back equal to its source. made() tells whether it worked; a failed or unused copy is
// removed again.
class TempCopy {
public:
    TempCopy(const std::string& source, const std::string& folder, const save::Permissions& permissions) {
        save::OpenStatus status;
        save::File in = save::File::openForReading(source, status);
        if (status != save::OpenStatus::Ok) return;
        std::string name;
        save::File out = save::File::createTemporary(folder, name);
        if (!out.isOpen()) {
            folderRefused_ = true;
            return;
        }
        name_ = name;
        permissionsRefused_ = !out.setPermissions(permissions);
        bool ok = !permissionsRefused_ && copyBytes(in, in.size(), out) && out.sync() && sameContents(in, out);
        ok = out.close() && ok;
        made_ = ok;
        if (!ok) discard();
    }
    ~TempCopy() { discard(); }
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;

    bool made() const { return made_; }
    // The folder would not take a new file, or the copy could not be given the permissions or owner asked for;
    // as opposed to a copy that failed part-way.
    bool folderRefused() const { return folderRefused_; }
    bool permissionsRefused() const { return permissionsRefused_; }
    const std::string& name() const { return name_; }
    void release() { name_.clear(); }

private:
    void discard() {
        if (!name_.empty()) save::removeFile(name_);
        name_.clear();
    }
    std::string name_;
    bool made_ = false;
    bool folderRefused_ = false;
    bool permissionsRefused_ = false;
};

// The permission bits of a file, or the fallback's; a copy of ours belongs to whoever makes it.
save::Permissions modeOf(const std::string& path, const save::Permissions& fallback = {}) {
    save::Permissions p = save::permissionsOf(path).value_or(fallback);
    p.owner.reset();
    p.group.reset();
    return p;
}

// Something other than a regular file stands at the path (a directory, FIFO, device): never copied over.
bool blockedByNonFile(const std::string& path) { return save::pathKind(path) == save::PathKind::Other; }

// Puts a whole, verified copy of source at target by rename, replacing what stands there.
bool copyOver(const std::string& source, const std::string& target, const save::Permissions& permissions) {
    TempCopy temp(source, save::folderOf(target), permissions);
    if (!temp.made() || save::renameOver(temp.name(), target) != save::RenameStatus::Done) return false;
    temp.release();
    save::syncFolderOf(target);
    return true;
}

// Writes the backup's bytes into the save file itself, for a file whose other names must keep seeing it, or
// whose folder will not take or replace a name. Not whole-or-nothing, so the caller keeps the backup unless the
// file read back equal.
bool writeInPlace(const std::string& backupPath, save::File& target) {
    save::OpenStatus status;
    save::File in = save::File::openForReading(backupPath, status);
    if (status != save::OpenStatus::Ok) return false;
    const std::int64_t size = in.size();
    bool ok = copyBytes(in, size, target) && target.truncate(size) && target.sync() && sameContents(in, target);
    return target.close() && ok;
}

// Restores into an existing regular file.
bool restoreOver(const std::string& backupPath, const std::string& target) {
    // A file that cannot be written is left alone, as a modify leaves it.
    save::OpenStatus status;
    save::File existing = save::File::openForUpdate(target, status);
    if (status != save::OpenStatus::Ok) return false;
    // A rename would leave the other names of a hard-linked file with the old bytes.
    if (existing.linkCount() > 1) return writeInPlace(backupPath, existing);
    // The save file is not held while the copy is made: on Windows the hold would refuse the game its saves.
    // What the file was is noted instead, and a file the game wrote (or anyone replaced or linked) meanwhile
    // is left as it now is: the restore fails and the backup stays for another try.
    const auto before = existing.stamp();
    existing.close();
    const auto unchanged = [&] {
        existing = save::File::openForUpdate(target, status);
        return status == save::OpenStatus::Ok && before && existing.stamp() == before;
    };
    // The game goes on using the file, so the copy must take its permissions and owner.
    TempCopy temp(backupPath, save::folderOf(target), save::permissionsOf(target).value_or(modeOf(backupPath)));
    if (temp.folderRefused() || temp.permissionsRefused()) return unchanged() && writeInPlace(backupPath, existing);
    if (!temp.made() || !unchanged()) return false;
    existing.close();  // a file held open cannot be renamed over everywhere
    switch (save::renameOver(temp.name(), target)) {
    case save::RenameStatus::Done:
        temp.release();
        save::syncFolderOf(target);
        return true;
    case save::RenameStatus::NotAllowed:
        existing = save::File::openForUpdate(target, status);
        return status == save::OpenStatus::Ok && writeInPlace(backupPath, existing);
    case save::RenameStatus::Failed: return false;
    }
    return false;
}

}  // namespace

std::string backupPathFor(const std::string& savePath) { return savePath + kSuffix; }

BackupStatus makeBackup(const std::string& savePath, const std::string& backupPath) {
    if (!save::isRegularFile(savePath)) return BackupStatus::Failed;
    switch (save::pathKind(backupPath)) {
    case save::PathKind::Regular: return BackupStatus::TargetExists;
    case save::PathKind::Other: return BackupStatus::Failed;
    case save::PathKind::Missing: break;
    }
    TempCopy temp(savePath, save::folderOf(backupPath), modeOf(savePath));
    if (!temp.made()) return BackupStatus::Failed;
    // A link refuses an existing name, so a backup that appeared meanwhile is never replaced unasked.
    switch (save::linkNew(temp.name(), backupPath)) {
    case save::LinkStatus::Done: save::syncFolderOf(backupPath); return BackupStatus::Done;  // the temporary name goes with `temp`
    case save::LinkStatus::Exists: return save::isRegularFile(backupPath) ? BackupStatus::TargetExists : BackupStatus::Failed;
    case save::LinkStatus::Failed: return BackupStatus::Failed;
    case save::LinkStatus::Unsupported: break;
    }
    // Without hard links the name is taken by an empty file made only if nothing stands there, and the whole
    // copy is then renamed over that reservation. (A crash in between leaves the empty reservation, which a
    // restore refuses as no backup.)
    bool existed = false;
    save::File reservation = save::File::createNew(backupPath, existed);
    if (!reservation.isOpen()) return existed && save::isRegularFile(backupPath) ? BackupStatus::TargetExists : BackupStatus::Failed;
    reservation.close();
    if (save::renameOver(temp.name(), backupPath) != save::RenameStatus::Done) {
        save::removeFile(backupPath);  // our own empty reservation, never an earlier backup
        return BackupStatus::Failed;
    }
    temp.release();
    save::syncFolderOf(backupPath);
    return BackupStatus::Done;
}

bool replaceBackup(const std::string& savePath, const std::string& backupPath) {
    if (!save::isRegularFile(savePath) || blockedByNonFile(backupPath)) return false;
    return copyOver(savePath, backupPath, modeOf(backupPath, modeOf(savePath)));
}

bool isBackupFile(const std::string& backupPath) { return save::isRegularFile(backupPath); }

RestoreStatus restore(const std::string& backupPath, const std::string& savePath, bool deleteBackup) {
    // A backup too short to be a save file (an empty one left by a crash while it was made) would wipe the save.
    save::OpenStatus status;
    if (save::File::openForReading(backupPath, status).size() < save::kMinimumFileSize) return RestoreStatus::Failed;
    // The file the save path names: a link (the game's folder kept elsewhere) is followed and stays a link.
    const auto target = save::followLinks(savePath);
    if (!target) return RestoreStatus::Failed;

    bool restored = false;
    switch (save::pathKind(*target)) {
    case save::PathKind::Other: return RestoreStatus::Failed;  // a directory or device stays as it is
    case save::PathKind::Missing: restored = copyOver(backupPath, *target, modeOf(backupPath)); break;
    case save::PathKind::Regular: restored = restoreOver(backupPath, *target); break;
    }
    if (!restored) return RestoreStatus::Failed;
    if (deleteBackup && save::removeFile(backupPath)) save::syncFolderOf(backupPath);
    return RestoreStatus::Done;
}

}  // namespace backup
