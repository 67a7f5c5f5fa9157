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
    Failed,  // the save file is as it was, or the backup is kept to try again
};

// Puts the backup's bytes into the file the save path names (a symbolic link is followed and stays a link;
// a missing file is made). A whole copy, read back equal to the backup, is renamed over it; where a rename
// would split hard links, or the folder takes no new file, the bytes are written into the file itself and read
// back. The backup is deleted, when asked, only after that. A save file that cannot be written is left alone,
// and a backup too short to be a save file is never restored.
RestoreStatus restore(const std::string& backupPath, const std::string& savePath, bool deleteBackup);

}  // namespace backup
