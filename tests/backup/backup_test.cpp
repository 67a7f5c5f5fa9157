#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backup/backup.h"
#include "backup_fixture.h"
#include "files/command_lock.h"
#include "files/faults.h"
#include "files/files.h"
#include "save/reader.h"
#include "fault_codes.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace {

using backup::BackupStatus;
using backup::RestoreStatus;
using backuptest::BackupTest;
using backuptest::folderState;
using backuptest::RestoreTest;
using testsupport::fsPath;
using testsupport::readFile;
using testsupport::SaveImage;
namespace fs = std::filesystem;

TEST_F(BackupTest, BackupPathIsTheWholeSavePathWithTheSuffix) {
    EXPECT_EQ(backup::backupPathFor("/games/DK4_save.dat"), "/games/DK4_save.dat_みずたまぐるまバックアップ");
    EXPECT_EQ(backup::backupPathFor(""), "_みずたまぐるまバックアップ");
}

TEST_F(BackupTest, FirstBackupIsAWholeCopyAndASecondOneAsksFirst) {
    const bool permissionBits = testsupport::capabilitiesOf(dir.path()).permissionBits;  // none on Windows
    const SaveImage first(40000);
    first.writeTo(savePath());
    if (permissionBits) fs::permissions(savePath(), fs::perms(0640));
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Done);
    EXPECT_EQ(readFile(backupPath()), first.bytes());
    if (permissionBits) {
        const auto permissions = files::permissionsOf(backupPath());
        ASSERT_TRUE(permissions.has_value());
        EXPECT_EQ(permissions->mode & 0777, 0640u);
    }
    EXPECT_EQ(filesInFolder(), 2u);

    // The save file changes; the old backup is kept until a replacement is asked for.
    const SaveImage second = SaveImage(40000).year(9);
    second.writeTo(savePath());
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::TargetExists);
    EXPECT_EQ(readFile(backupPath()), first.bytes());
    EXPECT_TRUE(backup::replaceBackup(savePath(), backupPath()));
    EXPECT_EQ(readFile(backupPath()), second.bytes());
    EXPECT_EQ(filesInFolder(), 2u);
}

TEST_F(BackupTest, BackupRefusesWhatIsNoRegularFile) {
    // A directory at the save path.
    fs::create_directory(savePath());
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Failed);
    EXPECT_FALSE(fs::exists(fsPath(backupPath())));
    fs::remove(savePath());

    // A directory where the backup would go is no backup to replace.
    SaveImage().writeTo(savePath());
    fs::create_directory(fsPath(backupPath()));
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Failed);
    EXPECT_FALSE(backup::replaceBackup(savePath(), backupPath()));
    EXPECT_TRUE(fs::is_directory(fsPath(backupPath())));
    EXPECT_EQ(filesInFolder(), 2u);
}

TEST_F(BackupTest, FailedCopyLeavesNoFileBehind) {
    // The backup's folder is a regular file, so nothing can be made there, root or not.
    SaveImage().writeTo(savePath());
    const std::string blocked = (dir / "not-a-folder").string();
    SaveImage(10).writeTo(blocked);
    EXPECT_EQ(backup::makeBackup(savePath(), blocked + "/DK4_save.dat_bk"), BackupStatus::Failed);
    EXPECT_FALSE(backup::replaceBackup(savePath(), blocked + "/DK4_save.dat_bk"));
    EXPECT_EQ(filesInFolder(), 2u);
}

TEST_F(BackupTest, RestoreReplacesTheSaveFileAndDeletesTheBackupOnlyWhenAsked) {
    const SaveImage saved = SaveImage(40000).year(2);
    saved.writeTo(savePath());
    ASSERT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Done);
    SaveImage(40000).year(7).writeTo(savePath());

    EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
    EXPECT_EQ(readFile(savePath()), saved.bytes());
    EXPECT_TRUE(backup::isBackupFile(backupPath()));

    SaveImage(40000).year(8).writeTo(savePath());
    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Done);
    EXPECT_EQ(readFile(savePath()), saved.bytes());
    EXPECT_FALSE(fs::exists(fsPath(backupPath())));
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(BackupTest, RestoreRecreatesADeletedSaveFileWithItsBackupsPermissions) {
    const bool permissionBits = testsupport::capabilitiesOf(dir.path()).permissionBits;  // none on Windows
    const SaveImage saved;
    saved.writeTo(savePath());
    if (permissionBits) fs::permissions(savePath(), fs::perms(0604));
    ASSERT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Done);
    fs::remove(savePath());
    EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
    EXPECT_EQ(readFile(savePath()), saved.bytes());
    if (permissionBits) {
        const auto permissions = files::permissionsOf(savePath());
        ASSERT_TRUE(permissions.has_value());
        EXPECT_EQ(permissions->mode & 0777, 0604u);
    }
}

