#include "backup/backup.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "files/files.h"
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
bool copyBytes(const files::File& from, std::int64_t size, files::File& to) {
    std::vector<char> buffer(kChunk);
    return inChunks(size, [&](std::int64_t offset, std::size_t n) {
        return from.readAt(offset, buffer.data(), n) && to.writeAt(offset, buffer.data(), n);
    });
}

// Read back from the disk, byte for byte: a write that reported success may still not have landed.
bool sameContents(const files::File& a, const files::File& b) {
    const std::int64_t size = a.size();
    if (size != b.size()) return false;
    std::vector<char> ba(kChunk), bb(kChunk);
    return inChunks(size, [&](std::int64_t offset, std::size_t n) {
        return a.readAt(offset, ba.data(), n) && b.readAt(offset, bb.data(), n) && std::memcmp(ba.data(), bb.data(), n) == 0;
    });
}

bool holds(const files::File& file, const std::vector<char>& bytes) {
    if (file.size() != static_cast<std::int64_t>(bytes.size())) return false;
    std::vector<char> read(bytes.size());
    return bytes.empty() || (file.readAt(0, read.data(), read.size()) && read == bytes);
}

// Whether a file's size can be a save file's. Backup and restore refuse the same files, so that every backup
// the program makes can be restored.
enum class Fit { SaveSized, TooShort, TooLarge };
Fit fitOf(std::int64_t size) {
    if (size < save::kMinimumFileSize) return Fit::TooShort;  // an unknown size (-1) included
    return size > kLargestCopy ? Fit::TooLarge : Fit::SaveSized;
}

// Nothing when the file cannot be opened and looked at.
std::optional<Fit> fitOfFile(const std::string& path) {
    files::OpenStatus status;
    const files::File file = files::File::openForReading(path, status);
    const std::int64_t size = file.size();
    if (status != files::OpenStatus::Ok || size < 0) return std::nullopt;
    return fitOf(size);
}

// The save path and the backup path reach one file (a link of one to the other, a hard link): copying one
// onto the other would copy nothing, and deleting the backup would delete the save.
bool oneFile(const std::string& a, const std::string& b) {
    const auto idA = files::fileIdOf(a);
    return idA && idA == files::fileIdOf(b);
}

// A whole copy of a save-sized regular file under a fresh temporary name in a folder, with the given
// permissions where the file system keeps them, flushed to the disk and read back equal to its source. made()
// tells whether it worked; a failed or unused copy is removed again.
class TempCopy {
public:
    TempCopy(const std::string& source, const std::string& folder, const files::Permissions& permissions) {
        files::OpenStatus status;
        files::File in = files::File::openForReading(source, status);
        if (status != files::OpenStatus::Ok) return;
        fit_ = fitOf(in.size());
        if (fit_ != Fit::SaveSized) return;
        std::string name;
        files::File out = files::File::createTemporary(folder, name);
        if (!out.isOpen()) {
            folderRefused_ = true;
            return;
        }
        name_ = name;
        // A file system that keeps no permission bits (a FUSE FAT card) refuses them; the copy, made for
        // its owner alone, is as good a backup without them. A caller for whom they matter asks.
        permissionsRefused_ = !out.setPermissions(permissions);
        bool ok = copyBytes(in, in.size(), out) && out.sync() && sameContents(in, out);
        ok = out.close() && ok;
        made_ = ok;
        if (!ok) discard();
    }
    ~TempCopy() { discard(); }
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;

    bool made() const { return made_; }
    Fit fit() const { return fit_; }
    // The folder would not take a new file, or the copy could not be given the permissions or owner asked for;
    // as opposed to a copy that failed part-way.
    bool folderRefused() const { return folderRefused_; }
    bool permissionsRefused() const { return permissionsRefused_; }
    const std::string& name() const { return name_; }
    void release() { name_.clear(); }

private:
    void discard() {
        if (!name_.empty()) files::removeFile(name_);
        name_.clear();
    }
    std::string name_;
    Fit fit_ = Fit::SaveSized;
    bool made_ = false;
    bool folderRefused_ = false;
    bool permissionsRefused_ = false;
};

