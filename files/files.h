// The file layer: the program's reads, writes and looks at the player's files and at its own (the settings, the
// journals), and the listings of the folders the search goes through, one source per platform. (The window's
// dialogs, its looks at a path it shows and its watch on the save file go through Qt.) What is true of every
// caller that goes through here:
//
// - A path is text: the system's own bytes on POSIX, UTF-8 on Windows, where it reaches the system as UTF-16
//   through the wide calls only (never the ANSI code page, which would lose a Japanese name on a Western Windows).
//   A path that holds a zero byte names nothing (the system would read it only up to that byte, as another path),
//   and so does, on Windows, one that is no UTF-8; a Windows device (NUL, CON, \\.\...) is never opened.
// - A bad path neither hangs the program nor passes for a file: what a path names is looked at before it is
//   opened, so a FIFO or a device is never opened and a folder is never taken for a file.
// - Every failure of a look, a read, a write, a file's flush, a link, a rename or a close reaches the caller, and
//   a read or a write is whole or reported failed. What the system would not tell (an I/O error, no right to
//   look) is never taken for absence.
// - Links are followed as the system follows them. Where the program follows one itself (to write beside the file
//   it leads to, which writeWhole does, keeping the link), it takes the kernel's rule: in a folder anyone may write
//   in that keeps each file to its owner (/tmp), a link is followed only when it is the follower's or the folder
//   owner's; and it gives up after 40 links (on Windows, 63 reparse points), which also ends a loop.
// - A file opened for a command (openForCommand) has first had any write in place of it that was cut off (a kill,
//   a power cut) put back from its journal, so no command reads or writes a file half-written.
// - A player's file is written whole (writeWhole, replaceWith, createWith): a kill or a power cut at any point
//   leaves its old bytes or the new ones (a rewrite in place that was cut off is put back by the next open for a
//   command), and no write is reported done before the file reads back as the bytes.
// - The files this program makes for a moment (whole copies beside a player's file, journals) are locked from
//   their making while they are open, so another copy of the program leaves them alone, and one it finds
//   unlocked later is a leftover of a run that was killed. A command that holds lockForCommand (command_lock.h)
//   is the only one of any copy of the program at work on its file.
// - On Windows, a caller asks seenPath which file the game sees through a path (its VirtualStore copy).
// - A test may have the system's answer to an open, a look, a read, a write, a link, a rename and the like fail
//   as a full disk or a broken device would, or have another program act on a file just before it: faults.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace files {

// The largest file this program reads whole or writes: a save file is about 30 KB and a settings file far less,
// so a larger file is none of them, and is neither loaded, copied, restored nor rewritten (a copy of gigabytes
// would hold the window for many seconds and fill the disk). A rewrite in place of more is refused here, so no
// journal holds more.
inline constexpr std::int64_t kLargestFile = std::int64_t{16} << 20;

enum class PathKind {
    Missing,  // nothing there; a symbolic link to nothing counts as nothing
    Regular,  // a regular file, links followed
    Other,    // a directory, FIFO, device or socket
    Unknown,  // the system would not say (an I/O error, no right to look): never taken for absence
};

// What the path names, links followed. The empty path names nothing, and so does a path holding a zero byte:
// the system would read it only up to that byte, as another path.
PathKind pathKind(const std::string& path);
// True unless the path surely names nothing: what the system would not tell about may be there.
bool pathExists(const std::string& path);
bool isRegularFile(const std::string& path);
// Whether the file the path reaches may be taken as the player's own, to copy from into the player's files. In a
// folder that anyone may write in and that keeps each file to its owner (/tmp, a shared games folder), only a
// file of the player's or of the folder's owner is, as the kernel's own rule for such folders has it; anywhere
// else, and on Windows, every file is. False also where the system would not say.
bool isTheirsToTake(const std::string& path);
// Whether the path names a folder, links followed.
bool isFolder(const std::string& path);

// The folder a path lies in, as the system would resolve it: "." for a bare name.
std::string folderOf(const std::string& path);
// A name in a folder, with the system's separator between them.
std::string joinPath(const std::string& folder, const std::string& name);
// The last part of a path: the name in its folder.
std::string nameOf(const std::string& path);