TEST_F(BackupTest, FailedRestoreKeepsBothFilesEvenWhenDeletionWasAsked) {
    // A directory at the save path cannot be replaced by a file.
    SaveImage().writeTo(backupPath());
    fs::create_directory(savePath());
    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Failed);
    EXPECT_TRUE(fs::is_directory(savePath()));
    EXPECT_TRUE(backup::isBackupFile(backupPath()));
    EXPECT_EQ(filesInFolder(), 2u);

    // Nothing to restore from: a missing backup, or one that is no regular file.
    EXPECT_EQ(backup::restore((dir / "none").string(), savePath(), true), RestoreStatus::Failed);
    EXPECT_FALSE(backup::isBackupFile((dir / "none").string()));
    EXPECT_FALSE(backup::isBackupFile(dir.path().string()));
}

}  // namespace

namespace {

using files::FileCall;

// The tests make and read their links through std::filesystem, which has no call for them on Windows.
constexpr char kNoSymbolicLinks[] = "std::filesystem makes no symbolic links here; BackupOnWindows has the Windows links";

TEST_F(RestoreTest, ThroughASymbolicLinkTheGamesFileIsRestoredAndTheLinkStays) {
    if (!testsupport::makesSymbolicLinks(dir.path())) GTEST_SKIP() << kNoSymbolicLinks;
    linkSavePathIntoGameFolder();
    const SaveImage saved = SaveImage(40000).year(2);
    saved.writeTo(realSave());
    ASSERT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Done);
    EXPECT_EQ(readFile(backupPath()), saved.bytes());
    SaveImage(40000).year(7).writeTo(realSave());

    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Done);
    EXPECT_TRUE(fs::is_symlink(savePath()));
    EXPECT_EQ(fs::read_symlink(savePath()), "game/DK4_save.dat");
    EXPECT_EQ(readFile(realSave()), saved.bytes());
    EXPECT_FALSE(fs::exists(fsPath(backupPath())));
    EXPECT_EQ(folderState(gameFolder()).size(), 1u) << "no temporary file left in the game's folder";
}

TEST_F(RestoreTest, ALinkToADeletedSaveFileHasItsFileMadeAgain) {
    if (!testsupport::makesSymbolicLinks(dir.path())) GTEST_SKIP() << kNoSymbolicLinks;
    linkSavePathIntoGameFolder();
    const SaveImage saved;
    saved.writeTo(backupPath());
    EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
    EXPECT_TRUE(fs::is_symlink(savePath()));
    EXPECT_EQ(readFile(realSave()), saved.bytes());
    EXPECT_TRUE(backup::isBackupFile(backupPath()));

    // A loop of links names no file to restore into.
    fs::remove(savePath());
    fs::create_symlink("loop-b", savePath());
    fs::create_symlink("DK4_save.dat", dir / "loop-b");
    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Failed);
    EXPECT_TRUE(backup::isBackupFile(backupPath()));
}

TEST_F(RestoreTest, AHardLinkedSaveFileIsWrittenInPlaceSoEveryNameSeesIt) {
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "this file system makes no hard links";
    SaveImage(40000).year(7).writeTo(savePath());
    const fs::path other = dir / "other-name.dat";
    fs::create_hard_link(savePath(), other);
    const SaveImage saved = SaveImage(30000).year(2);  // shorter: the file is cut to the backup's length
    saved.writeTo(backupPath());
    const auto before = files::fileIdOf(savePath());
    ASSERT_TRUE(before.has_value());

    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Done);
    EXPECT_EQ(readFile(savePath()), saved.bytes());
    EXPECT_EQ(readFile(other), saved.bytes());
    EXPECT_EQ(files::fileIdOf(savePath()), before);
    EXPECT_FALSE(fs::exists(fsPath(backupPath())));
}

TEST_F(RestoreTest, ReadOnlySaveFileIsLeftAlone) {
    // Windows refuses a read-only file to administrators too.
    if (testsupport::capabilitiesOf(dir.path()).ignoresPermissions) GTEST_SKIP() << "this process writes read-only files (root)";
    const SaveImage current = SaveImage(40000).year(7);
    current.writeTo(savePath());
    fs::permissions(savePath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);  // on Windows the read-only attribute
    SaveImage(40000).year(2).writeTo(backupPath());
    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Failed);
    EXPECT_EQ(readFile(savePath()), current.bytes());
    EXPECT_TRUE(backup::isBackupFile(backupPath()));
    EXPECT_EQ(filesInFolder(), 2u);
}

