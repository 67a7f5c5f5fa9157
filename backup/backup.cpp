#include "backup/backup.h"

#include <optional>
#include <string>
#include <vector>

#include "files/command_lock.h"
#include "files/files.h"
#include "save/layout.h"

namespace backup {
namespace {

// Whether a file's size can be a save file's. Backup and restore refuse the same files, so that every backup
// the program makes can be restored.
enum class Fit { SaveSized, TooShort, TooLarge };
Fit fitOf(std::int64_t size) {
    if (size < save::kMinimumFileSize) return Fit::TooShort;  // an unknown size (-1) included
    return size > kLargestCopy ? Fit::TooLarge : Fit::SaveSized;
}

// A file read whole, once: the copy is made of these very bytes and checked against them, whatever happens to
// the file meanwhile.
struct Source {
    std::optional<Fit> fit;  // nothing when the file could not be opened and looked at
    std::string bytes;       // the whole file, when it is save-sized and could be read
    bool read = false;
    bool held = false;   // another program would not let it be opened
    bool inUse = false;  // of those, another copy of this program, writing it in place
};

Source readSource(const std::string& path) {
    Source source;
    files::OpenStatus status;
    const files::File file = files::openForCommand(path, files::Access::Read, status);
    const std::int64_t size = file.size();
    source.held = status == files::OpenStatus::Held || status == files::OpenStatus::InUse;
    source.inUse = status == files::OpenStatus::InUse;
    if (status != files::OpenStatus::Ok || size < 0) return source;
    source.fit = fitOf(size);
    if (source.fit != Fit::SaveSized) return source;
    if (auto bytes = files::readAll(file, kLargestCopy)) {
        source.bytes = std::move(*bytes);
        source.read = fitOf(static_cast<std::int64_t>(source.bytes.size())) == Fit::SaveSized;
        if (!source.read) source.fit = fitOf(static_cast<std::int64_t>(source.bytes.size()));  // cut since the look
    }
    return source;
}

// Whether two paths reach one file (a link of one to the other, a hard link): copying one onto the other
// would copy nothing, and deleting the backup would delete the save. Unknown when the system would not say,
// which no command takes for "no".
enum class Same { No, Yes, Unknown };
Same sameFile(const std::string& a, const std::string& b) {
    const files::PathKind ka = files::pathKind(a), kb = files::pathKind(b);
    if (ka == files::PathKind::Unknown || kb == files::PathKind::Unknown) return Same::Unknown;
    if (ka == files::PathKind::Missing || kb == files::PathKind::Missing) return Same::No;
    const auto idA = files::fileIdOf(a), idB = files::fileIdOf(b);
    if (!idA || !idB) return Same::Unknown;
    return idA == idB ? Same::Yes : Same::No;
}

// The permission bits of a file for a copy of ours, which belongs to whoever makes it; the fallback's where no
// file is there. Nothing where the system would not tell.
std::optional<files::Permissions> modeFor(const std::string& path, const files::Permissions& fallback) {
    if (auto p = files::permissionsOf(path)) {
        p->owner.reset();
        p->group.reset();
        return p;
    }
    if (files::pathKind(path) == files::PathKind::Missing) return fallback;
    return std::nullopt;
}

// An empty regular file: the name a backup without hard links reserved before it was killed.
bool isEmptyFile(const std::string& path) {
    files::OpenStatus status;
    const files::File file = files::File::openForReading(path, status);
    return status == files::OpenStatus::Ok && file.size() == 0;
}

RestoreStatus restoredStatus(files::WholeStatus status) {
    switch (status) {
    case files::WholeStatus::Done: return RestoreStatus::Done;
    case files::WholeStatus::Unverified: return RestoreStatus::Unverified;
    case files::WholeStatus::Held: return RestoreStatus::Held;
    default: return RestoreStatus::Failed;
    }
}

}  // namespace

std::string backupPathFor(const std::string& savePath) { return savePath + kBackupSuffix; }

BackupStatus makeBackup(const std::string& savePath, const std::string& backupPath) {
    const Source source = readSource(savePath);
    if (source.inUse) return BackupStatus::InUse;
    if (source.held) return BackupStatus::Held;
    if (!source.fit) return BackupStatus::Failed;  // no regular file, or one that cannot be read
    if (source.fit == Fit::TooShort) return BackupStatus::NotASaveFile;
    if (!source.read) return BackupStatus::Failed;
    if (sameFile(savePath, backupPath) != Same::No) return BackupStatus::Failed;
    const auto mode = modeFor(savePath, {});
    if (!mode) return BackupStatus::Failed;
    switch (files::createWith(backupPath, source.bytes, files::WholeOptions{*mode, false, {}})) {
    case files::WholeStatus::Done: return BackupStatus::Done;
    case files::WholeStatus::Exists: return BackupStatus::TargetExists;
    case files::WholeStatus::Held: return BackupStatus::Held;
    default: return BackupStatus::Failed;
    }
}

namespace {

// Done, Held or Failed.
BackupStatus replaceWhole(const std::string& savePath, const std::string& backupPath) {
    const Source source = readSource(savePath);
    if (source.held) return BackupStatus::Held;
    if (!source.read || sameFile(savePath, backupPath) != Same::No) return BackupStatus::Failed;
    const auto saveMode = modeFor(savePath, {});
    const auto mode = saveMode ? modeFor(backupPath, *saveMode) : std::nullopt;
    if (!mode || files::pathKind(backupPath) != files::PathKind::Regular) return BackupStatus::Failed;
    // The backup is this program's own copy, which no one else uses: replaced whole, never written in place.
    files::WholeOptions options;
    options.permissions = *mode;
    options.inPlaceWhereNeeded = false;
    switch (files::writeWhole(backupPath, source.bytes, options)) {
    case files::WholeStatus::Done: return BackupStatus::Done;
    case files::WholeStatus::Held: return BackupStatus::Held;
    default: return BackupStatus::Failed;
    }
}

}  // namespace

bool replaceBackup(const std::string& savePath, const std::string& backupPath) {
    return replaceWhole(savePath, backupPath) == BackupStatus::Done;
}

// Another user's file under the backup's name in a folder everyone may write in is none of the player's backups:
// restoring it would put that user's bytes into the player's save.
bool isBackupFile(const std::string& backupPath) {
    return files::isRegularFile(backupPath) && !isEmptyFile(backupPath) && files::isTheirsToTake(backupPath);
}

void clearLeftovers(const std::string& savePath, const std::string& backupPath) {
    std::vector<std::string> folders = {files::folderOf(backupPath)};
    if (const auto target = files::followLinks(savePath)) folders.push_back(files::folderOf(*target));
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0 && folders[i] == folders[0]) continue;
        files::clearTemporariesIn(folders[i]);
    }
    if (isEmptyFile(backupPath) && files::removeFile(backupPath)) files::syncFolderOf(backupPath);
}

