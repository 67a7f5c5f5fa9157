#include "backup/backup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "save/file.h"

namespace backup {
namespace {

const std::string kSuffix = "_みずたまぐるまバックアップ";

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename or link that named a file last; without it a crash can lose the new name.
void syncFolder(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A whole copy of a regular file under a fresh temporary name in the target's folder, flushed to the disk.
// made() tells whether it worked; a failed or unused copy is removed again.
class TempCopy {
public:
    TempCopy(const std::string& source, const std::string& target, int mode) {
        save::OpenStatus status;
        save::File in = save::File::openForReading(source, status);
        if (status != save::OpenStatus::Ok) return;

        std::string pattern = folderOf(target) + "/.mizutamaguruma-XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) return;
        name_ = pattern;
        bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
        // A replaced file keeps its owner where the system lets us (it does for root, the case that matters).
        struct stat existing;
        if (::stat(target.c_str(), &existing) == 0 && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        }
        std::vector<char> buffer(1 << 16);
        for (std::int64_t offset = 0; ok;) {
            const ssize_t n = ::pread(in.descriptor(), buffer.data(), buffer.size(), offset);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            for (ssize_t done = 0; ok && done < n;) {
                const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                ok = w > 0;
                if (ok) done += w;
            }
            offset += n;
        }
        ok = ok && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = in.close() && ok;
        if (!ok) discard();
    }
    ~TempCopy() { discard(); }
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;

    bool made() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    void discard() {
        if (!name_.empty()) ::unlink(name_.c_str());
        name_.clear();
    }
    void release() { name_.clear(); }

private:
    std::string name_;
};

int modeOf(const std::string& path, int fallback) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : fallback;
}

// Something other than a regular file stands at the path (a directory, FIFO, device): never copied over.
bool blockedByNonFile(const std::string& path) { return save::pathExists(path) && !save::isRegularFile(path); }

bool sameContents(const std::string& a, const std::string& b) {
    save::OpenStatus sa, sb;
    save::File fa = save::File::openForReading(a, sa);
    save::File fb = save::File::openForReading(b, sb);
    if (sa != save::OpenStatus::Ok || sb != save::OpenStatus::Ok || fa.size() != fb.size()) return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    const std::int64_t size = fa.size();
    for (std::int64_t offset = 0; offset < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - offset, static_cast<std::int64_t>(ba.size())));
        if (!fa.readAt(offset, ba.data(), n) || !fb.readAt(offset, bb.data(), n)) return false;
        if (std::memcmp(ba.data(), bb.data(), n) != 0) return false;
        offset += static_cast<std::int64_t>(n);
    }
    return true;
}

// Puts a whole copy of source at target by rename, replacing what stands there.
bool copyOver(const std::string& source, const std::string& target, int mode) {
    TempCopy temp(source, target, mode);
    if (!temp.made()) return false;
    if (::rename(temp.name().c_str(), target.c_str()) != 0) return false;
    temp.release();
    syncFolder(target);
    return true;
}

}  // namespace

std::string backupPathFor(const std::string& savePath) { return savePath + kSuffix; }

BackupStatus makeBackup(const std::string& savePath, const std::string& backupPath) {
    if (!save::isRegularFile(savePath)) return BackupStatus::Failed;
    if (blockedByNonFile(backupPath)) return BackupStatus::Failed;
    if (save::pathExists(backupPath)) return BackupStatus::TargetExists;
    TempCopy temp(savePath, backupPath, modeOf(savePath, 0644));
    if (!temp.made()) return BackupStatus::Failed;
    // link() refuses an existing name, so a backup that appeared meanwhile is never replaced unasked.
    if (::link(temp.name().c_str(), backupPath.c_str()) != 0) {
        const bool exists = errno == EEXIST;
        return exists && save::isRegularFile(backupPath) ? BackupStatus::TargetExists : BackupStatus::Failed;
    }
    syncFolder(backupPath);
    return BackupStatus::Done;  // the temporary name goes with `temp`
}

bool replaceBackup(const std::string& savePath, const std::string& backupPath) {
    if (!save::isRegularFile(savePath) || blockedByNonFile(backupPath)) return false;
    return copyOver(savePath, backupPath, modeOf(backupPath, modeOf(savePath, 0644)));
}

bool isBackupFile(const std::string& backupPath) { return save::isRegularFile(backupPath); }

RestoreStatus restore(const std::string& backupPath, const std::string& savePath, bool deleteBackup) {
    if (!isBackupFile(backupPath)) return RestoreStatus::Failed;
    // Only a regular save file or none is replaced: a directory or device at the save path stays.
    if (blockedByNonFile(savePath)) return RestoreStatus::Failed;
    // The game goes on using the file, so it keeps its permissions where it had any.
    if (!copyOver(backupPath, savePath, modeOf(savePath, modeOf(backupPath, 0644)))) return RestoreStatus::Failed;
    if (!sameContents(backupPath, savePath)) return RestoreStatus::Failed;
    if (deleteBackup && ::unlink(backupPath.c_str()) == 0) syncFolder(backupPath);
    return RestoreStatus::Done;
}

}  // namespace backup