// The permission bits of a file, or the fallback's; a copy of ours belongs to whoever makes it.
files::Permissions modeOf(const std::string& path, const files::Permissions& fallback = {}) {
    files::Permissions p = files::permissionsOf(path).value_or(fallback);
    p.owner.reset();
    p.group.reset();
    return p;
}

// Something other than a regular file stands at the path (a directory, FIFO, device): never copied over.
bool blockedByNonFile(const std::string& path) { return files::pathKind(path) == files::PathKind::Other; }

// An empty regular file: the name a backup without hard links reserved before it was killed.
bool isEmptyFile(const std::string& path) {
    files::OpenStatus status;
    const files::File file = files::File::openForReading(path, status);
    return status == files::OpenStatus::Ok && file.size() == 0;
}

// Puts a whole, verified copy of source at target by rename, replacing what stands there.
bool copyOver(const std::string& source, const std::string& target, const files::Permissions& permissions) {
    TempCopy temp(source, files::folderOf(target), permissions);
    if (!temp.made() || files::renameOver(temp.name(), target) != files::RenameStatus::Done) return false;
    temp.release();
    files::syncFolderOf(target);
    return true;
}

// Writes the backup's bytes into the save file itself, for a file whose other names must keep seeing it, or
// whose folder will not take or replace a name. That is not whole-or-nothing, so the file's old bytes are kept
// and written back if the new ones do not read back equal: the save file then holds its old bytes again, or,
// should that fail too, something no one can vouch for.
RestoreStatus writeInPlace(const std::string& backupPath, files::File& target) {
    files::OpenStatus status;
    files::File in = files::File::openForReading(backupPath, status);
    if (status != files::OpenStatus::Ok) return RestoreStatus::Failed;
    const std::int64_t size = in.size();
    if (fitOf(size) != Fit::SaveSized) return fitOf(size) == Fit::TooShort ? RestoreStatus::NotASaveFile : RestoreStatus::Failed;
    const std::int64_t oldSize = target.size();
    if (oldSize < 0 || oldSize > kLargestCopy) return RestoreStatus::Failed;  // nothing written
    std::vector<char> old(static_cast<std::size_t>(oldSize));
    if (!old.empty() && !target.readAt(0, old.data(), old.size())) return RestoreStatus::Failed;

    if (copyBytes(in, size, target) && target.truncate(size) && target.sync() && sameContents(in, target))
        return target.close() ? RestoreStatus::Done : RestoreStatus::Unverified;
    const bool putBack = (old.empty() || target.writeAt(0, old.data(), old.size())) && target.truncate(oldSize) &&
                         target.sync() && holds(target, old);
    return target.close() && putBack ? RestoreStatus::Failed : RestoreStatus::Unverified;
}

