// Backup and restore where only POSIX systems differ: FIFOs, folders whose permission bits refuse new names,
// names a sticky folder will not let be replaced, owners and permission bits, and a process's file-size limit.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "backup/backup.h"
#include "backup_fixture.h"
#include "files/faults.h"
#include "files/files.h"
#include "fault_codes.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace {

using backup::BackupStatus;
using backup::RestoreStatus;
using backuptest::BackupTest;
using backuptest::RestoreTest;
using files::FileCall;
using testsupport::readFile;
using testsupport::SaveImage;
namespace fs = std::filesystem;

TEST_F(BackupTest, AFifoIsNeitherBackedUpNorTakenForABackup) {
    if (!testsupport::capabilitiesOf(dir.path()).fifos) GTEST_SKIP() << "this file system makes no FIFOs";
    // A FIFO at the save path must not block the copy.
    ASSERT_EQ(::mkfifo(savePath().c_str(), 0600), 0);
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Failed);
    fs::remove(savePath());

    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(backup::isBackupFile(fifo));
}

// A Windows folder takes new files whatever its read-only attribute; only its access rules refuse.
TEST_F(RestoreTest, ReadOnlyFolderWithAWritableSaveFileIsRestoredInPlace) {
    const files::Capabilities can = testsupport::capabilitiesOf(dir.path());
    if (!can.permissionBits) GTEST_SKIP() << "this file system keeps no permission bits";
    if (can.ignoresPermissions) GTEST_SKIP() << "this process makes files in read-only folders (root)";
    fs::create_directory(gameFolder());
    SaveImage(40000).year(7).writeTo(realSave());
    const SaveImage saved = SaveImage(40000).year(2);
    saved.writeTo(backupPath());
    fs::permissions(gameFolder(), fs::perms(0555));
    EXPECT_EQ(backup::restore(backupPath(), realSave().string(), false), RestoreStatus::Done);
    fs::permissions(gameFolder(), fs::perms(0755));
    EXPECT_EQ(readFile(realSave()), saved.bytes());
}

// Windows tells a refused rename from a file held open elsewhere by no code: there it fails the restore.
TEST_F(RestoreTest, WhereTheNameMayNotBeReplacedTheFileIsWrittenInPlace) {
    // A sticky folder or a save file mounted on its own refuses the rename; the file itself takes the bytes.
    SaveImage(40000).year(7).writeTo(savePath());
    const SaveImage saved = SaveImage(40000).year(2);
    saved.writeTo(backupPath());
    const auto before = files::fileIdOf(savePath());
    ASSERT_TRUE(before.has_value());
    files::faults::failCall(FileCall::Rename, EPERM);  // what a sticky folder answers
    EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
    EXPECT_FALSE(files::faults::pending());
    EXPECT_EQ(readFile(savePath()), saved.bytes());
    EXPECT_EQ(files::fileIdOf(savePath()), before);
    EXPECT_EQ(filesInFolder(), 2u);
}