// Each file call of each kind made to fail in turn, until the operation no longer reaches a fault: after
// every failure the folder is exactly as before (or, written in place, the backup is still there); after
// every success the result is whole. A fault in a call whose result the operation needs must fail it; where
// there is a way around (no hard links, a folder that takes no new file) the operation takes it.
class FaultSweep : public RestoreTest {
protected:
    using Calls = std::set<FileCall>;
    static inline const Calls kAllCalls = {FileCall::Open, FileCall::Create, FileCall::Read,   FileCall::Write, FileCall::Truncate,
                                           FileCall::Sync, FileCall::Close,  FileCall::Link,   FileCall::Rename, FileCall::Remove};

    template <typename Prepare, typename Run, typename Check>
    void sweep(const Calls& calls, const Calls& mustFail, Prepare prepare, Run run, Check check,
               int error = testsupport::kBrokenDisk) {
        for (const FileCall call : calls) {
            for (int skip = 0; skip < 50; ++skip) {
                fs::remove_all(dir.path());
                fs::create_directory(dir.path());
                prepare();
                const auto before = folderState(dir.path());
                files::faults::clear();
                files::faults::failCall(call, call == FileCall::Link ? testsupport::kNoHardLinks : error, skip);
                const bool done = run();
                const bool reached = !files::faults::pending();
                files::faults::clear();
                const auto at = testing::Message() << "call " << static_cast<int>(call) << " skip " << skip;
                if (reached && mustFail.count(call)) {
                    EXPECT_FALSE(done) << at;
                }
                if (!reached) {
                    EXPECT_TRUE(done) << at;
                }
                // A temporary name that could not be removed after a success is the one thing left over.
                if (done && call == FileCall::Remove) removeTemporaryFiles();
                check(done, before, at);
                if (!reached) break;
            }
        }
    }
    void removeTemporaryFiles() const {
        for (const auto& [name, bytes] : folderState(dir.path()))
            if (name.rfind(".mizutamaguruma-", 0) == 0) fs::remove(dir / name);
    }
    void restoreByRenameChecks(bool done, const std::map<std::string, std::vector<std::uint8_t>>& before, const testing::Message& at) {
        if (done) {
            EXPECT_EQ(readFile(savePath()), backedUp.bytes()) << at;
            EXPECT_LE(filesInFolder(), 2u) << at;  // the backup stays only if its removal failed
        } else if (lastRestore == RestoreStatus::Unverified || lastRestore == RestoreStatus::DoneBackupKept) {
            // Only the read-back after the rename, or the deletion of the backup, failed: the copy has its name,
            // whole, and the backup is kept.
            EXPECT_EQ(readFile(savePath()), backedUp.bytes()) << at;
            EXPECT_EQ(readFile(backupPath()), backedUp.bytes()) << at;
            EXPECT_EQ(filesInFolder(), 2u) << at;
        } else {
            EXPECT_EQ(folderState(dir.path()), before) << at;
        }
    }
    // A failure leaves the folder as it was or, where only the read-back after naming failed, the new file whole
    // under its name: never part of one.
    void asBeforeOrWhole(const std::map<std::string, std::vector<std::uint8_t>>& before, const fs::path& named,
                         const SaveImage& whole, const testing::Message& at) {
        const auto now = folderState(dir.path());
        if (now == before) return;
        EXPECT_EQ(readFile(named), whole.bytes()) << at;
        EXPECT_EQ(now.size(), before.size() + (before.count(testsupport::utf8Path(named.filename())) ? 0 : 1)) << at;
    }
    void inPlaceChecks(bool done, const testing::Message& at) { inPlaceChecks(done, at, current, backedUp); }
    // Written in place, a failed restore puts the file's old bytes back: a restore that says it failed leaves
    // the save file as it was, never part backup and part old.
    void inPlaceChecks(bool done, const testing::Message& at, const SaveImage& old, const SaveImage& backupImage) {
        if (done) {
            EXPECT_EQ(readFile(dir / "other-name.dat"), backupImage.bytes()) << at;
        } else {
            ASSERT_TRUE(fs::exists(fsPath(backupPath()))) << at;
            EXPECT_EQ(readFile(backupPath()), backupImage.bytes()) << at;
            if (lastRestore == RestoreStatus::Failed) {
                EXPECT_EQ(readFile(dir / "other-name.dat"), old.bytes()) << at;
            } else if (lastRestore == RestoreStatus::DoneBackupKept) {
                EXPECT_EQ(readFile(dir / "other-name.dat"), backupImage.bytes()) << at;
            } else {
                EXPECT_EQ(lastRestore, RestoreStatus::Unverified) << at;
            }
        }
    }
    void backupChecks(bool done, const std::map<std::string, std::vector<std::uint8_t>>& before, const testing::Message& at) {
        if (done) {
            EXPECT_EQ(readFile(backupPath()), current.bytes()) << at;
            EXPECT_EQ(filesInFolder(), 2u) << at;
        } else {
            asBeforeOrWhole(before, fsPath(backupPath()), current, at);
        }
    }
    void prepareBoth() {
        current.writeTo(savePath());
        backedUp.writeTo(backupPath());
    }
    void prepareHardLinked() {
        prepareBoth();
        fs::create_hard_link(savePath(), dir / "other-name.dat");
    }
    bool restoreAndDelete() {
        lastRestore = backup::restore(backupPath(), savePath(), true);
        return lastRestore == RestoreStatus::Done;
    }
    RestoreStatus lastRestore = RestoreStatus::Failed;
    bool backUp() { return backup::makeBackup(savePath(), backupPath()) == BackupStatus::Done; }
    bool backUpWithoutHardLinks() {
        files::faults::failCall(FileCall::Link, testsupport::kNoHardLinks);  // such a file system refuses every link
        const bool done = backUp();
        files::faults::failCall(FileCall::Link, 0);  // not one of the faults the sweep counts
        return done;
    }
    bool replace() { return backup::replaceBackup(savePath(), backupPath()); }