// Restores into an existing regular file.
RestoreStatus restoreOver(const std::string& backupPath, const std::string& target) {
    // A file that cannot be written is left alone, as a modify leaves it.
    files::OpenStatus status;
    files::File existing = files::File::openForUpdate(target, status);
    if (status != files::OpenStatus::Ok) return RestoreStatus::Failed;
    // A rename would leave the other names of a hard-linked file with the old bytes.
    if (existing.linkCount() > 1) return writeInPlace(backupPath, existing);
    // The save file is not held while the copy is made: on Windows the hold would refuse the game its saves.
    // What the file was is noted instead, and a file the game wrote (or anyone replaced or linked) meanwhile
    // is left as it now is: the restore fails and the backup stays for another try.
    const auto before = existing.stamp();
    existing.close();
    const auto unchanged = [&] {
        existing = files::File::openForUpdate(target, status);
        return status == files::OpenStatus::Ok && before && existing.stamp() == before;
    };
    // The game goes on using the file, so the copy must take its permissions and owner.
    TempCopy temp(backupPath, files::folderOf(target), files::permissionsOf(target).value_or(modeOf(backupPath)));
    if (temp.fit() != Fit::SaveSized) return temp.fit() == Fit::TooShort ? RestoreStatus::NotASaveFile : RestoreStatus::Failed;
    if (temp.folderRefused() || temp.permissionsRefused())
        return unchanged() ? writeInPlace(backupPath, existing) : RestoreStatus::Failed;
    if (!temp.made() || !unchanged()) return RestoreStatus::Failed;
    existing.close();  // a file held open cannot be renamed over everywhere
    switch (files::renameOver(temp.name(), target)) {
    case files::RenameStatus::Done:
        temp.release();
        files::syncFolderOf(target);
        return RestoreStatus::Done;
    case files::RenameStatus::NotAllowed:
        existing = files::File::openForUpdate(target, status);
        return status == files::OpenStatus::Ok ? writeInPlace(backupPath, existing) : RestoreStatus::Failed;
    case files::RenameStatus::Failed: return RestoreStatus::Failed;
    }
    return RestoreStatus::Failed;
}

}  // namespace

std::string backupPathFor(const std::string& savePath) { return savePath + kSuffix; }

BackupStatus makeBackup(const std::string& savePath, const std::string& backupPath) {
    const auto fit = fitOfFile(savePath);
    if (!fit) return BackupStatus::Failed;  // no regular file, or one that cannot be read
    switch (*fit) {
    case Fit::TooShort: return BackupStatus::NotASaveFile;
    case Fit::TooLarge: return BackupStatus::Failed;
    case Fit::SaveSized: break;
    }
    if (oneFile(savePath, backupPath)) return BackupStatus::Failed;
    switch (files::pathKind(backupPath)) {
    case files::PathKind::Regular:
        // An empty file is the name a killed backup reserved: no backup, and ours to take over.
        if (!isEmptyFile(backupPath)) return BackupStatus::TargetExists;
        return copyOver(savePath, backupPath, modeOf(savePath)) ? BackupStatus::Done : BackupStatus::Failed;
    case files::PathKind::Other: return BackupStatus::Failed;
    case files::PathKind::Missing: break;
    }
    TempCopy temp(savePath, files::folderOf(backupPath), modeOf(savePath));
    if (temp.fit() == Fit::TooShort) return BackupStatus::NotASaveFile;  // cut short since the look above
    if (!temp.made()) return BackupStatus::Failed;
    // A link refuses an existing name, so a backup that appeared meanwhile is never replaced unasked.
    switch (files::linkNew(temp.name(), backupPath)) {
    case files::LinkStatus::Done: files::syncFolderOf(backupPath); return BackupStatus::Done;  // the temporary name goes with `temp`
    case files::LinkStatus::Exists: return files::isRegularFile(backupPath) ? BackupStatus::TargetExists : BackupStatus::Failed;
    case files::LinkStatus::Failed: return BackupStatus::Failed;
    case files::LinkStatus::Unsupported: break;
    }
    // Without hard links the name is taken by an empty file made only if nothing stands there, and the whole
    // copy is then renamed over that reservation. (A crash in between leaves the empty reservation, which is
    // never taken for a backup, and which the next backup takes over.)
    bool existed = false;
    files::File reservation = files::File::createNew(backupPath, existed);
    if (!reservation.isOpen()) return existed && files::isRegularFile(backupPath) ? BackupStatus::TargetExists : BackupStatus::Failed;
    reservation.close();
    if (files::renameOver(temp.name(), backupPath) != files::RenameStatus::Done) {
        files::removeFile(backupPath);  // our own empty reservation, never an earlier backup
        return BackupStatus::Failed;
    }
    temp.release();
    files::syncFolderOf(backupPath);
    return BackupStatus::Done;
}

bool replaceBackup(const std::string& savePath, const std::string& backupPath) {
    if (!files::isRegularFile(savePath) || blockedByNonFile(backupPath) || oneFile(savePath, backupPath)) return false;
    return copyOver(savePath, backupPath, modeOf(backupPath, modeOf(savePath)));
}

