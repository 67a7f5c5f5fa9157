// The backup beside the save file, and putting it back. Neither operation looks inside the save data, and
// neither ever leaves a file half-written under its own name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "files/files.h"

namespace backup {

// What the backup's name adds to the end of the save file's (UTF-8).
inline constexpr char kBackupSuffix[] = "_みずたまぐるまバックアップ";
// The save path with kBackupSuffix appended to the whole of it.
std::string backupPathFor(const std::string& savePath);

// The largest file copied or restored: no save file is larger.
inline constexpr std::int64_t kLargestCopy = files::kLargestFile;

enum class BackupStatus {
    Done,
    TargetExists,  // an earlier backup stands there; it is left as it was
    NotASaveFile,  // shorter than a save file: a backup of it could never be restored
    Held,          // another program holds the save file, or the backup to be replaced, open and lets no one read
                   // or replace it (the game may be running); nothing changed
    InUse,         // another copy of this program is writing the save file in place right now, and did not finish
                   // within a command's wait; nothing changed
    Failed,        // the save file is no regular file, cannot be read or is far too large, the backup path names
                   // the save file itself, or the folder refuses the copy
};

// A whole copy of the save file under the backup path, which must not exist yet (an empty file there is the
// name reserved by a run that was killed, and is taken over).
BackupStatus makeBackup(const std::string& savePath, const std::string& backupPath);

// Replaces an existing backup with a whole new copy; on failure the old backup is as it was.
bool replaceBackup(const std::string& savePath, const std::string& backupPath);

// True when the path names a backup that can be restored: an existing regular file that is not empty (an
// empty one is a name reserved by a backup that was killed).
bool isBackupFile(const std::string& backupPath);

// Removes what a killed backup or restore left beside the save file and its backup: temporary copies, and an
// empty reservation under the backup's name. (A restore in place half done is put back by the next open of the
// save file, as every command opens it.)
void clearLeftovers(const std::string& savePath, const std::string& backupPath);

enum class RestoreStatus {
    Done,
    DoneBackupKept,  // restored, but the backup that was to be deleted could not be
    NotASaveFile,  // the backup is shorter than a save file; nothing was touched
    Held,          // another program holds the save file or the backup open and lets no one write or read it (the
                   // game may be running): the save file is as it was, and the backup is kept
    Failed,        // the save file is as it was, and the backup is kept
    Unverified,    // written in place, the save file could not be made to read back either as the backup or as
                   // it was: what it holds is unknown; the backup is kept
};

// Puts the backup's bytes into the file the save path names (a symbolic link is followed and stays a link;
// a missing file is made). A whole copy, read back equal to the backup, is renamed over it; where a rename
// would split hard links, or the folder takes no new file, the bytes are written into the file itself and read
// back, through a journal so that a kill leaves the old bytes or the backup's, never a mix. The backup is
// deleted, when asked, only after that. A save file that cannot be written is left alone, and a backup and a save file that are one file on
// the disk are never touched.
RestoreStatus restore(const std::string& backupPath, const std::string& savePath, bool deleteBackup);

// The commands as the window runs them, questions included, so that anything else that runs them (the crash
// test's driver) runs exactly the same steps. Each question is asked only where the window asks it. They take
// the paths the player named and act on the files the game sees through them (files::seenPath: on Windows,
// the VirtualStore's copies where the game has them).

// Cancelled: an earlier backup stands and the player would not have it replaced. Stopped: the first copy could
// not be made for any cause but an earlier backup (the save held by another program, a folder that refuses the
// copy, a save path naming a folder); nothing was asked or tried after it. Held and Failed: the player agreed to
// replace the earlier backup and the new copy could not be made; the earlier backup is as it was. Held also:
// another copy of the program was at work on the save for longer than a moment, and nothing was asked or done.
// Each command holds the save against the commands of other copies of the program from its first look to its
// last write (files::lockForCommand).
enum class BackupOutcome { NoSaveFile, Done, Cancelled, NotASaveFile, Stopped, Held, Failed };
BackupOutcome backUpCommand(const std::string& savePath, const std::string& backupPath,
                            const std::function<bool()>& replaceAgreed);

// Held: another program holds the save or the backup open, or another copy of this one was at work on the save
// for longer than a moment (nothing was asked or done then).
enum class RestoreOutcome { NoBackup, NotAgreed, Done, DoneBackupKept, Failed, NotASaveFile, Held, Unverified };
RestoreOutcome restoreCommand(const std::string& savePath, const std::string& backupPath,
                              const std::function<bool()>& restoreAgreed, const std::function<bool()>& deleteAgreed);

}  // namespace backup
