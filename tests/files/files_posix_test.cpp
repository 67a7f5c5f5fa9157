// Where the file layer meets what only POSIX systems have: FIFOs, paths that are bytes up to a zero byte, and a
// file a program runs from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/command_lock.h"
#include "files/faults.h"
#include "files/files.h"
#include "files/journal.h"
#include "save/writer.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace {

using testsupport::TempDir;
using testsupport::utf8Path;
using files::FileCall;

// The system reads a path only up to a zero byte: followed, such a path leads nowhere, not to the file named by
// what comes before the zero byte.
TEST(FileLayer, APathWithAZeroByteIsFollowedNowhere) {
    TempDir dir;
    const std::string real = utf8Path(dir / "DK4_save.dat");
    testsupport::SaveImage(40000).writeTo(dir / "DK4_save.dat");
    for (const std::string& cut : {real + std::string(1, '\0'), real + std::string(1, '\0') + "_backup"})
        EXPECT_FALSE(files::followLinks(cut));
}

TEST(FileLayer, AFifoIsMadeWhereTheProbeSaysSoAndIsNoRegularFile) {
    TempDir dir;
    const bool fifos = testsupport::capabilitiesOf(dir.path()).fifos;
    const std::string fifo = utf8Path(dir / "fifo");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600) == 0, fifos);
    if (fifos) {
        EXPECT_EQ(files::pathKind(fifo), files::PathKind::Other);
        EXPECT_FALSE(files::readSmallFile(fifo, 64)) << "read without waiting for a writer";
    }
}

// The state folder where this user's journals lie when the file's own folder takes no new file. One that this
// user may not list may still hold this user's journal (made before it was closed): a look there is no answer
// and the command fails, unless the journal its name gives can be looked at by name, which is then put back.
TEST(FileLayer, AnUnreadableStateFolderIsNoAnswerButItsNamedJournalIsFound) {
    TempDir dir;
    if (testsupport::capabilitiesOf(dir.path()).ignoresPermissions) GTEST_SKIP() << "this process reads every folder";
    const auto state = dir / "state";
    const char* before = std::getenv("XDG_STATE_HOME");
    const std::string kept = before ? before : "";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::string file = utf8Path(dir / "DK4_save.dat");
    const std::string oldBytes = "the old save, whole", newBytes = "the new one";
    testsupport::touch(dir / "DK4_save.dat", newBytes + oldBytes.substr(newBytes.size()));
    const std::string journalPath = files::journal::inStateFolderPath(file);
    testsupport::touch(journalPath, files::journal::text({file, oldBytes, newBytes}));
    const std::string folder = files::folderOf(journalPath);
    files::OpenStatus status;
    ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
    EXPECT_FALSE(files::openForCommand(file, files::Access::Read, status).isOpen());
    EXPECT_EQ(status, files::OpenStatus::Unsettled);
    ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);  // searched and written, not listed
    EXPECT_TRUE(files::openForCommand(file, files::Access::Read, status).isOpen());
    EXPECT_EQ(testsupport::contents(dir / "DK4_save.dat"), oldBytes);
    EXPECT_FALSE(std::filesystem::exists(journalPath));
    if (before) ::setenv("XDG_STATE_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
    ::chmod(folder.c_str(), 0700);
}