    const SaveImage current = SaveImage(40000).year(7);
    const SaveImage backedUp = SaveImage(40000).year(2);
};

TEST_F(FaultSweep, RestoreByRenameIsWholeOrNothing) {
    // A folder that takes no new file is restored in place: Create may fail without failing the restore.
    sweep(kAllCalls, {FileCall::Open, FileCall::Read, FileCall::Write, FileCall::Sync, FileCall::Rename},
          [&] { prepareBoth(); }, [&] { return restoreAndDelete(); },
          [&](bool done, const auto& before, const testing::Message& at) { restoreByRenameChecks(done, before, at); });
}

TEST_F(FaultSweep, RestoreInPlaceKeepsTheBackupUntilTheFileReadsBackEqual) {
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "this file system makes no hard links";
    sweep(kAllCalls, {FileCall::Open, FileCall::Read, FileCall::Write, FileCall::Truncate, FileCall::Sync},
          [&] { prepareHardLinked(); }, [&] { return restoreAndDelete(); },
          [&](bool done, const auto&, const testing::Message& at) { inPlaceChecks(done, at); });
}

TEST_F(FaultSweep, AnInPlaceRestoreThatFailsPartWayPutsTheOldBytesBack) {
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "this file system makes no hard links";
    // Larger than one piece of the copy, so that a write can fail with the first piece already written.
    const SaveImage old = SaveImage(150000).year(7).byteAt(140000, 0x11);
    const SaveImage backupImage = SaveImage(150000).year(2).byteAt(140000, 0x22);
    const auto prepare = [&] {
        old.writeTo(savePath());
        backupImage.writeTo(backupPath());
        fs::create_hard_link(savePath(), dir / "other-name.dat");
    };
    sweep({FileCall::Write, FileCall::Truncate, FileCall::Sync, FileCall::Read}, {FileCall::Write, FileCall::Truncate, FileCall::Sync},
          prepare, [&] { return restoreAndDelete(); },
          [&](bool done, const auto&, const testing::Message& at) { inPlaceChecks(done, at, old, backupImage); });

    // The old bytes cannot be put back either: the restore says that nothing can be vouched for.
    fs::remove_all(dir.path());
    fs::create_directory(dir.path());
    prepare();
    files::faults::failCall(FileCall::Write, testsupport::kBrokenDisk, 1);  // the journal's write goes first
    files::faults::failCall(FileCall::Sync, testsupport::kBrokenDisk, 1);
    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Unverified);
    EXPECT_EQ(readFile(backupPath()), backupImage.bytes());
}

TEST_F(FaultSweep, BackupIsWholeOrAbsentWithOrWithoutHardLinks) {
    const Calls mustFail = {FileCall::Open, FileCall::Create, FileCall::Read, FileCall::Write, FileCall::Sync, FileCall::Rename};
    sweep(kAllCalls, mustFail, [&] { current.writeTo(savePath()); }, [&] { return backUp(); },
          [&](bool done, const auto& before, const testing::Message& at) { backupChecks(done, before, at); });
    Calls noLink = kAllCalls;
    noLink.erase(FileCall::Link);
    sweep(noLink, mustFail, [&] { current.writeTo(savePath()); }, [&] { return backUpWithoutHardLinks(); },
          [&](bool done, const auto& before, const testing::Message& at) { backupChecks(done, before, at); });
}

TEST_F(FaultSweep, ReplacedBackupIsTheNewOneOrTheOldOne) {
    sweep(kAllCalls, {FileCall::Open, FileCall::Create, FileCall::Read, FileCall::Write, FileCall::Sync, FileCall::Rename},
          [&] { prepareBoth(); }, [&] { return replace(); },
          [&](bool done, const auto& before, const testing::Message& at) {
              if (done) {
                  EXPECT_EQ(readFile(backupPath()), current.bytes()) << at;
                  EXPECT_EQ(filesInFolder(), 2u) << at;
              } else {
                  asBeforeOrWhole(before, fsPath(backupPath()), current, at);
              }
          });
}

