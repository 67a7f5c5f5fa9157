// Where the file layer meets Windows itself: devices and pipes, UTF-16 names, files other programs hold open,
// and the paths and links Windows has and POSIX does not.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/windows_paths.h"
#include "save/reader.h"
#include "save/writer.h"
#include "choices.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace {

using save::ReadStatus;
using save::WriteStatus;
using testsupport::allTicked;
using testsupport::fsPath;
using testsupport::readFile;
using testsupport::SaveImage;
using testsupport::TempDir;
using testsupport::utf8Path;
namespace fs = std::filesystem;

class FileLayerOnWindows : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(FileLayerOnWindows, DevicesAndPipesAreNeverOpened) {
    // A pipe with one free instance: a client that opened it, even only to look, would take that instance.
    const std::wstring pipeName = L"\\\\.\\pipe\\mizutamaguruma-test-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE server = ::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string pipe = utf8Path(pipeName);

    for (const std::string& path : {pipe, std::string("NUL"), std::string("CON"), std::string("COM1"), std::string("\\\\.\\C:"),
                                    std::string("\\\\?\\GLOBALROOT\\Device\\Null")}) {
        EXPECT_EQ(files::pathKind(path), files::PathKind::Other) << path;
        EXPECT_EQ(save::readSave(path).status, ReadStatus::CannotOpen) << path;
        EXPECT_EQ(save::checkWritable(path), WriteStatus::CannotOpen) << path;
        EXPECT_FALSE(files::permissionsOf(path)) << path;
    }
    const HANDLE client = ::CreateFileW(pipeName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client, INVALID_HANDLE_VALUE) << "the pipe's one instance is still free";
    if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
    ::CloseHandle(server);
}

TEST_F(FileLayerOnWindows, JapaneseNamesReachTheDiskAsTheirUtf16Names) {
    const fs::path folder = dir.path() / L"ドキュメント" / L"ダストキング４";
    fs::create_directories(folder);
    const fs::path file = folder / L"DK4_save.dat";
    const SaveImage image = SaveImage(40000).year(3);
    image.writeTo(file);
    const std::string path = utf8Path(file);

    const auto loaded = save::readSave(path);
    ASSERT_EQ(loaded.status, ReadStatus::Ok);
    EXPECT_EQ(save::writeChoices(path, loaded.snapshot, allTicked()).status, WriteStatus::Done);
    EXPECT_EQ(readFile(file)[save::kYearOffset], 10);

    // A new name made here is found under the same UTF-16 name.
    bool existed = true;
    files::File made = files::File::createNew(path + "_みずたまぐるま", existed);
    ASSERT_TRUE(made.isOpen());
    EXPECT_TRUE(made.close());
    EXPECT_TRUE(fs::is_regular_file(folder / L"DK4_save.dat_みずたまぐるま"));
    EXPECT_EQ(files::folderOf(path), utf8Path(folder));

    // Bytes that are no UTF-8 name nothing, and nothing is made for them.
    const std::string notUtf8 = utf8Path(folder) + "\\\x82\xb1\x82\xea.dat";  // Shift_JIS, not UTF-8
    EXPECT_EQ(files::pathKind(notUtf8), files::PathKind::Missing);
    EXPECT_FALSE(files::File::createNew(notUtf8, existed).isOpen());
    EXPECT_EQ(testsupport::entriesIn(folder), 2u);
}

// Another program (the game, an editor) holding the save file open, with the access and sharing it chose.
TEST_F(FileLayerOnWindows, AFileOpenElsewhereIsNeverWrittenWhileSomeoneElseWrites) {
    const std::string path = (dir / "DK4_save.dat").string();
    const SaveImage image;
    const struct {
        const char* who;
        DWORD access, share;
        ReadStatus read;
        WriteStatus write;
    } cases[] = {
        {"holds it for itself", GENERIC_READ, 0, ReadStatus::Held, WriteStatus::Held},
        {"writes it, sharing everything", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         ReadStatus::Ok, WriteStatus::Held},
        {"only reads it and lets others write", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, ReadStatus::Ok, WriteStatus::Done},
    };
    for (const auto& c : cases) {
        image.writeTo(path);
        const save::Snapshot loaded = save::readSave(path).snapshot;
        const HANDLE other = ::CreateFileW(fsPath(path).c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE) << c.who;
        EXPECT_EQ(save::readSave(path).status, c.read) << c.who;
        EXPECT_EQ(save::writeChoices(path, loaded, allTicked()).status, c.write) << c.who;
        ::CloseHandle(other);
        if (c.write != WriteStatus::Done) {
            EXPECT_EQ(readFile(path), image.bytes()) << c.who;
        }
    }
}