// Windows keeps no owner and permission bits in a file; BackupOnWindows has its attributes.
TEST_F(RestoreTest, TheRestoredFileKeepsItsOwnerAndPermissions) {
    if (!testsupport::capabilitiesOf(dir.path()).permissionBits) GTEST_SKIP() << "this file system keeps no permission bits";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    SaveImage(40000).year(7).writeTo(savePath());
    if (::chown(savePath().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        ASSERT_EQ(errno, EPERM) << "refused, not failed";
        GTEST_SKIP() << "only root can make a file that belongs to someone else";
    }
    fs::permissions(savePath(), fs::perms(0640));
    SaveImage(40000).year(2).writeTo(backupPath());  // root's, 0644

    EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
    auto permissions = files::permissionsOf(savePath());
    ASSERT_TRUE(permissions.has_value());
    EXPECT_EQ(permissions->owner, nobody->pw_uid);
    EXPECT_EQ(permissions->group, nobody->pw_gid);
    EXPECT_EQ(permissions->mode & 07777, 0640u);

    // A player who may write the game's file but cannot give a new file away: the bytes go into the file
    // itself, which stays the game's.
    fs::permissions(dir.path(), fs::perms(0777));
    ASSERT_EQ(::chown(savePath().c_str(), 0, 0), 0);
    fs::permissions(savePath(), fs::perms(0666));
    fs::permissions(backupPath(), fs::perms(0644));
    const auto identity = files::fileIdOf(savePath());
    ASSERT_TRUE(identity.has_value());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool dropped = ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
        ::_exit(dropped && backup::restore(backupPath(), savePath(), false) == RestoreStatus::Done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    permissions = files::permissionsOf(savePath());
    ASSERT_TRUE(permissions.has_value());
    EXPECT_EQ(permissions->owner, 0u);
    EXPECT_EQ(files::fileIdOf(savePath()), identity);
    EXPECT_EQ(readFile(savePath()), readFile(backupPath()));
}

// Windows has no file-size limit of a process and no signal for it.
TEST_F(BackupTest, AFileSizeLimitFailsTheBackupCleanly) {
    // A save file larger than the limit cannot be copied; with the signal ignored, as the program ignores it,
    // the write fails instead of killing the process.
    SaveImage(40000).writeTo(savePath());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool failed = backup::makeBackup(savePath(), backupPath()) == BackupStatus::Failed;
        ::_exit(failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(filesInFolder(), 1u) << "no temporary file and no backup left";
}

// A restore in place that could put neither the backup's bytes nor the old ones back leaves its journal; the next
// look puts the old bytes back whatever name it comes through: the journal is the file's, found by the file's
// identity in the state folder, where the journal of a file with other names lies.
TEST_F(RestoreTest, AJournalIsFoundThroughAnyNameOfTheFile) {
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "this file system makes no hard links";
    // A state folder of the test's own: another test's look at a shared one would hold its journals meanwhile.
    const fs::path state = dir.path() / "state";
    const char* before = std::getenv("XDG_STATE_HOME");
    const std::string kept = before ? before : "";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    const SaveImage old = SaveImage(150000).year(7);
    old.writeTo(savePath());
    SaveImage(40000).year(2).writeTo(backupPath());
    const fs::path otherName = dir / "other-name.dat";
    fs::create_hard_link(savePath(), otherName);
    files::faults::failCall(FileCall::Truncate, testsupport::kBrokenDisk);  // the old tail stays after the new bytes
    files::faults::failCall(FileCall::Write, testsupport::kBrokenDisk, 2);  // and the old bytes cannot be put back
    EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Unverified);
    EXPECT_FALSE(files::faults::pending());
    files::faults::clear();
    EXPECT_NE(readFile(savePath()), old.bytes());
    EXPECT_FALSE(fs::is_empty(state / "mizutamaguruma")) << "the journal lies in the state folder";
    files::OpenStatus status;
    ASSERT_TRUE(files::openForCommand(testsupport::utf8Path(otherName), files::Access::Read, status).isOpen());
    EXPECT_EQ(readFile(savePath()), old.bytes());
    EXPECT_TRUE(fs::is_empty(state / "mizutamaguruma")) << "the journal is gone";
    if (before) ::setenv("XDG_STATE_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
}

}  // namespace

namespace {

// A link in a folder everyone may write in (/tmp, a shared games folder), at the save path or as a folder on the
// way to it: another user's link there must not lead a restore into the player's own files, while the player's
// own link there keeps working as anywhere else. Only root can make a link that belongs to someone else.
TEST_F(RestoreTest, AnotherUsersLinkInASharedFolderIsNotWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root makes another user's link";
    const fs::path shared = dir / "shared", games = dir / "games";
    fs::create_directories(games);
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const SaveImage mine = SaveImage(40000).year(9);
    const SaveImage backedUp = SaveImage(40000).year(2);

    const struct {
        bool asFolder;  // the link stands for the save's folder, not for the save
        uid_t linkOwner;
        uid_t folderOwner;
        bool followed;
    } cases[] = {
        {false, 65534, 0, false},     // another user's link in root's shared folder
        {false, 0, 0, true},          // the player's own
        {false, 65534, 65534, true},  // the folder owner's link
        {true, 65534, 0, false},      // another user's link to a folder of the player's
        {true, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.asFolder ? "folder" : "file") + " link of " + std::to_string(c.linkOwner) + " in a folder of " +
                     std::to_string(c.folderOwner));
        fs::remove_all(shared / "sub");
        fs::remove(shared / "DK4_save.dat");
        const fs::path precious = c.asFolder ? games / "DK4_save.dat" : dir / "precious.txt";
        const fs::path link = c.asFolder ? shared / "sub" : shared / "DK4_save.dat";
        const std::string save = testsupport::utf8Path(c.asFolder ? link / "DK4_save.dat" : link);
        const std::string backupFile = backup::backupPathFor(c.asFolder ? testsupport::utf8Path(precious) : save);
        backedUp.writeTo(backupFile);
        mine.writeTo(precious);
        fs::create_symlink(c.asFolder ? games : precious, link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0);
        const RestoreStatus status = backup::restore(backup::backupPathFor(save), save, false);
        EXPECT_EQ(status == RestoreStatus::Done, c.followed);
        EXPECT_EQ(readFile(precious), c.followed ? backedUp.bytes() : mine.bytes());
        EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    }
    ASSERT_EQ(::chown(shared.c_str(), 0, static_cast<gid_t>(-1)), 0);
}

}  // namespace

namespace {

// Under the backup's name in a folder everyone may write in, only a file of the player's (or of the folder's
// owner) is a backup: another user's would put that user's bytes into the player's save.
TEST_F(RestoreTest, AnotherUsersFileUnderTheBackupsNameInASharedFolderIsNoBackup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root makes another user's file";
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string save = testsupport::utf8Path(shared / "DK4_save.dat"), backupFile = backup::backupPathFor(save);
    const SaveImage mine = SaveImage(40000).year(9), theirs = SaveImage(40000).year(2);
    const auto yes = [] { return true; };
    const struct {
        uid_t backupOwner;
        bool taken;
    } cases[] = {{65534, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("a backup of " + std::to_string(c.backupOwner));
        mine.writeTo(save);
        theirs.writeTo(backupFile);
        ASSERT_EQ(::chown(backupFile.c_str(), c.backupOwner, static_cast<gid_t>(-1)), 0);
        EXPECT_EQ(backup::restoreCommand(save, backupFile, yes, yes),
                  c.taken ? backup::RestoreOutcome::Done : backup::RestoreOutcome::NoBackup);
        EXPECT_EQ(readFile(save), c.taken ? theirs.bytes() : mine.bytes());
        EXPECT_EQ(fs::exists(backupFile), !c.taken) << "another user's file is left as it was";
    }
}

}  // namespace