RestoreStatus restore(const std::string& backupPath, const std::string& savePath, bool deleteBackup) {
    // A backup too short to be a save file (an empty one left by a crash while it was made) would wipe the save.
    const Source source = readSource(backupPath);
    if (source.held) return RestoreStatus::Held;
    if (!source.fit) return RestoreStatus::Failed;
    if (source.fit == Fit::TooShort) return RestoreStatus::NotASaveFile;
    if (!source.read) return RestoreStatus::Failed;
    // The file the save path names: a link (the game's folder kept elsewhere) is followed and stays a link.
    const auto target = files::followLinks(savePath);
    if (!target || sameFile(backupPath, *target) != Same::No) return RestoreStatus::Failed;

    files::WholeOptions options;
    switch (files::pathKind(*target)) {
    case files::PathKind::Other:
    case files::PathKind::Unknown: return RestoreStatus::Failed;  // a directory or device stays as it is
    case files::PathKind::Missing: {
        const auto mode = modeFor(backupPath, {});
        if (!mode) return RestoreStatus::Failed;
        options.permissions = *mode;
        break;
    }
    case files::PathKind::Regular: {
        // The game goes on using the file, so a copy must take its permissions and owner; and a file the game
        // wrote (or anyone replaced or linked) while the copy was made is left as it now is: the restore fails
        // and the backup stays for another try.
        const auto permissions = files::permissionsOf(*target);
        if (!permissions) return RestoreStatus::Failed;
        options.permissions = *permissions;
        options.permissionsRequired = true;
        options.onlyWhileUnchanged = true;
        break;
    }
    }
    const RestoreStatus restored = restoredStatus(files::writeWhole(*target, source.bytes, options));
    if (restored != RestoreStatus::Done || !deleteBackup) return restored;
    // The player asked for the backup to go: a deletion that failed is said, not passed over.
    if (!files::removeFile(backupPath)) return RestoreStatus::DoneBackupKept;
    files::syncFolderOf(backupPath);
    return RestoreStatus::Done;
}

