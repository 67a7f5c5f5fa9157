#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "backup/backup.h"
#include "save_image.h"

namespace {

using backup::BackupStatus;
using backup::RestoreStatus;
using testsupport::readFile;
using testsupport::SaveImage;
using testsupport::TempDir;
namespace fs = std::filesystem;

class BackupTest : public ::testing::Test {
protected:
    std::string savePath() const { return (dir / "DK4_save.dat").string(); }
    std::string backupPath() const { return backup::backupPathFor(savePath()); }
    // Nothing but the save file and its backup may be left in the folder: no temporary files.
    std::size_t filesInFolder() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }
    TempDir dir;
};

TEST_F(BackupTest, BackupPathIsTheWholeSavePathWithTheSuffix) {
    EXPECT_EQ(backup::backupPathFor("/games/DK4_save.dat"), "/games/DK4_save.dat_みずたまぐるまバックアップ");
    EXPECT_EQ(backup::backupPathFor(""), "_みずたまぐるまバックアップ");
}

TEST_F(BackupTest, FirstBackupIsAWholeCopyAndASecondOneAsksFirst) {
    const SaveImage first(40000);
    first.writeTo(savePath());
    ASSERT_EQ(::chmod(savePath().c_str(), 0640), 0);
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Done);
    EXPECT_EQ(readFile(backupPath()), first.bytes());
    struct stat st;
    ASSERT_EQ(::stat(backupPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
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
    EXPECT_FALSE(fs::exists(backupPath()));
    fs::remove(savePath());

    // A FIFO at the save path must not block the copy.
    ASSERT_EQ(::mkfifo(savePath().c_str(), 0600), 0);
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Failed);
    fs::remove(savePath());

    // A directory where the backup would go is no backup to replace.
    SaveImage().writeTo(savePath());
    fs::create_directory(backupPath());
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Failed);
    EXPECT_FALSE(backup::replaceBackup(savePath(), backupPath()));
    EXPECT_TRUE(fs::is_directory(backupPath()));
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
    EXPECT_FALSE(fs::exists(backupPath()));
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(BackupTest, RestoreRecreatesADeletedSaveFileWithItsBackupsPermissions) {
    const SaveImage saved;
    saved.writeTo(savePath());
    ASSERT_EQ(::chmod(savePath().c_str(), 0604), 0);
    ASSERT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Done);
    fs::remove(savePath());
    EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
    EXPECT_EQ(readFile(savePath()), saved.bytes());
    struct stat st;
    ASSERT_EQ(::stat(savePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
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
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(backup::isBackupFile(fifo));
}

}  // namespace