// The path that a write through `path` reaches: symbolic links followed, the last of them even when it names
// nothing yet. Nothing when the links go round in a loop, cannot be read, or the system would not say whether
// a part of the path is a link.
std::optional<std::string> followLinks(const std::string& path);
// The path the system reaches through `path`: every link in it followed, "." and ".." resolved, as an absolute
// path. Nothing when it leads to nothing, or the system would not say.
std::optional<std::string> realPath(const std::string& path);

// The file the game sees through a path. Windows gives an old program (32-bit and without a manifest, as the game
// is) that writes under Program Files, ProgramData or Windows without the right to a copy of its own in the
// user's %LOCALAPPDATA%\VirtualStore, and that program reads the copy from then on. This program is no such
// program, so it asks here, for each use of a file the player named, which file the game reaches by Windows' own
// rules for it:
enum class Use {
    // Reading (a load, the source of a backup or a restore) and removing (the backup a restore deletes): the
    // store's copy when there is one, else the file itself.
    Read,
    // Writing (a modify, a restored save, a new backup): the store's copy when there is one; else the file itself
    // when this user may write it (or, where nothing is there yet, make a file in its folder); else the store's
    // copy, made first (its folders, and a whole copy of the file itself when there is one), as Windows makes it
    // before such a program's first write.
    Write,
};
// The path itself outside those folders, and on every system but Windows. Nothing when the system would not say
// what is there, or the copy a write needs could not be made.
std::optional<std::string> seenPath(const std::string& path, Use use);
// Where the store keeps the game's copy of the file `path` names, whether or not it is there yet: a program that
// watches the file for the game's saves must also watch for that copy, which the game's first save makes.
// Nothing outside those folders, and on every system but Windows.
std::optional<std::string> storeCopyPath(const std::string& path);
// Whether a write through `path` would first copy the file itself into the store, told without making the copy:
// what a check before a write asks.
bool writeCopiesFirst(const std::string& path);

// An environment variable's value, as a path is given here (read in UTF-16 on Windows); empty when it is unset.
std::string environmentVariable(const std::string& name);
// The user's home folder: $HOME, or the account's own folder where it is unset (%USERPROFILE% on Windows). Empty
// when neither is known.
std::string homeFolder();
// The user's configuration folder on the desktop: $XDG_CONFIG_HOME where it holds an absolute path (a relative
// one is to be ignored), else .config in the home folder (on Windows too, %USERPROFILE%\.config). With no home
// folder known, .config at the top of the file system, where nothing is found or kept.
std::string configFolder();
// The folder where this program keeps what belongs to no other folder (the journals of in-place writes, and the
// command locks in its `locks` folder): under $XDG_STATE_HOME or ~/.local/state, %LOCALAPPDATA% on Windows.
std::string stateFolder();
// Makes a folder and every folder above it that is missing, each for this user alone (on POSIX; on Windows each
// takes its folder's access rules). False when it is not a folder after.
bool makeFolders(const std::string& folder);
// The state folder, made where missing when `make` is true, when it is fit to keep journals and locks in: on
// POSIX systems one that belongs to this user and that no one else may write in, as one another user made or
// opened (a shared XDG_STATE_HOME) would let them take away or plant what lies there, reached by a way no one
// else can turn: each folder above it this user's or root's (and sticky where others may write in it), each link
// on the way this user's or root's, no link followed by the system. Empty where there is none
// such: the program then does without it. `unanswered`, where given, is set when the system would not say what
// is there.
std::string stateFolderForUse(bool make = true, bool* unanswered = nullptr);

// The path as an absolute one, from the current folder: what a record kept for a later run (which may start in
// another folder) must hold. Nothing when the current folder is not known.
std::optional<std::string> absolutePath(const std::string& path);
bool isAbsolutePath(const std::string& path);

// Who may use a file: its permission bits and, where the system keeps one and it matters, its owner.
struct Permissions {
    unsigned mode = 0644;
    std::optional<std::uint32_t> owner;
    std::optional<std::uint32_t> group;
};
// Nothing when the path names no file or the system would not tell: a caller that knows a file is there takes
// that for a failure.
std::optional<Permissions> permissionsOf(const std::string& path);
// The permissions a new file of this user gets (0666 less the umask on POSIX).
Permissions newFilePermissions();