// A write that reports success but never lands is found by reading back, before anything is named, replaced
// or deleted.
TEST_F(FaultSweep, LostWritesAreFoundBeforeAnythingIsReplaced) {
    const Calls write = {FileCall::Write};
    const auto lost = files::faults::kLostWrite;
    sweep(write, write, [&] { prepareBoth(); }, [&] { return restoreAndDelete(); },
          [&](bool done, const auto& before, const testing::Message& at) { restoreByRenameChecks(done, before, at); }, lost);
    sweep(write, write, [&] { prepareHardLinked(); }, [&] { return restoreAndDelete(); },
          [&](bool done, const auto&, const testing::Message& at) { inPlaceChecks(done, at); }, lost);
    sweep(write, write, [&] { current.writeTo(savePath()); }, [&] { return backUp(); },
          [&](bool done, const auto& before, const testing::Message& at) { backupChecks(done, before, at); }, lost);
    sweep(write, write, [&] { prepareBoth(); }, [&] { return replace(); },
          [&](bool done, const auto& before, const testing::Message& at) {
              if (!done) {
                  EXPECT_EQ(folderState(dir.path()), before) << at;
              }
          }, lost);
}

// A look at a file that the system will not answer (an I/O error) is never taken for "nothing there", "no
// link" or "one name": each look of a restore through a symbolic link and of one into a hard-linked save fails
// in turn. The restore either does exactly what a clean run does, or says it failed with the game's file as it
// was (or, when only the read-back after the rename failed, whole as the backup) and the backup kept.
TEST_F(FaultSweep, ALookTheSystemWillNotAnswerIsNeverTakenForAnAnswer) {
    const auto check = [&](const fs::path& game, const fs::path& otherName) {
        return [&, game, otherName](bool done, const auto&, const testing::Message& at) {
            const bool restored = done || lastRestore == RestoreStatus::Unverified || lastRestore == RestoreStatus::DoneBackupKept;
            EXPECT_EQ(readFile(game), (restored ? backedUp : current).bytes()) << at;
            if (!otherName.empty()) {
                EXPECT_EQ(files::fileIdOf(testsupport::utf8Path(otherName)), files::fileIdOf(testsupport::utf8Path(game)))
                    << at << ": still one file under both names";
            }
            EXPECT_EQ(fs::exists(fsPath(backupPath())), !done) << at;
        };
    };
    sweep({FileCall::Look}, {}, [&] { prepareHardLinked(); }, [&] { return restoreAndDelete(); },
          check(savePath(), dir / "other-name.dat"));

    if (!testsupport::makesSymbolicLinks(dir.path())) GTEST_SKIP() << kNoSymbolicLinks;
    sweep({FileCall::Look}, {},
          [&] {
              fs::create_directory(gameFolder());
              current.writeTo(realSave());
              fs::create_symlink("game/DK4_save.dat", savePath());
              backedUp.writeTo(backupPath());
          },
          [&] {
              const bool done = restoreAndDelete();
              EXPECT_TRUE(fs::is_symlink(savePath())) << "the link stays a link";
              return done;
          },
          check(realSave(), {}));
}

// Killed between the write of the backup's bytes and the cut of the old tail (the backup shorter than the save
// file), a restore in place leaves every name of the save with the backup's bytes and the end of the old file:
// what the folder holds at that moment is laid down again, as a kill would leave it, and the next look at the
// save file puts its old bytes back whole.
// Another copy of the program that looks at the save file while a restore writes it in place finds the journal
// held: it leaves the write and its journal alone, waits for it, and says the file is in use (the write cannot go
// on here while the look runs); the restore ends whole. The journal of a hard-linked save lies in the state folder.
TEST_F(RestoreTest, AnotherCopysLookLeavesAWriteThatIsGoingOn) {
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "this file system makes no hard links";
    const SaveImage old = SaveImage(150000).year(7);
    const SaveImage shorter = SaveImage(40000).year(2);
    old.writeTo(savePath());
    shorter.writeTo(backupPath());
    fs::create_hard_link(savePath(), dir / "other-name.dat");
    bool looked = false;
    std::size_t filesDuring = 0;
    std::vector<std::uint8_t> during;
    files::faults::beforeCall(FileCall::Truncate, [&] {
        files::OpenStatus status;
        looked = files::openForCommand(savePath(), files::Access::Read, status).isOpen() || status != files::OpenStatus::InUse;
        filesDuring = filesInFolder();
        during = readFile(savePath());
    });
    EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
    files::faults::clear();
    EXPECT_FALSE(looked);
    EXPECT_EQ(filesDuring, 3u) << "the save, its other name and the backup";
    EXPECT_NE(during, old.bytes()) << "nothing was put back under the write";
    EXPECT_EQ(readFile(savePath()), shorter.bytes());
    EXPECT_EQ(filesInFolder(), 3u);
}

