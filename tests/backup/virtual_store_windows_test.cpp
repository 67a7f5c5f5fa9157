// The save the game sees. Under a folder Windows protects, an old game that may not write its save writes a copy
// in the player's VirtualStore and reads that copy from then on: load, modify, backup and restore take the same
// file the game takes, and never the one in the game's folder that the game no longer reads.
//
// The protected folder and the player's %LOCALAPPDATA% are folders of the test, named in the environment of this
// process as Windows names them. The game's folder gets the access rules of Program Files (everyone may read it,
// no one write it), which Windows enforces for every player who is not an administrator, and Wine for every user
// but root: run as root, the tests that need the refusal skip, and scripts/windows-test runs them again as an
// unprivileged user.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <filesystem>
#include <set>
#include <string>

#include "backup/backup.h"
#include "files/faults.h"
#include "files/files.h"
#include "save/reader.h"
#include "save/writer.h"
#include "choices.h"
#include "files_on_disk.h"
#include "save_image.h"
#include "windows_environment.h"

namespace {

using testsupport::allTicked;
using testsupport::EnvironmentVariable;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::SaveImage;
using testsupport::TempDir;
using testsupport::utf8Path;
namespace fs = std::filesystem;

bool setRules(const fs::path& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
    const bool set = ::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    return set;
}

class VirtualStoreOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(game);
        fs::create_directories(local);
        inGame.writeTo(gamePath);
    }
    void TearDown() override {
        if (locked_) {
            for (const auto& entry : fs::directory_iterator(game)) setRules(entry.path(), L"D:(A;;FA;;;WD)");
            setRules(game, L"D:(A;OICI;FA;;;WD)");
        }
    }

    // Program Files' rules on the game's folder and the files in it: everyone reads, no one writes. False when
    // this user writes there all the same (root under Wine), after which the test skips.
    bool lockGameFolder() {
        locked_ = true;
        for (const auto& entry : fs::directory_iterator(game))
            if (!setRules(entry.path(), L"D:P(A;;FR;;;WD)")) return false;
        if (!setRules(game, L"D:P(A;OICI;FRFX;;;WD)")) return false;
        const HANDLE probe = ::CreateFileW((game / L"probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (probe == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_ACCESS_DENIED;
        ::CloseHandle(probe);
        return false;
    }

    static std::vector<std::uint8_t> withChoices(const SaveImage& image) {
        auto bytes = image.bytes();
        const std::pair<std::int64_t, std::uint8_t> written[] = {{29368, 0xE7}, {29369, 0xFF}, {29370, 0x0B}, {29371, 0x18},
                                                                 {29374, 0xFF}, {29375, 0xFF}, {29364, 0x0A}};
        for (const auto& [offset, value] : written) bytes[static_cast<std::size_t>(offset)] = value;
        return bytes;
    }

    TempDir dir;
    const fs::path programs = dir.path() / L"Program Files (x86)";
    const fs::path game = programs / L"ダストキング4";
    const fs::path local = dir.path() / L"AppData" / L"Local";
    // Where Windows keeps the game's copies: the path in the store, without its drive.
    const fs::path store = local / L"VirtualStore" / game.relative_path();
    const fs::path gamePath = game / L"DK4_save.dat";
    const fs::path storePath = store / L"DK4_save.dat";
    const std::string save = utf8Path(gamePath);
    const std::string backupPath = backup::backupPathFor(save);
    const fs::path gameBackup = game / L"DK4_save.dat_みずたまぐるまバックアップ";
    const fs::path storeBackup = store / L"DK4_save.dat_みずたまぐるまバックアップ";
    const SaveImage inGame = SaveImage(40000).year(3).record(0, 111111);
    const SaveImage inStore = SaveImage(40000).year(7).record(0, 222222);
    EnvironmentVariable programFiles{L"ProgramFiles(x86)", programs};
    EnvironmentVariable localAppData{L"LOCALAPPDATA", local};

private:
    bool locked_ = false;
};

const auto yes = [] { return true; };

TEST_F(VirtualStoreOnWindows, TheGamesCopyIsWhatLoadModifyBackupAndRestoreTake) {
    if (!lockGameFolder()) GTEST_SKIP() << "this user writes the game's folder all the same (root under Wine)";
    fs::create_directories(store);
    inStore.writeTo(storePath);

    EXPECT_EQ(files::seenPath(save, files::Use::Read), utf8Path(storePath));
    const auto loaded = save::readSave(save);
    ASSERT_EQ(loaded.status, save::ReadStatus::Ok);
    EXPECT_EQ(loaded.values.year, 7);
    EXPECT_EQ(loaded.values.records[0], 222222u);

    EXPECT_EQ(save::checkWritable(save), save::WriteStatus::Done);
    EXPECT_EQ(save::writeChoices(save, loaded.snapshot, allTicked()).status, save::WriteStatus::Done);
    EXPECT_EQ(readFile(storePath), withChoices(inStore));

    // The backup beside the save the game reads, in the store, since the game's folder takes no new file.
    EXPECT_EQ(backup::backUpCommand(save, backupPath, yes), backup::BackupOutcome::Done);
    EXPECT_EQ(readFile(storeBackup), withChoices(inStore));

    // The game saves; the restore puts the backup back into its copy and deletes the backup there.
    inStore.writeTo(storePath);
    EXPECT_EQ(backup::restoreCommand(save, backupPath, yes, yes), backup::RestoreOutcome::Done);
    EXPECT_EQ(readFile(storePath), withChoices(inStore));
    EXPECT_FALSE(fs::exists(storeBackup));
    EXPECT_EQ(namesIn(store), std::set<std::wstring>{L"DK4_save.dat"}) << "no temporary file left";

    EXPECT_EQ(readFile(gamePath), inGame.bytes()) << "the file the game no longer reads keeps its bytes";
    EXPECT_EQ(namesIn(game), std::set<std::wstring>{L"DK4_save.dat"});
}

TEST_F(VirtualStoreOnWindows, WithoutACopyTheFirstWriteMakesItAsWindowsWouldForTheGame) {
    if (!lockGameFolder()) GTEST_SKIP() << "this user writes the game's folder all the same (root under Wine)";
    // Nothing in the store yet: the load reads the game's own file, and a check before a write copies nothing.
    EXPECT_EQ(files::seenPath(save, files::Use::Read), save);
    const auto loaded = save::readSave(save);
    ASSERT_EQ(loaded.status, save::ReadStatus::Ok);
    EXPECT_EQ(loaded.values.year, 3);
    EXPECT_TRUE(files::writeCopiesFirst(save));
    EXPECT_EQ(save::checkWritable(save), save::WriteStatus::Done);
    EXPECT_FALSE(fs::exists(local / L"VirtualStore")) << "a check makes nothing";

    // The modify makes the game's copy of the loaded file, folders and all, and writes into it.
    const auto written = save::writeChoices(save, loaded.snapshot, allTicked());
    ASSERT_EQ(written.status, save::WriteStatus::Done);
    EXPECT_EQ(readFile(storePath), withChoices(inGame));
    EXPECT_EQ(written.written.id, files::fileIdOf(utf8Path(storePath)));
    EXPECT_FALSE(files::writeCopiesFirst(save));

    // From now on the copy is the save: it loads, and a second modify from what the first wrote finds it unchanged.
    const auto again = save::readSave(save);
    ASSERT_EQ(again.status, save::ReadStatus::Ok);
    EXPECT_EQ(again.values.year, 10);
    save::Choices none;
    EXPECT_EQ(save::writeChoices(save, written.written, none).status, save::WriteStatus::Done);
    EXPECT_EQ(readFile(storePath)[save::kYearOffset], 0);
    EXPECT_EQ(readFile(gamePath), inGame.bytes());
    EXPECT_EQ(namesIn(game), std::set<std::wstring>{L"DK4_save.dat"});
}

TEST_F(VirtualStoreOnWindows, AModifyAfterTheGamesFirstSaveWritesNothingAndLoadsTheCopy) {
    if (!lockGameFolder()) GTEST_SKIP() << "this user writes the game's folder all the same (root under Wine)";
    const auto loaded = save::readSave(save);
    ASSERT_EQ(loaded.status, save::ReadStatus::Ok);
    // The game saved since the load: its write made the copy, with its new records.
    fs::create_directories(store);
    inStore.writeTo(storePath);
    EXPECT_FALSE(files::writeCopiesFirst(save));
    EXPECT_EQ(save::writeChoices(save, loaded.snapshot, allTicked()).status, save::WriteStatus::Changed);
    EXPECT_EQ(readFile(storePath), inStore.bytes());
    const auto reloaded = save::readSave(save);
    ASSERT_EQ(reloaded.status, save::ReadStatus::Ok);
    EXPECT_EQ(reloaded.values.year, 7);
    EXPECT_EQ(save::writeChoices(save, reloaded.snapshot, allTicked()).status, save::WriteStatus::Done);
    EXPECT_EQ(readFile(storePath), withChoices(inStore));
    EXPECT_EQ(readFile(gamePath), inGame.bytes());
}

TEST_F(VirtualStoreOnWindows, WithoutACopyBackupAndRestoreGoToTheStoreAndTheGamesBackupStays) {
    // A backup made in the game's folder before it was locked: restorable, never deletable after.
    const SaveImage older = SaveImage(40000).year(1);
    older.writeTo(gameBackup);
    if (!lockGameFolder()) GTEST_SKIP() << "this user writes the game's folder all the same (root under Wine)";

    // The game's folder takes no file: the restore's copy of the save and the undeletable backup.
    EXPECT_EQ(backup::restoreCommand(save, backupPath, yes, yes), backup::RestoreOutcome::DoneBackupKept);
    EXPECT_EQ(readFile(storePath), older.bytes());
    EXPECT_EQ(readFile(gameBackup), older.bytes());
    EXPECT_EQ(readFile(gamePath), inGame.bytes());

    // The backup of the copy, asked first, since the game's backup is there to be seen; it goes to the store.
    int asked = 0;
    EXPECT_EQ(backup::backUpCommand(save, backupPath, [&] { return ++asked > 0; }), backup::BackupOutcome::Done);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(readFile(storeBackup), older.bytes());
    EXPECT_EQ(readFile(gameBackup), older.bytes());

    // Restored from the store's backup, which goes; the game's stays as it always was.
    inStore.writeTo(storePath);
    EXPECT_EQ(backup::restoreCommand(save, backupPath, yes, yes), backup::RestoreOutcome::Done);
    EXPECT_EQ(readFile(storePath), older.bytes());
    EXPECT_FALSE(fs::exists(storeBackup));
    EXPECT_EQ(namesIn(game), (std::set<std::wstring>{L"DK4_save.dat", L"DK4_save.dat_みずたまぐるまバックアップ"}));
    EXPECT_EQ(readFile(gamePath), inGame.bytes());
}

// Where the player may write the game's folder (the game was installed elsewhere than Program Files' rules
// allow, or the player runs as an administrator), the game writes its own file, and so does the program; only a
// copy already in the store is the game's save.
TEST_F(VirtualStoreOnWindows, WhereThePlayerMayWriteTheGamesOwnFileIsWritten) {
    const auto loaded = save::readSave(save);
    ASSERT_EQ(loaded.status, save::ReadStatus::Ok);
    EXPECT_FALSE(files::writeCopiesFirst(save));
    EXPECT_EQ(files::seenPath(save, files::Use::Write), save);
    EXPECT_EQ(save::writeChoices(save, loaded.snapshot, allTicked()).status, save::WriteStatus::Done);
    EXPECT_EQ(readFile(gamePath), withChoices(inGame));
    EXPECT_EQ(backup::backUpCommand(save, backupPath, yes), backup::BackupOutcome::Done);
    EXPECT_EQ(readFile(gameBackup), withChoices(inGame));
    EXPECT_FALSE(fs::exists(local / L"VirtualStore"));

    fs::create_directories(store);
    inStore.writeTo(storePath);
    EXPECT_EQ(files::seenPath(save, files::Use::Write), utf8Path(storePath));
    EXPECT_EQ(save::readSave(save).values.year, 7);
    // The game's own backup is the one a restore reads and deletes, and the copy the one it writes.
    EXPECT_EQ(backup::restoreCommand(save, backupPath, yes, yes), backup::RestoreOutcome::Done);
    EXPECT_EQ(readFile(storePath), withChoices(inGame));
    EXPECT_FALSE(fs::exists(gameBackup));
    EXPECT_EQ(readFile(gamePath), withChoices(inGame));
}

// A store that the system would not look into is not taken for an empty one: the command fails and changes
// nothing, rather than read or write the file the game no longer reads.
TEST_F(VirtualStoreOnWindows, AStoreThatWillNotBeLookedAtFailsTheCommand) {
    fs::create_directories(store);
    inStore.writeTo(storePath);
    files::faults::failCall(files::FileCall::Look, ERROR_IO_DEVICE);
    EXPECT_EQ(save::readSave(save).status, save::ReadStatus::CannotOpen);
    files::faults::failCall(files::FileCall::Look, ERROR_IO_DEVICE);
    EXPECT_EQ(backup::backUpCommand(save, backupPath, yes), backup::BackupOutcome::Stopped);
    files::faults::clear();
    EXPECT_EQ(namesIn(store), std::set<std::wstring>{L"DK4_save.dat"});
    EXPECT_EQ(namesIn(game), std::set<std::wstring>{L"DK4_save.dat"});
}

}  // namespace
