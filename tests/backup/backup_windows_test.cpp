// Backup and restore where Windows differs: files other programs hold open, the read-only attribute, UTF-16
// names, devices, and Windows' own symbolic links.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <filesystem>
#include <set>
#include <vector>
#include <string>

#include "backup/backup.h"
#include "files/faults.h"
#include "files/files.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace {

using backup::BackupStatus;
using backup::RestoreStatus;
using testsupport::fsPath;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::SaveImage;
using testsupport::TempDir;
using testsupport::utf8Path;
namespace fs = std::filesystem;

bool isReparsePoint(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

class BackupOnWindows : public ::testing::Test {
protected:
    std::string savePath() const { return utf8Path(dir / "DK4_save.dat"); }
    std::string backupPath() const { return backup::backupPathFor(savePath()); }
    const std::set<std::wstring> bothFiles{L"DK4_save.dat", L"DK4_save.dat_みずたまぐるまバックアップ"};
    const SaveImage current = SaveImage(40000).year(7);
    const SaveImage backedUp = SaveImage(40000).year(2);
    TempDir dir;
};

// The game (or an editor, or a virus scanner) has the save file open. Windows lets no one replace a file that
// is open without delete sharing; the restore fails, and both files stay as they were.
TEST_F(BackupOnWindows, AFileOpenElsewhereIsNotReplacedAndTheBackupIsKept) {
    const struct {
        const char* who;
        DWORD access, share;
    } cases[] = {
        {"holds it for itself", GENERIC_READ, 0},
        {"reads it and lets others write but not replace it", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
    };
    for (const auto& c : cases) {
        current.writeTo(savePath());
        backedUp.writeTo(backupPath());
        const HANDLE other = ::CreateFileW(fsPath(savePath()).c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE) << c.who;
        EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Held) << c.who;
        ::CloseHandle(other);
        EXPECT_EQ(readFile(savePath()), current.bytes()) << c.who;
        EXPECT_EQ(readFile(backupPath()), backedUp.bytes()) << c.who;
        EXPECT_EQ(namesIn(dir.path()), bothFiles) << c.who << ": no temporary file left";
    }
    // Let go of, the same file is restored.
    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Done);
    EXPECT_EQ(readFile(savePath()), backedUp.bytes());

    // A save file held without any sharing cannot be read for a backup either; nothing is left behind.
    const HANDLE other = ::CreateFileW(fsPath(savePath()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Held);
    ::CloseHandle(other);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::wstring>{L"DK4_save.dat"});
}