// Which file it is and what it last held, as far as the system tells: two equal stamps of one path taken at
// different times mean no one replaced, wrote, cut or linked the file in between.
struct FileStamp {
    std::uint64_t device = 0, id = 0;
    std::int64_t size = 0, modified = 0, links = 0;
    bool operator==(const FileStamp&) const = default;
};

// What a file is on the disk, whatever its names: two paths with the same identity reach the same bytes.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};
// The identity of the file a path names, links followed; nothing when there is none.
std::optional<FileId> fileIdOf(const std::string& path);

// The prefix of the temporary files this program makes beside the files it copies. Nothing else makes such
// names, so one found later that no copy of the program holds is a leftover of a run that was killed.
inline constexpr char kTemporaryPrefix[] = ".mizutamaguruma-";
// Removes the leftover temporaries in a folder, each while holding its lock, so that one another copy of the
// program is still writing (and holds) is never taken from under it; returns the paths removed.
std::vector<std::string> clearTemporariesIn(const std::string& folder);

// A file a listing found, and its size when it was listed.
struct Listed {
    std::string path;
    std::int64_t size = 0;
};
enum class ListStatus {
    Done,
    Missing,  // no such folder
    Refused,  // this user may not list it, but may reach a file in it by its name
    Closed,   // another user closed it to this one, who can neither list it nor reach anything in it: nothing
              // in it is this user's making
    Failed,   // the system would not say what is in it, or what one of its files is
};
// The regular files of this user in a folder whose names start with `prefix` and, where `length` is not 0, are
// that long. Another user's files are left out on POSIX: in a folder others may write in, they are never this
// program's to read, take or clear. Windows gives owners no number to compare, and lists every such file.
ListStatus listFiles(const std::string& folder, const std::string& prefix, std::size_t length, std::vector<Listed>& found);
// Of the paths given, those that are regular files of this user, each looked at under its own name with links not
// followed: what listFiles gives of a folder this user may search but not list. Another user's file or link at
// one of those names is left out, as listFiles leaves it out; Failed when the system would not say what one is.
ListStatus listNamedFiles(const std::vector<std::string>& paths, std::vector<Listed>& found);

// What a folder holds under a name, as its listing tells it: links are not followed.
enum class EntryKind {
    File,    // a regular file; on Windows, any entry that is no folder (a link to a file among them)
    Folder,  // a folder whose names lie on this computer: on Windows also a cloud folder's placeholder that has them
    Link,    // a symbolic link, to a file, a folder or nothing (POSIX)
    Other,   // a FIFO, a device or a socket; on Windows a folder that leads elsewhere (a junction, a folder's link, a
             // drive mounted in a folder, and under Wine a link of the Linux side: Windows keeps such links among a
             // user's folders for old programs) or whose names are still in the cloud, which a listing would fetch
};
struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
};
// Hands each name in a folder but "." and ".." to `each`, in the order the system lists them, until `each` says
// false. A name that has no form as a path here (on Windows, one that is no UTF-16 and so no UTF-8) is left out.
// False when the folder could not be listed (missing, not a folder, closed to this user) or its listing broke off.
bool listFolder(const std::string& folder, const std::function<bool(const FolderEntry&)>& each);

// The whole of a small file that acts on nothing (another program's configuration), when it is a regular file of
// at most `limit` bytes: nothing when it is larger, is no regular file or cannot be read. The plain open: no
// write of this program's is put back first.
std::optional<std::string> readSmallFile(const std::string& path, std::int64_t limit);
// The stamp of the regular file a path names, links followed; nothing for anything else, or when the system would
// not tell.
std::optional<FileStamp> stampOf(const std::string& path);

enum class OpenStatus {
    Ok,
    Missing,     // nothing at the path
    NotRegular,  // a directory, FIFO, device or socket: never opened
    Refused,     // the system would not open it (permissions, a read-only file system ...)
    Held,        // another program holds it open and lets no one else use it so (Windows' sharing rules; on
                 // POSIX, a program running from it): the game may be running, and a later try may succeed
    InUse,       // another copy of this program is writing it in place right now, and did not finish within a
                 // command's wait: a later try may succeed
    Unsettled,   // a write in place of it was cut off and could not be put back, or the system would not say
                 // whether one was: what it holds is not known, and it was not opened
};