// Another copy's backup or restore through another name of a save that is being written in place waits for that
// write once, and then says the file is in use: not that it stopped, and not after a second wait.
TEST_F(RestoreTest, AnotherCopysCommandOnAWriteThatIsGoingOnSaysInUseAfterOneWait) {
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "this file system makes no hard links";
    SaveImage(150000).year(7).writeTo(savePath());
    SaveImage(40000).year(2).writeTo(backupPath());
    fs::create_hard_link(savePath(), dir / "other-name.dat");
    const std::string other = testsupport::utf8Path(dir / "other-name.dat");
    const auto yes = [] { return true; };
    const struct {
        const char* what;
        std::function<bool()> inUse;
    } cases[] = {
        {"backup", [&] { return backup::backUpCommand(other, backup::backupPathFor(other), yes) == backup::BackupOutcome::Held; }},
        {"restore", [&] { return backup::restoreCommand(other, backupPath(), yes, yes) == backup::RestoreOutcome::Held; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool inUse = false;
        std::chrono::steady_clock::duration took{};
        files::faults::beforeCall(FileCall::Truncate, [&] {
            const auto start = std::chrono::steady_clock::now();
            inUse = c.inUse();
            took = std::chrono::steady_clock::now() - start;
        });
        EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
        files::faults::clear();
        EXPECT_TRUE(inUse);
        EXPECT_LT(took, files::kCommandLockWait * 3 / 2);
        SaveImage(150000).year(7).writeTo(savePath());
    }
}

TEST_F(RestoreTest, AnInPlaceRestoreKilledBeforeItsCutIsPutBackByTheNextLook) {
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "this file system makes no hard links";
    const SaveImage old = SaveImage(150000).year(7).byteAt(140000, 0x11);
    const SaveImage shorter = SaveImage(40000).year(2);
    old.writeTo(savePath());
    shorter.writeTo(backupPath());
    fs::create_hard_link(savePath(), dir / "other-name.dat");
    std::map<fs::path, std::vector<std::uint8_t>> killed;
    // The journal of a file with other names lies in the state folder.
    const fs::path state = fsPath(files::stateFolderForUse());
    std::map<fs::path, std::vector<std::uint8_t>> journals;
    files::faults::beforeCall(FileCall::Truncate, [&] {
        for (const auto& entry : fs::directory_iterator(dir.path())) killed[entry.path().filename()] = readFile(entry.path());
        for (const auto& entry : fs::directory_iterator(state))
            if (entry.path().filename().string().rfind("journal-", 0) == 0) journals[entry.path()] = readFile(entry.path());
    });
    ASSERT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
    files::faults::clear();
    ASSERT_EQ(killed.count(fsPath(savePath()).filename()), 1u);
    EXPECT_NE(killed[fsPath(savePath()).filename()], old.bytes()) << "the backup's bytes were going in";
    EXPECT_EQ(killed.size(), 3u) << "the save, its other name and the backup";
    EXPECT_EQ(journals.size(), 1u) << "the journal";
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
    for (const auto& [name, bytes] : killed) testsupport::writeFile(dir.path() / name, bytes);
    for (const auto& [path, bytes] : journals) testsupport::writeFile(path, bytes);

    EXPECT_EQ(save::readSave(savePath()).status, save::ReadStatus::Ok);
    EXPECT_EQ(readFile(savePath()), old.bytes());
    for (const auto& [path, bytes] : journals) EXPECT_FALSE(fs::exists(path)) << "the journal is gone";
}

// The save file is not held while the restore makes its copy; a game that saves meanwhile (in place, or by
// replacing the file) keeps its save, and the backup stays for another try. A game that only reads it changes
// nothing, and the restore goes on.
TEST_F(RestoreTest, AGameThatSavesWhileTheCopyIsMadeKeepsItsSave) {
    const SaveImage backedUp = SaveImage(40000).year(2), current = SaveImage(40000).year(7), saving = SaveImage(40100).year(9);
    const fs::path save = savePath(), replacement = dir / "game.tmp";
    const struct {
        const char* game;
        std::function<void()> act;
        bool changed;
    } cases[] = {
        {"writes it again", [&] { saving.writeTo(save); }, true},
        {"replaces it", [&] { saving.writeTo(replacement); fs::rename(replacement, save); }, true},
        {"reads it", [&] { (void)readFile(save); }, false},
    };
    for (const auto& c : cases) {
        current.writeTo(save);
        backedUp.writeTo(backupPath());
        files::faults::beforeCall(files::FileCall::Write, c.act);  // the copy's first write
        EXPECT_EQ(backup::restore(backupPath(), savePath(), true), c.changed ? RestoreStatus::Failed : RestoreStatus::Done) << c.game;
        EXPECT_EQ(readFile(save), (c.changed ? saving : backedUp).bytes()) << c.game;
        EXPECT_EQ(fs::exists(fsPath(backupPath())), c.changed) << c.game;
        EXPECT_EQ(filesInFolder(), c.changed ? 2u : 1u) << c.game << ": no temporary file left";
        files::faults::clear();
    }
}

TEST_F(RestoreTest, ABackupTooShortToBeASaveFileIsNeverRestored) {
    const SaveImage current = SaveImage(40000).year(7);
    current.writeTo(savePath());
    for (const std::size_t size : {std::size_t{0}, std::size_t{save::kMinimumFileSize - 1}}) {
        SaveImage(size).writeTo(backupPath());
        EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::NotASaveFile) << size;
        EXPECT_EQ(readFile(savePath()), current.bytes()) << size;
        EXPECT_TRUE(fs::exists(fsPath(backupPath()))) << size;
    }
}

TEST_F(BackupTest, WithoutHardLinksTheReservationNeverTakesAnotherName) {
    // Something appeared at the backup name after the look (here a link to nothing, which the look takes for
    // nothing): the exclusive reservation refuses it, and it is left as it was.
    if (!testsupport::makesSymbolicLinks(dir.path())) GTEST_SKIP() << kNoSymbolicLinks;
    SaveImage(40000).writeTo(savePath());
    fs::create_symlink(dir / "elsewhere.dat", fsPath(backupPath()));
    files::faults::failCall(FileCall::Link, testsupport::kNoHardLinks);
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Failed);
    files::faults::clear();
    EXPECT_TRUE(fs::is_symlink(fsPath(backupPath())));
    EXPECT_FALSE(fs::exists(dir / "elsewhere.dat"));
    EXPECT_EQ(filesInFolder(), 2u);
}