// In a folder others may write in and that keeps each file to its owner (/tmp, a shared games folder), another
// user may leave files under a journal's name: a whole journal of this file, one of theirs unreadable to this
// user, one too large to be a journal. None is read, taken or removed, and none keeps the file from opening.
TEST(FileLayer, AnotherUsersFileUnderAJournalsNameIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const auto shared = dir / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string file = utf8Path(shared / "DK4_save.dat");
    const std::string mine = "this player's save", theirs = "another user's bytes";
    testsupport::touch(shared / "DK4_save.dat", mine);
    const std::string whole = files::journal::besidePath(file);
    testsupport::touch(whole, files::journal::text({file, theirs, mine}));
    const std::string unreadable = whole + "-unreadable", large = whole + "-large";
    testsupport::touch(unreadable, "x");
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    testsupport::touch(large, files::journal::text({file, theirs, mine}));
    std::filesystem::resize_file(large, std::uintmax_t{64} << 20);
    for (const std::string& path : {whole, unreadable, large}) ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
    files::OpenStatus status;
    EXPECT_TRUE(files::openForCommand(file, files::Access::Update, status).isOpen());
    EXPECT_EQ(status, files::OpenStatus::Ok);
    EXPECT_EQ(testsupport::contents(shared / "DK4_save.dat"), mine);
    for (const std::string& path : {whole, unreadable, large}) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// Files under a journal's name that are no journal of this file, however large, are not read past the path they
// name: forty of 40 MiB (sparse, so the disk holds little) take a look no time.
TEST(FileLayer, ALookPastLargeFilesUnderAJournalsNameStaysQuick) {
    TempDir dir;
    const std::string file = utf8Path(dir / "DK4_save.dat");
    testsupport::touch(dir / "DK4_save.dat", "this player's save");
    const std::string other = utf8Path(dir / "other.dat");
    for (int i = 0; i < 40; ++i) {
        const std::string path = files::journal::besidePath(file) + "-" + std::to_string(i);
        testsupport::touch(path, files::journal::text({other, "old", "new"}));
        std::filesystem::resize_file(path, std::uintmax_t{40} << 20);
    }
    const auto start = std::chrono::steady_clock::now();
    files::OpenStatus status;
    EXPECT_TRUE(files::openForCommand(file, files::Access::Read, status).isOpen());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 500) << "ms for a look";
    std::cout << "a look past 40 files of 40 MiB: " << took.count() << " ms\n";
}

// POSIX holds no file for one program alone; what comes nearest is a program running from the file, which no
// one may write meanwhile.
TEST(FileLayer, AFileAProgramRunsFromIsHeldNotRefused) {
    const std::string self = "/proc/self/exe";
    const int probe = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
    const int error = errno;
    if (probe >= 0) ::close(probe);
    if (probe >= 0 || error != ETXTBSY) GTEST_SKIP() << "this system lets a running program's file be opened for writing";
    files::OpenStatus status;
    EXPECT_FALSE(files::File::openForUpdate(self, status).isOpen());
    EXPECT_EQ(status, files::OpenStatus::Held);
    EXPECT_EQ(save::checkWritable(self), save::WriteStatus::Held);
    EXPECT_TRUE(files::File::openForReading(self, status).isOpen()) << "reading it is allowed";
}

// Anyone who may read a file may lock it, and anyone who may list a shared folder may lock the folder: another
// user's lock on the save or on its folder holds off none of the player's commands.
TEST(CommandLockPosix, AnotherProgramsLockOnTheSaveOrItsFolderHoldsNothingOff) {
    TempDir dir;
    testsupport::SaveImage().writeTo(dir / "DK4_save.dat");
    const std::string save = utf8Path(dir / "DK4_save.dat");
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int file = ::open(save.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::flock(file, LOCK_EX | LOCK_NB), 0);
    files::LockStatus status = files::LockStatus::Failed;
    (void)files::lockForCommand(save, status, std::chrono::milliseconds(150));
    EXPECT_EQ(status, files::LockStatus::Held);
    ::close(folder);
    ::close(file);
}