BackupOutcome backUpCommand(const std::string& savePath, const std::string& backupPath,
                            const std::function<bool()>& replaceAgreed) {
    // The whole command, question included, holds the save against the commands of another copy of the program:
    // a restore there could otherwise take away the backup this one reports made.
    files::LockStatus locked;
    const files::CommandLock lock = files::lockForCommand(savePath, locked);
    if (locked == files::LockStatus::Busy) return BackupOutcome::Held;
    if (locked == files::LockStatus::Failed) return BackupOutcome::Stopped;
    // The files the game sees (on Windows, VirtualStore copies where it has them): the save it reads, and the
    // backup beside it where a write of the game's would go.
    const auto source = files::seenPath(savePath, files::Use::Read);
    if (!source) return BackupOutcome::Stopped;
    if (!files::pathExists(*source)) return BackupOutcome::NoSaveFile;
    const auto target = files::seenPath(backupPath, files::Use::Write);
    if (!target) return BackupOutcome::Stopped;
    clearLeftovers(*source, *target);
    switch (makeBackup(*source, *target)) {
    case BackupStatus::Done: return BackupOutcome::Done;
    case BackupStatus::NotASaveFile: return BackupOutcome::NotASaveFile;
    // Another copy at work on it is said as at the lock; anything else that kept the first copy from being made
    // stops the backup.
    case BackupStatus::InUse: return BackupOutcome::Held;
    case BackupStatus::Held:
    case BackupStatus::Failed: return BackupOutcome::Stopped;
    case BackupStatus::TargetExists: break;
    }
    if (!replaceAgreed()) return BackupOutcome::Cancelled;
    // After a yes the player expects the new copy: a copy that could not be made is said as such.
    switch (replaceWhole(*source, *target)) {
    case BackupStatus::Done: return BackupOutcome::Done;
    case BackupStatus::NotASaveFile: return BackupOutcome::NotASaveFile;
    case BackupStatus::Held:
    case BackupStatus::InUse: return BackupOutcome::Held;
    case BackupStatus::TargetExists:
    case BackupStatus::Failed: return BackupOutcome::Failed;
    }
    return BackupOutcome::Failed;
}

RestoreOutcome restoreCommand(const std::string& savePath, const std::string& backupPath,
                              const std::function<bool()>& restoreAgreed, const std::function<bool()>& deleteAgreed) {
    files::LockStatus locked;
    const files::CommandLock lock = files::lockForCommand(savePath, locked);
    if (locked == files::LockStatus::Busy) return RestoreOutcome::Held;
    if (locked == files::LockStatus::Failed) return RestoreOutcome::Failed;
    // The files the game sees (on Windows, VirtualStore copies where it has them): the backup it reads, which is
    // also the one a deletion reaches, and the save as it reads it until the write.
    const auto source = files::seenPath(backupPath, files::Use::Read);
    const auto save = files::seenPath(savePath, files::Use::Read);
    if (!source || !save) return RestoreOutcome::Failed;
    // The save opened as every command opens it, before anything is asked: a restore in place into it that was
    // cut off is put back, and one that cannot be is said at once.
    files::OpenStatus opened;
    files::openForCommand(*save, files::Access::Read, opened);
    if (opened == files::OpenStatus::Unsettled) return RestoreOutcome::Failed;
    // Written in place by another copy right now, and waited for once already: in use.
    if (opened == files::OpenStatus::InUse) return RestoreOutcome::Held;
    clearLeftovers(*save, *source);
    // A backup the system would not say anything about is not taken for a missing one.
    if (files::pathKind(*source) == files::PathKind::Unknown) return RestoreOutcome::Failed;
    if (!isBackupFile(*source)) return RestoreOutcome::NoBackup;
    if (!restoreAgreed()) return RestoreOutcome::NotAgreed;
    const bool deleteBackup = deleteAgreed();
    // Where the game's own write of the save goes.
    const auto target = files::seenPath(savePath, files::Use::Write);
    if (!target) return RestoreOutcome::Failed;
    switch (restore(*source, *target, deleteBackup)) {
    case RestoreStatus::Done: return RestoreOutcome::Done;
    case RestoreStatus::DoneBackupKept: return RestoreOutcome::DoneBackupKept;
    case RestoreStatus::NotASaveFile: return RestoreOutcome::NotASaveFile;
    case RestoreStatus::Held: return RestoreOutcome::Held;
    case RestoreStatus::Failed: return RestoreOutcome::Failed;
    case RestoreStatus::Unverified: return RestoreOutcome::Unverified;
    }
    return RestoreOutcome::Failed;
}

}  // namespace backup