bool isBackupFile(const std::string& backupPath) { return files::isRegularFile(backupPath) && !isEmptyFile(backupPath); }

void clearLeftovers(const std::string& savePath, const std::string& backupPath) {
    std::vector<std::string> folders = {files::folderOf(backupPath)};
    if (const auto target = files::followLinks(savePath)) folders.push_back(files::folderOf(*target));
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0 && folders[i] == folders[0]) continue;
        std::string removed;
        for (const std::string& leftover : files::temporariesIn(folders[i]))
            if (files::removeFile(leftover)) removed = leftover;
        if (!removed.empty()) files::syncFolderOf(removed);
    }
    if (isEmptyFile(backupPath) && files::removeFile(backupPath)) files::syncFolderOf(backupPath);
}

RestoreStatus restore(const std::string& backupPath, const std::string& savePath, bool deleteBackup) {
    // A backup too short to be a save file (an empty one left by a crash while it was made) would wipe the save.
    const auto fit = fitOfFile(backupPath);
    if (!fit) return RestoreStatus::Failed;
    switch (*fit) {
    case Fit::TooShort: return RestoreStatus::NotASaveFile;
    case Fit::TooLarge: return RestoreStatus::Failed;
    case Fit::SaveSized: break;
    }
    // The file the save path names: a link (the game's folder kept elsewhere) is followed and stays a link.
    const auto target = files::followLinks(savePath);
    if (!target || oneFile(backupPath, *target)) return RestoreStatus::Failed;

    RestoreStatus restored = RestoreStatus::Failed;
    switch (files::pathKind(*target)) {
    case files::PathKind::Other: return RestoreStatus::Failed;  // a directory or device stays as it is
    case files::PathKind::Missing:
        restored = copyOver(backupPath, *target, modeOf(backupPath)) ? RestoreStatus::Done : RestoreStatus::Failed;
        break;
    case files::PathKind::Regular: restored = restoreOver(backupPath, *target); break;
    }
    if (restored != RestoreStatus::Done) return restored;
    if (deleteBackup && files::removeFile(backupPath)) files::syncFolderOf(backupPath);
    return RestoreStatus::Done;
}

BackupOutcome backUpCommand(const std::string& savePath, const std::string& backupPath,
                            const std::function<bool()>& replaceAgreed) {
    if (!files::pathExists(savePath)) return BackupOutcome::NoSaveFile;
    clearLeftovers(savePath, backupPath);
    switch (makeBackup(savePath, backupPath)) {
    case BackupStatus::Done: return BackupOutcome::Done;
    case BackupStatus::TargetExists:
        return replaceAgreed() && replaceBackup(savePath, backupPath) ? BackupOutcome::Done : BackupOutcome::Cancelled;
    case BackupStatus::NotASaveFile: return BackupOutcome::NotASaveFile;
    case BackupStatus::Failed: return BackupOutcome::Cancelled;
    }
    return BackupOutcome::Cancelled;
}

RestoreOutcome restoreCommand(const std::string& savePath, const std::string& backupPath,
                              const std::function<bool()>& restoreAgreed, const std::function<bool()>& deleteAgreed) {
    clearLeftovers(savePath, backupPath);
    if (!isBackupFile(backupPath)) return RestoreOutcome::NoBackup;
    if (!restoreAgreed()) return RestoreOutcome::NotAgreed;
    const bool deleteBackup = deleteAgreed();
    switch (restore(backupPath, savePath, deleteBackup)) {
    case RestoreStatus::Done: return RestoreOutcome::Done;
    case RestoreStatus::NotASaveFile: return RestoreOutcome::NotASaveFile;
    case RestoreStatus::Failed: return RestoreOutcome::Failed;
    case RestoreStatus::Unverified: return RestoreOutcome::Unverified;
    }
    return RestoreOutcome::Failed;
}

}  // namespace backup