// XDG_STATE_HOME for one scope.
class StateHome {
public:
    explicit StateHome(const std::filesystem::path& folder) {
        if (const char* before = std::getenv("XDG_STATE_HOME")) kept_ = before;
        ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    ~StateHome() {
        if (kept_) ::setenv("XDG_STATE_HOME", kept_->c_str(), 1);
        else ::unsetenv("XDG_STATE_HOME");
    }
    StateHome(const StateHome&) = delete;
    StateHome& operator=(const StateHome&) = delete;

private:
    std::optional<std::string> kept_;
};

struct Cut {};

// A whole copy stays held until it has its name: another copy of the program that clears leftover temporaries in
// the folder just before the copy is named (a settings write there) leaves it alone, and the write is done.
TEST(FileLayer, ACopyAboutToBeNamedIsNoLeftover) {
    for (const FileCall naming : {FileCall::Rename, FileCall::Link}) {
        SCOPED_TRACE(naming == FileCall::Rename ? "replaced" : "made new");
        TempDir dir;
        if (naming == FileCall::Rename) testsupport::touch(dir / "DK4_save.dat", "the old file");
        std::vector<std::string> cleared;
        files::faults::beforeCall(naming, [&] { cleared = files::clearTemporariesIn(utf8Path(dir.path())); });
        const std::string target = utf8Path(dir / "DK4_save.dat");
        const auto written = naming == FileCall::Rename ? files::replaceWith(target, "the new file", {}) : files::createWith(target, "the new file", {});
        files::faults::clear();
        EXPECT_TRUE(cleared.empty());
        EXPECT_EQ(written, files::WholeStatus::Done);
        EXPECT_EQ(testsupport::contents(dir / "DK4_save.dat"), "the new file");
    }
}

// A state folder another user may write in (a shared XDG_STATE_HOME) is not used: they could remove a journal
// there, or plant one. A write that would keep its journal there (a file with other names) leaves nothing in the
// shared folder, even when killed, and the file is whole through each of its names.
TEST(FileLayer, AStateFolderOthersMayWriteInIsNotUsed) {
    TempDir dir;
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "no hard links here";
    std::filesystem::create_directories(dir / "shared" / "mizutamaguruma");
    ::chmod((dir / "shared" / "mizutamaguruma").c_str(), 0777);
    const StateHome shared(dir / "shared");
    EXPECT_EQ(files::stateFolderForUse(), "");
    const std::string oldBytes(5000, 'o');
    testsupport::touch(dir / "DK4_save.dat", oldBytes);
    std::filesystem::create_hard_link(dir / "DK4_save.dat", dir / "other.dat");
    files::faults::beforeCall(FileCall::Truncate, [] { throw Cut{}; });
    try {
        (void)files::writeWhole(utf8Path(dir / "DK4_save.dat"), std::string(3000, 'n'), {});
    } catch (const Cut&) {
    }
    files::faults::clear();
    EXPECT_EQ(testsupport::entriesIn(dir / "shared" / "mizutamaguruma"), 0u);
    files::OpenStatus status;
    EXPECT_TRUE(files::openForCommand(utf8Path(dir / "other.dat"), files::Access::Read, status).isOpen());
    EXPECT_EQ(testsupport::contents(dir / "DK4_save.dat"), oldBytes);
    // And a second copy's command still waits for the first's, through any name of the file: the file and its
    // folder are locked themselves.
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_hard_link(dir / "DK4_save.dat", dir / "elsewhere" / "DK4_save.dat");
    for (const auto& name : {dir / "DK4_save.dat", dir / "other.dat", dir / "elsewhere" / "DK4_save.dat", dir / "not yet.dat"}) {
        SCOPED_TRACE(name.string());
        files::LockStatus first = files::LockStatus::Failed, second = files::LockStatus::Failed, after = files::LockStatus::Failed;
        {
            const files::CommandLock held = files::lockForCommand(utf8Path(dir / "DK4_save.dat"), first);
            (void)files::lockForCommand(utf8Path(name), second, std::chrono::milliseconds(150));
        }
        (void)files::lockForCommand(utf8Path(name), after, std::chrono::milliseconds(150));
        EXPECT_EQ(first, files::LockStatus::Held);
        EXPECT_EQ(second, files::LockStatus::Busy);
        EXPECT_EQ(after, files::LockStatus::Held);
    }
    ::chmod((dir / "shared" / "mizutamaguruma").c_str(), 0700);
}

// Without a state folder of the player's alone, a journal can lie only beside one name of the file, where a look
// through a name in another folder would never find it after a kill, and would take the file half-written for
// whole. A file with other names is then not written in place at all, and stays as it was; a file with one name
// is written, its journal beside it.
TEST(FileLayer, WithoutAStateFolderAFileWithOtherNamesIsNotWrittenInPlace) {
    TempDir dir;
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "no hard links here";
    std::filesystem::create_directories(dir / "shared" / "mizutamaguruma");
    ::chmod((dir / "shared" / "mizutamaguruma").c_str(), 0777);
    const StateHome shared(dir / "shared");
    ASSERT_EQ(files::stateFolderForUse(), "");
    std::filesystem::create_directories(dir / "game");
    std::filesystem::create_directories(dir / "elsewhere");
    const std::string oldBytes(5000, 'o'), newBytes(3000, 'n');
    for (const bool otherName : {false, true}) {
        SCOPED_TRACE(otherName ? "a name in another folder too" : "one name");
        std::filesystem::remove(dir / "elsewhere" / "DK4_save.dat");
        testsupport::touch(dir / "game" / "DK4_save.dat", oldBytes);
        if (otherName) std::filesystem::create_hard_link(dir / "game" / "DK4_save.dat", dir / "elsewhere" / "DK4_save.dat");
        const std::string file = utf8Path(dir / "game" / "DK4_save.dat");
        files::OpenStatus status;
        files::File opened = files::File::openForUpdate(file, status);
        EXPECT_EQ(files::rewriteInPlace(file, opened, newBytes), otherName ? files::InPlaceStatus::Failed : files::InPlaceStatus::Done);
        opened.close();
        EXPECT_EQ(testsupport::contents(dir / "game" / "DK4_save.dat"), otherName ? oldBytes : newBytes);
        EXPECT_EQ(testsupport::entriesIn(dir / "game"), 1u) << "no journal left";
    }
    ::chmod((dir / "shared" / "mizutamaguruma").c_str(), 0700);
}

// The way to the state folder is walked without letting the system follow another user's link: one another user
// put at its name, or at a folder above it, in a folder everyone may write in could be swapped between two copies
// of the program, which would then each hold their own locks on one save. A folder above that others may write in
// and that does not keep each name to its owner is no way either. The player's own links are followed.
TEST(FileLayer, TheWayToTheStateFolderIsOnlyThePlayersOrRoots) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root makes another user's link";
    TempDir dir;
    const std::filesystem::path shared = dir / "shared", open = dir / "open", mine = dir / "mine";
    const struct {
        const char* what;
        std::filesystem::path home;  // XDG_STATE_HOME
        std::filesystem::path link;  // a link made to `mine`, if any
        uid_t linkOwner;
        bool used;
    } cases[] = {
        {"another user's link at its name", shared, shared / "mizutamaguruma", 65534, false},
        {"another user's link above it", shared / "up", shared / "up", 65534, false},
        {"in a folder others may write in", open, {}, 0, false},
        {"the player's own link at its name", shared, shared / "mizutamaguruma", 0, true},
        {"the player's own link above it", shared / "up", shared / "up", 0, true},
        {"made where missing", shared / "new" / "deeper", {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(shared);
        std::filesystem::remove_all(open);
        std::filesystem::remove_all(mine);
        std::filesystem::create_directories(mine / "mizutamaguruma");
        std::filesystem::create_directories(open / "mizutamaguruma");
        std::filesystem::create_directory(shared);
        ::chmod((mine / "mizutamaguruma").c_str(), 0700);
        ::chmod((open / "mizutamaguruma").c_str(), 0700);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
        if (!c.link.empty()) {
            std::filesystem::create_symlink(c.link.filename() == "mizutamaguruma" ? mine / "mizutamaguruma" : mine, c.link);
            ASSERT_EQ(::lchown(c.link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        }
        const StateHome home(c.home);
        EXPECT_EQ(files::stateFolderForUse(), c.used ? utf8Path(c.home / "mizutamaguruma") : std::string());
    }
}

// A journal in the state folder that names its file by a relative path is never taken: from another folder, that
// path names another file. (This program writes only absolute ones.)
TEST(FileLayer, AStateFolderJournalWithARelativePathIsNeverTaken) {
    TempDir dir;
    const StateHome state(dir / "state");
    std::filesystem::create_directories(dir / "state" / "mizutamaguruma");
    const std::string oldBytes = "the old save, whole", newBytes = "the new one";
    const std::string mix = newBytes + oldBytes.substr(newBytes.size());
    testsupport::touch(dir / "DK4_save.dat", mix);
    testsupport::touch(dir / "state" / "mizutamaguruma" / "journal-0000000000000001", files::journal::text({"DK4_save.dat", oldBytes, newBytes}));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    files::OpenStatus status;
    EXPECT_TRUE(files::openForCommand("DK4_save.dat", files::Access::Read, status).isOpen());
    std::filesystem::current_path(before);
    EXPECT_EQ(testsupport::contents(dir / "DK4_save.dat"), mix);
    EXPECT_TRUE(std::filesystem::exists(dir / "state" / "mizutamaguruma" / "journal-0000000000000001"));
}

// Another user's file at the name of a journal beside the file (a shared folder): the journal goes to the state
// folder, and the write is done.
TEST(FileLayer, AnotherUsersFileAtTheJournalsNameSendsTheJournalToTheStateFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    const StateHome state(dir / "state");
    const std::string file = utf8Path(dir / "DK4_save.dat");
    testsupport::touch(dir / "DK4_save.dat", std::string(5000, 'o'));
    const std::string taken = files::journal::besidePath(file);
    testsupport::touch(testsupport::fsPath(taken), "another user's");
    ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    files::OpenStatus status;
    files::File opened = files::File::openForUpdate(file, status);
    EXPECT_EQ(files::rewriteInPlace(file, opened, std::string(3000, 'n')), files::InPlaceStatus::Done);
    EXPECT_EQ(testsupport::contents(dir / "DK4_save.dat"), std::string(3000, 'n'));
    EXPECT_EQ(testsupport::contents(testsupport::fsPath(taken)), "another user's");
}

constexpr uid_t kPlayer = 1001, kOther = 65534;

// Whether the file opens for a command of the player's, run in a child process as that user.
bool opensAsPlayer(const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool dropped = ::setgid(kPlayer) == 0 && ::setuid(kPlayer) == 0;
        files::OpenStatus status;
        ::_exit(dropped && files::openForCommand(file, files::Access::Update, status).isOpen() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Folders for a player's command: a state folder of the player's, and a folder closed to the player.
struct PlayersFolders {
    TempDir dir;
    std::filesystem::path closed = dir / "closed", state = dir / "state";
    std::optional<StateHome> home;
    PlayersFolders() {
        ::chmod(dir.path().c_str(), 0711);
        std::filesystem::create_directory(closed);
        std::filesystem::create_directories(state / "mizutamaguruma");
        ::chmod(closed.c_str(), 0700);
        ::chmod((state / "mizutamaguruma").c_str(), 0700);
        for (const auto& folder : {state, state / "mizutamaguruma"})
            if (::chown(folder.c_str(), kPlayer, kPlayer) != 0) ADD_FAILURE() << "the state folder is not the player's";
        home.emplace(state);
    }
};

// A folder others may write in but not list, that keeps each file to its owner (mode 1733): a look there asks
// for the journal by its name. Another user's entry at that name (a file the player may not read, a link into a
// folder closed to the player) is theirs, and the player's file opens; the player's own journal there is taken,
// and one of theirs that cannot be read is no answer.
TEST(FileLayer, AnotherUsersEntryAtTheJournalsNameInAFolderNotListedKeepsNoCommandFromTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as two other users";
    PlayersFolders at;
    const auto shared = at.dir / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01733), 0);
    const std::string file = utf8Path(shared / "DK4_save.dat"), journalPath = files::journal::besidePath(file);
    const std::string oldBytes = "the old save, whole", newBytes = "the new one";
    const std::string mix = newBytes + oldBytes.substr(newBytes.size());
    const struct {
        const char* what;
        uid_t owner;
        bool link;  // a link into the closed folder, or else a file holding the journal
        mode_t mode;
        bool opens;
    } cases[] = {
        {"another user's file the player may not read", kOther, false, 0, true},
        {"another user's link into a folder closed to the player", kOther, true, 0, true},
        {"the player's own journal", kPlayer, false, 0600, true},
        {"the player's own journal that the player may not read", kPlayer, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(testsupport::fsPath(journalPath));
        testsupport::touch(shared / "DK4_save.dat", mix);
        ASSERT_EQ(::chown(file.c_str(), kPlayer, kPlayer), 0);
        if (c.link) {
            std::filesystem::create_symlink(at.closed / "x", testsupport::fsPath(journalPath));
        } else {
            testsupport::touch(testsupport::fsPath(journalPath), files::journal::text({file, oldBytes, newBytes}));
            ASSERT_EQ(::chmod(journalPath.c_str(), c.mode), 0);
        }
        ASSERT_EQ(::lchown(journalPath.c_str(), c.owner, c.owner), 0);
        EXPECT_EQ(opensAsPlayer(file), c.opens);
        EXPECT_EQ(testsupport::contents(shared / "DK4_save.dat"), c.owner == kPlayer && c.opens ? oldBytes : mix);
        EXPECT_EQ(std::filesystem::symlink_status(testsupport::fsPath(journalPath)).type() != std::filesystem::file_type::not_found,
                  c.owner == kOther || !c.opens);
    }
}

// A kill left a journal of another save in the state folder, and that save's folder was closed to the player
// since: the journal is that save's, not this one's, and keeps no command from this one. A journal named after
// this file whose path gets no answer still fails the look.
TEST(FileLayer, AJournalOfASaveThatCanNoLongerBeReachedKeepsNoCommandFromAnother) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can close a folder to another user";
    PlayersFolders at;
    const auto game = at.dir / "game";
    std::filesystem::create_directory(game);
    ASSERT_EQ(::chown(game.c_str(), kPlayer, kPlayer), 0);
    const std::string file = utf8Path(game / "DK4_save.dat"), unreached = utf8Path(at.closed / "DK4_save.dat");
    testsupport::touch(game / "DK4_save.dat", "this player's save");
    ASSERT_EQ(::chown(file.c_str(), kPlayer, kPlayer), 0);
    const auto id = files::fileIdOf(file);
    ASSERT_TRUE(id);
    const struct {
        const char* what;
        std::string journalPath;
        bool opens;
    } cases[] = {
        {"named after another file's identity", files::journal::inStateFolderPath(files::FileId{id->device, id->index + 1}), true},
        {"named after this file's path", files::journal::inStateFolderPath(file), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::touch(testsupport::fsPath(c.journalPath), files::journal::text({unreached, "the old bytes", "the new"}));
        ASSERT_EQ(::chown(c.journalPath.c_str(), kPlayer, kPlayer), 0);
        EXPECT_EQ(opensAsPlayer(file), c.opens);
        EXPECT_EQ(testsupport::contents(game / "DK4_save.dat"), "this player's save");
        EXPECT_TRUE(std::filesystem::exists(testsupport::fsPath(c.journalPath))) << "another file's journal is left";
        std::filesystem::remove(testsupport::fsPath(c.journalPath));
    }
}

}  // namespace
