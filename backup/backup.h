// The backup beside the save file, and putting it back. Neither operation looks inside the save data, and
// neither ever leaves a file half-written under its own name.
#pragma once

#include <string>

namespace backup {

// The save path with "_みずたまぐるまバックアップ" appended to the whole of it (UTF-8).
std::string backupPathFor(const std::string& savePath);

enum class BackupStatus {
    Done,
    TargetExists,  // an earlier backup stands there; it is left as it was
    Failed,        // the save file is no regular file or cannot be read, or the folder refuses the copy
};

// A whole copy of the save file under the backup path, which must not exist yet.
BackupStatus makeBackup(const std::string& savePath, const std::string& backupPath);

// Replaces an existing backup with a whole new copy; on failure the old backup is as it was.
bool replaceBackup(const std::string& savePath, const std::string& backupPath);

// True when the path names a backup that can be restored: an existing regular file.
bool isBackupFile(const std::string& backupPath);

enum class RestoreStatus {
    Done,
    Failed,  // the save file is as it was, and the backup is kept
};

// Replaces (or recreates) the save file whole with the backup's bytes. The backup is deleted, when asked,
// only after the save file has been read back equal to it.
RestoreStatus restore(const std::string& backupPath, const std::string& savePath, bool deleteBackup);

}  // namespace backup