class File {
public:
    File() = default;
    File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { close(); }

    // Opens an existing regular file, never creating or truncating it.
    static File openForReading(const std::string& path, OpenStatus& status) { return open(path, false, status); }
    static File openForUpdate(const std::string& path, OpenStatus& status) { return open(path, true, status); }
    // For reading the file at the path itself: a link there is NotRegular, never followed.
    static File openHereForReading(const std::string& path, OpenStatus& status) { return open(path, false, status, false); }
    // A new, empty file under a unique name in the folder, for a copy that gets its real name only once whole.
    // The name is set on success; nothing is left behind on failure. Locked as soon as it is made (where the file
    // system keeps locks), so that another copy of the program does not clear it as a leftover while it is open.
    static File createTemporary(const std::string& folder, std::string& name);
    // A new, empty file at exactly this path, never an existing one: `existed` tells that case apart. Locked
    // as soon as it is made, and made again if another copy of the program took the lock first and removed it,
    // so that a copy that looks at it while it is open leaves it alone.
    static File createNew(const std::string& path, bool& existed);

    bool isOpen() const { return handle_ >= 0; }
    std::int64_t size() const;      // -1 when unknown
    std::int64_t linkCount() const; // how many names the file has; -1 when unknown
    std::optional<FileStamp> stamp() const;
    std::optional<FileId> id() const;

    // Whole reads and writes at absolute offsets; false on any error or short transfer.
    bool readAt(std::int64_t offset, void* data, std::size_t length) const;
    bool writeAt(std::int64_t offset, const void* data, std::size_t length);
    bool truncate(std::int64_t size);
    // False when the bits, or an owner that was asked for, could not be given (only root may give a file away).
    bool setPermissions(const Permissions& permissions);
    // Puts what was written on the disk.
    bool sync();
    // Whether the file belongs to the user running the program (on Windows, also to the group an administrator's
    // files are given to); nothing when the system would not say. True on a disk that keeps no owners.
    std::optional<bool> isThisUsers() const;
    // Takes this program's lock on the file, without waiting. Let go when the file is closed.
    enum class Lock { Taken, Held /* by another copy of the program */, Failed };
    Lock tryLock();
    // Closes and tells whether the close went well (a failing close can lose written data).
    bool close();

private:
    static File open(const std::string& path, bool forUpdate, OpenStatus& status, bool followLink = true);
    std::intptr_t handle_ = -1;
};

enum class Access { Read, Update };
// Opens a player's file for a command. A write in place of it that was cut off (a kill, a power cut) is put back
// first, whatever name it came through: the file then holds its old bytes and size again, and no command ever
// reads or writes a file half-written. The plain opens above are for the file layer's own steps and for looks
// that act on nothing.
File openForCommand(const std::string& path, Access access, OpenStatus& status);

enum class LinkStatus {
    Done,
    Exists,       // something stands at the new name; it is left as it was
    Unsupported,  // the file system has no hard links (FAT, exFAT, some network shares)
    Failed,
};