TEST_F(BackupOnWindows, AReadOnlySaveFileIsBackedUpIntoAnOrdinaryFileAndNeverRestoredOver) {
    current.writeTo(savePath());
    ASSERT_TRUE(::SetFileAttributesW(fsPath(savePath()).c_str(), FILE_ATTRIBUTE_READONLY));
    // The backup does not take the attribute: Windows would then refuse to replace or delete it, and refuse to
    // delete its temporary name.
    ASSERT_EQ(backup::makeBackup(savePath(), backupPath()), BackupStatus::Done);
    EXPECT_EQ(namesIn(dir.path()), bothFiles);
    EXPECT_FALSE(::GetFileAttributesW(fsPath(backupPath()).c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(backup::replaceBackup(savePath(), backupPath()));
    EXPECT_EQ(readFile(backupPath()), current.bytes());

    backedUp.writeTo(backupPath());
    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Failed);
    EXPECT_EQ(readFile(savePath()), current.bytes());
    EXPECT_TRUE(::GetFileAttributesW(fsPath(savePath()).c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(readFile(backupPath()), backedUp.bytes());
    ::SetFileAttributesW(fsPath(savePath()).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(BackupOnWindows, JapaneseFoldersAndTheBackupsJapaneseName) {
    const fs::path folder = dir.path() / L"ドキュメント" / L"ダストキング４";
    fs::create_directories(folder);
    const std::string save = utf8Path(folder / L"DK4_save.dat");
    current.writeTo(save);
    ASSERT_EQ(backup::makeBackup(save, backup::backupPathFor(save)), BackupStatus::Done);
    EXPECT_EQ(namesIn(folder), bothFiles);
    backedUp.writeTo(folder / L"DK4_save.dat_みずたまぐるまバックアップ");
    EXPECT_EQ(backup::restore(backup::backupPathFor(save), save, true), RestoreStatus::Done);
    EXPECT_EQ(readFile(folder / L"DK4_save.dat"), backedUp.bytes());
    EXPECT_EQ(namesIn(folder), std::set<std::wstring>{L"DK4_save.dat"});
}

TEST_F(BackupOnWindows, DevicesAreNoSaveFiles) {
    backedUp.writeTo(backupPath());
    for (const std::string device : {"NUL", "CON", "\\\\.\\pipe\\mizutamaguruma-none"}) {
        EXPECT_FALSE(backup::isBackupFile(device)) << device;
        EXPECT_EQ(backup::makeBackup(device, backupPath()), BackupStatus::Failed) << device;
        EXPECT_EQ(backup::restore(backupPath(), device, true), RestoreStatus::Failed) << device;
    }
    EXPECT_EQ(readFile(backupPath()), backedUp.bytes());
}

// Windows makes symbolic links for administrators and, with developer mode on, for everyone; Wine's
// CreateSymbolicLinkW reports success and makes nothing. The test runs wherever a link can be made.
TEST_F(BackupOnWindows, ThroughASymbolicLinkTheGamesFileIsRestoredAndTheLinkStays) {
    const fs::path game = dir.path() / L"ゲーム";
    fs::create_directory(game);
    const fs::path link = dir / "DK4_save.dat";
    ::CreateSymbolicLinkW(link.c_str(), L"ゲーム\\DK4_save.dat", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (!isReparsePoint(link)) GTEST_SKIP() << "this system makes no symbolic links for this user";

    // The link names nothing yet: a restore makes the game's file, and the link stays.
    backedUp.writeTo(backupPath());
    EXPECT_EQ(backup::restore(backupPath(), savePath(), false), RestoreStatus::Done);
    EXPECT_TRUE(isReparsePoint(link));
    EXPECT_EQ(readFile(game / L"DK4_save.dat"), backedUp.bytes());

    current.writeTo(game / L"DK4_save.dat");
    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Done);
    EXPECT_TRUE(isReparsePoint(link));
    EXPECT_EQ(readFile(game / L"DK4_save.dat"), backedUp.bytes());
    EXPECT_EQ(namesIn(game), std::set<std::wstring>{L"DK4_save.dat"}) << "no temporary file left in the game's folder";
}

// While the restore makes its copy the save file is not held: the game, opening it to save as games do (write
// access, sharing everything), gets it and is not turned away with a sharing violation.
TEST_F(BackupOnWindows, TheGameCanOpenItsSaveWhileTheRestoreCopies) {
    current.writeTo(savePath());
    backedUp.writeTo(backupPath());
    DWORD gameError = 0;
    files::faults::beforeCall(files::FileCall::Write, [&] {
        const HANDLE game = ::CreateFileW(fsPath(savePath()).c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (game == INVALID_HANDLE_VALUE) gameError = ::GetLastError();
        else ::CloseHandle(game);
    });
    EXPECT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Done);
    files::faults::clear();
    EXPECT_EQ(gameError, DWORD{0}) << "the game could not open its save";
    EXPECT_EQ(readFile(savePath()), backedUp.bytes());
    EXPECT_EQ(namesIn(dir.path()), std::set<std::wstring>{L"DK4_save.dat"});
}

std::wstring accessRulesOf(const std::wstring& path) {
    DWORD needed = 0;
    ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed);
    if (needed == 0 || !::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed)) return L"";
    LPWSTR text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return L"";
    std::wstring rules(text);
    ::LocalFree(text);
    return rules;
}

// A restore puts the backup's bytes into the save file, not the folder's defaults onto it: the player's hidden
// attribute and the access rules the file was given stay.
TEST_F(BackupOnWindows, ARestoreKeepsTheSaveFilesAttributesAndAccessRules) {
    current.writeTo(savePath());
    backedUp.writeTo(backupPath());
    const std::wstring save = fsPath(savePath()).wstring();
    ASSERT_TRUE(::SetFileAttributesW(save.c_str(), FILE_ATTRIBUTE_HIDDEN));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)(A;;FR;;;BU)", SDDL_REVISION_1, &descriptor, nullptr));
    const bool rulesSet = ::SetFileSecurityW(save.c_str(), DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    const std::wstring rules = accessRulesOf(save);

    ASSERT_EQ(backup::restore(backupPath(), savePath(), true), RestoreStatus::Done);
    EXPECT_EQ(readFile(savePath()), backedUp.bytes());
    EXPECT_TRUE(::GetFileAttributesW(save.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::wstring>{L"DK4_save.dat"});
    if (!rulesSet || rules.find(L"(A;;FA;;;WD)") == std::wstring::npos)
        GTEST_SKIP() << "this system keeps no access rules of its own for a file (Wine on a file system without them)";
    EXPECT_EQ(accessRulesOf(save), rules);
}

}  // namespace