TEST_F(BackupTest, WithoutHardLinksAnExistingBackupIsStillNeverReplacedUnasked) {
    const SaveImage old = SaveImage(40000).year(1);
    SaveImage(40000).year(5).writeTo(savePath());
    old.writeTo(backupPath());
    files::faults::failCall(FileCall::Link, testsupport::kNoHardLinks);
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::TargetExists);
    files::faults::clear();
    EXPECT_EQ(readFile(backupPath()), old.bytes());
}

// A path with a zero byte reaches, through the system, the file named by what comes before that byte: the
// backup path made from it would name the save file itself.
TEST_F(BackupTest, APathWithAZeroByteNamesNothing) {
    const SaveImage image(40000);
    image.writeTo(savePath());
    const std::string cut = savePath() + std::string(1, '\0') + "x";
    EXPECT_EQ(backup::makeBackup(cut, backup::backupPathFor(cut)), BackupStatus::Failed);
    EXPECT_FALSE(backup::isBackupFile(backup::backupPathFor(cut)));
    for (const bool deleteBackup : {false, true})
        EXPECT_EQ(backup::restore(backup::backupPathFor(cut), cut, deleteBackup), RestoreStatus::Failed);
    EXPECT_EQ(readFile(savePath()), image.bytes());
    EXPECT_EQ(filesInFolder(), 1u);
}

// The backup and the save file are one file on the disk under two names: nothing is copied, and above all the
// backup is never deleted "after the restore".
TEST_F(BackupTest, ASaveFileThatIsItsOwnBackupIsNeitherBackedUpNorRestored) {
    if (!testsupport::makesSymbolicLinks(dir.path())) GTEST_SKIP() << kNoSymbolicLinks;
    const SaveImage image(40000);
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"the save path links to the backup", [&] {
             image.writeTo(backupPath());
             fs::create_symlink(fsPath(backupPath()).filename(), savePath());
         }},
        {"the backup links to the save file", [&] {
             image.writeTo(savePath());
             fs::create_symlink("DK4_save.dat", fsPath(backupPath()));
         }},
        {"hard links of one file", [&] {
             image.writeTo(savePath());
             fs::create_hard_link(savePath(), fsPath(backupPath()));
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
        c.make();
        EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Failed) << c.what;
        EXPECT_FALSE(backup::replaceBackup(savePath(), backupPath())) << c.what;
        EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Failed) << c.what;
        EXPECT_EQ(readFile(savePath()), image.bytes()) << c.what;
        EXPECT_EQ(readFile(backupPath()), image.bytes()) << c.what;
    }
}