// Gives an existing file a second name, never replacing anything at that name.
LinkStatus linkNew(const std::string& existing, const std::string& newName);
enum class RenameStatus {
    Done,
    NotAllowed,  // this name may not be replaced here (a sticky folder, a file mounted on its own); nothing moved
    Held,        // another program holds the file at that name open and lets no one replace it; nothing moved
    Failed,
};
// Moves a file to a name in the same folder in one step, replacing what stood there.
RenameStatus renameOver(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// Makes the last rename, link or removal in the path's folder last through a crash.
void syncFolderOf(const std::string& path);
// Has the system write a folder's names (links made, files removed or replaced in it) to the disk; false where
// it will not (no such folder, no right to write it, a file system that takes no flush of a folder).
bool flushFolder(const std::string& folder);

// Whole files. Every writer of the player's files goes through these, so that a file is never left half-written
// under its own name and no write is taken for done before it reads back.

// The whole of an open file when it holds at most `limit` bytes; nothing when it is larger or cannot be read.
std::optional<std::string> readAll(const File& file, std::int64_t limit);

enum class WholeStatus {
    Done,     // the file at the target holds exactly the bytes, read back
    Exists,   // createWith: something stands at the target; it is left as it was
    Refused,  // the folder takes no new file, the name may not be replaced, or the copy could not be given the
              // owner asked for: nothing changed, and writing in place may serve
    Failed,      // nothing changed at the target
    Held,        // another program holds the target open and lets no one replace it: nothing changed
    Unverified,  // named, but the file under the name does not read back as the bytes; or written in place,
                 // and it could be made to read back neither as the bytes nor as it was: the journal stays
};

struct WholeOptions {
    Permissions permissions;
    // True when the copy must have these permissions and owner (a file the game goes on using); false when
    // a file system that keeps none may leave them out.
    bool permissionsRequired = false;
    // Asked just before the copy takes the target's name: false leaves everything as it was (Failed).
    std::function<bool()> stillWanted;
    // writeWhole: where a copy cannot serve, the file is rewritten in place through the journal. False for a
    // file no one else uses and no one else may have linked (the backup): it is then only ever replaced.
    bool inPlaceWhereNeeded = true;
    // writeWhole: a file someone wrote, replaced, cut or linked since it was looked at is left as it now is
    // (Failed): the game may have saved.
    bool onlyWhileUnchanged = false;
};

// Writes a player's file whole: the file that `path` leads to (links followed, and kept) holds exactly `bytes`
// after Done, and a kill or a power cut at any point leaves its old bytes or the new ones. It is replaced by a
// whole copy where it can be; rewritten in place through the journal where it must (a file with other names,
// which must go on seeing it; a folder that takes no new file or lets no name be replaced; a copy that could not
// be given the file's owner). An existing file this user may not write is left alone (Failed, or Held). A file
// that is not there yet is made whole, or not at all.
WholeStatus writeWhole(const std::string& path, const std::string& bytes, const WholeOptions& options);

// Puts a file holding exactly `bytes` at `target`, replacing what stands there, whole or not at all: written
// under a temporary name in the target's folder, flushed and read back, renamed over the target, the folder
// flushed, and the target read back.
WholeStatus replaceWith(const std::string& target, const std::string& bytes, const WholeOptions& options);
// The same for a name that must not exist yet: never replaces anything standing there, not even one that
// appears meanwhile (a hard link takes the name; where the file system has none, an empty file made only if
// nothing stands there reserves it, and the whole copy is renamed over that reservation). An empty file under
// the name is such a reservation left by a run that was killed, and is taken over.
WholeStatus createWith(const std::string& target, const std::string& bytes, const WholeOptions& options);

enum class InPlaceStatus {
    Done,        // the file holds exactly the bytes, read back
    Failed,      // the file holds its old bytes again
    Held,        // another copy of the program is writing it in place right now: nothing was written
    Unverified,  // neither could be made to read back; the journal is kept, and the next look puts it back
};
// Rewrites a file opened for update through `path` to hold exactly `bytes`, for a file whose other names must
// keep seeing it or whose folder takes or replaces no name. Not whole-or-nothing by itself, so it goes through
// a journal: the old bytes and size, and the new, are written whole in stateFolder(), named after the file's
// identity (beside the file where there is no state folder fit for use, or it takes no new file), and flushed
// before the first byte is overwritten; the journal goes last. Where no journal can be written, nothing is.
InPlaceStatus rewriteInPlace(const std::string& path, File& file, const std::string& bytes);

// For tests: what a folder's file system and this process allow, found by trying it there with a file of this
// program's own that is removed afterwards, so that a test can skip what the system cannot show. Faults asked
// for are left for the calls they were meant for. All false for a path that names no folder.
struct Capabilities {
    bool hardLinks = false;       // a file takes a second name
    bool fifos = false;           // a FIFO can be made
    bool permissionBits = false;  // a file keeps the permission bits it is given
    // This process reads and writes a file whose permissions forbid it (root), or nothing forbids it here (a
    // file system that keeps no permissions): no refused read or write can be shown.
    bool ignoresPermissions = false;
};
Capabilities capabilitiesOf(const std::string& folder);

}  // namespace files