TEST_F(FileLayerOnWindows, ReadOnlyAttributeIsKeptAndRefusesUpdates) {
    const std::string path = (dir / "DK4_save.dat").string();
    const SaveImage image;
    image.writeTo(path);
    ASSERT_TRUE(::SetFileAttributesW(fsPath(path).c_str(), FILE_ATTRIBUTE_READONLY));
    files::OpenStatus status;
    EXPECT_FALSE(files::File::openForUpdate(path, status).isOpen());
    EXPECT_EQ(status, files::OpenStatus::Refused);
    EXPECT_EQ(files::permissionsOf(path).value_or(files::Permissions{}).mode, 0444u);
    EXPECT_EQ(save::readSave(path).status, ReadStatus::Ok);
    EXPECT_EQ(::GetFileAttributesW(fsPath(path).c_str()) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    EXPECT_EQ(readFile(path), image.bytes());
    ::SetFileAttributesW(fsPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Windows makes symbolic links for administrators and, with developer mode on, for everyone; Wine's
// CreateSymbolicLinkW reports success and makes nothing. The test runs wherever a link can be made.
TEST_F(FileLayerOnWindows, ALinkToAPathFromTheDrivesRootIsFollowedThere) {
    const fs::path game = dir.path() / L"ゲーム";
    fs::create_directory(game);
    const SaveImage image = SaveImage(40000).year(4);
    image.writeTo(game / L"DK4_save.dat");
    const std::wstring full = (game / L"DK4_save.dat").wstring();
    ASSERT_EQ(full.substr(1, 2), L":\\");
    const fs::path link = dir / "DK4_save.dat";
    ::CreateSymbolicLinkW(link.c_str(), full.substr(2).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this system makes no symbolic links for this user";
    EXPECT_EQ(files::followLinks(utf8Path(link)), utf8Path(full));
    const auto loaded = save::readSave(utf8Path(link));
    ASSERT_EQ(loaded.status, ReadStatus::Ok);
    EXPECT_EQ(loaded.values.year, 4);
}

// What the flush puts on the disk only a crash could show, which Wine cannot stage. What shows: the system takes
// the flush of a folder, Japanese names included, and the folder is not held afterwards.
TEST_F(FileLayerOnWindows, AFolderCanBeFlushedAndIsLetGo) {
    const fs::path folder = dir.path() / L"ドキュメント";
    fs::create_directory(folder);
    EXPECT_TRUE(files::flushFolder(utf8Path(folder)));
    EXPECT_FALSE(files::flushFolder(utf8Path(dir.path() / L"無い")));
    EXPECT_FALSE(files::flushFolder("NUL"));
    std::error_code error;
    EXPECT_TRUE(fs::remove(folder, error)) << error.message();
}

// The ways a game may hold its save, and what each allows the program: reading it, writing into it, putting a
// whole new file in its place.
TEST_F(FileLayerOnWindows, WhatAnotherProgramsHandleLetsNoOneDoIsHeldNotRefused) {
    const std::string path = utf8Path(dir / "DK4_save.dat");
    const SaveImage image;
    const struct {
        const char* who;
        DWORD access, share;
        files::OpenStatus read, update;
        files::WholeStatus replace;
    } cases[] = {
        {"keeps it to itself", GENERIC_READ, 0, files::OpenStatus::Held, files::OpenStatus::Held, files::WholeStatus::Held},
        {"writes it, sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
         files::OpenStatus::Ok, files::OpenStatus::Held, files::WholeStatus::Done},
        {"reads it, letting others read and write but not replace it", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
         files::OpenStatus::Ok, files::OpenStatus::Ok, files::WholeStatus::Held},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        image.writeTo(path);
        const HANDLE other = ::CreateFileW(fsPath(path).c_str(), c.access, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        const auto opened = [&](bool update) {
            files::OpenStatus status;
            const files::File file = update ? files::File::openForUpdate(path, status) : files::File::openForReading(path, status);
            return status;
        };
        EXPECT_EQ(opened(false), c.read);
        EXPECT_EQ(opened(true), c.update);
        EXPECT_EQ(save::readSave(path).status, c.read == files::OpenStatus::Held ? save::ReadStatus::Held : save::ReadStatus::Ok);
        EXPECT_EQ(save::checkWritable(path), c.update == files::OpenStatus::Held ? save::WriteStatus::Held : save::WriteStatus::Done);
        const std::string whole(save::kMinimumFileSize, 'x');
        EXPECT_EQ(files::replaceWith(path, whole, files::WholeOptions{}), c.replace);
        ::CloseHandle(other);
        if (c.replace == files::WholeStatus::Held) {
            EXPECT_EQ(readFile(path), image.bytes());
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
            << "no temporary file left";
    }
    // Let go of, the file is the program's to use again.
    files::OpenStatus status;
    EXPECT_TRUE(files::File::openForUpdate(path, status).isOpen());
}

}  // namespace