// Backup and restore refuse the same files: whatever was backed up can be restored.
TEST_F(BackupTest, FilesTooShortOrFarTooLargeForASaveFileAreNeitherBackedUpNorRestored) {
    const SaveImage current(40000);
    for (const std::int64_t size : {std::int64_t{0}, std::int64_t{save::kMinimumFileSize - 1}, backup::kLargestCopy + 1}) {
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
        const bool tooShort = size < save::kMinimumFileSize;
        SaveImage(tooShort ? static_cast<std::size_t>(size) : 40000).writeTo(savePath());
        if (!tooShort) fs::resize_file(savePath(), static_cast<std::uintmax_t>(size));
        EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), tooShort ? BackupStatus::NotASaveFile : BackupStatus::Failed) << size;
        EXPECT_EQ(filesInFolder(), 1u) << size << ": no backup and no temporary";

        // The same file as a backup is not restored over a save file, nor into a missing one.
        fs::rename(savePath(), fsPath(backupPath()));
        for (const bool saveThere : {true, false}) {
            if (saveThere) current.writeTo(savePath());
            EXPECT_EQ(backup::restore(backupPath(), savePath(), true), tooShort ? RestoreStatus::NotASaveFile : RestoreStatus::Failed)
                << size;
            EXPECT_EQ(fs::exists(savePath()), saveThere) << size;
            if (saveThere) {
                EXPECT_EQ(readFile(savePath()), current.bytes()) << size;
            }
            EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(fsPath(backupPath()))), size);
            fs::remove(savePath());
        }
    }
    // A save file exactly as short as the layout allows is a save file.
    SaveImage(save::kMinimumFileSize).writeTo(savePath());
    fs::remove(fsPath(backupPath()));
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Done);
}

// A file system that keeps no permission bits (a FUSE FAT card answers ENOSYS) still takes backups.
TEST_F(BackupTest, WherePermissionsCannotBeSetTheBackupGoesOn) {
    const SaveImage image(40000);
    image.writeTo(savePath());
    files::faults::failCall(FileCall::SetPermissions, ENOSYS);
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Done);
    EXPECT_FALSE(files::faults::pending());
    EXPECT_EQ(readFile(backupPath()), image.bytes());
    SaveImage(40000).year(4).writeTo(savePath());
    files::faults::failCall(FileCall::SetPermissions, ENOSYS);
    EXPECT_TRUE(backup::replaceBackup(savePath(), backupPath()));
    EXPECT_FALSE(files::faults::pending());
    EXPECT_EQ(readFile(backupPath()), readFile(savePath()));
    // Restored into a missing save file too.
    fs::remove(savePath());
    files::faults::failCall(FileCall::SetPermissions, ENOSYS);
    EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
    EXPECT_FALSE(files::faults::pending());
    EXPECT_EQ(readFile(savePath()), readFile(backupPath()));
    files::faults::clear();
}

// What a killed backup or restore leaves behind: temporary copies and, without hard links, an empty file that
// reserved the backup's name. Neither is taken for a backup; the next command clears them.
TEST_F(BackupTest, LeftoversOfAKilledRunAreClearedAndNeverTakenForABackup) {
    const SaveImage image(40000);
    image.writeTo(savePath());
    const auto plantLeftovers = [&] {
        SaveImage(5000).writeTo(dir / ".mizutamaguruma-Ab3dE9");
        SaveImage(40000).writeTo(dir / ".mizutamaguruma-zzzzzz");
        SaveImage(0).writeTo(backupPath());
    };
    // Not ours: other names are never touched.
    SaveImage(10).writeTo(dir / ".mizutamaguruma-notours");
    SaveImage(10).writeTo(dir / "mizutamaguruma-abcdef");

    plantLeftovers();
    EXPECT_FALSE(backup::isBackupFile(backupPath()));
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Done) << "the empty reservation is taken over";
    EXPECT_EQ(readFile(backupPath()), image.bytes());

    fs::remove(fsPath(backupPath()));
    plantLeftovers();
    const auto yes = [] { return true; };
    EXPECT_EQ(backup::backUpCommand(savePath(), backupPath(), [] {
                  ADD_FAILURE() << "no question for a backup that is no backup";
                  return false;
              }),
              backup::BackupOutcome::Done);
    EXPECT_EQ(readFile(backupPath()), image.bytes());
    EXPECT_EQ(filesInFolder(), 4u) << "the save file, its backup and the two files that are not ours";

    fs::remove(fsPath(backupPath()));
    plantLeftovers();
    EXPECT_EQ(backup::restoreCommand(savePath(), backupPath(), yes, yes), backup::RestoreOutcome::NoBackup);
    EXPECT_FALSE(fs::exists(fsPath(backupPath())));
    EXPECT_EQ(readFile(savePath()), image.bytes());
    EXPECT_EQ(filesInFolder(), 3u);
    EXPECT_TRUE(fs::exists(dir / ".mizutamaguruma-notours"));
}

}  // namespace
