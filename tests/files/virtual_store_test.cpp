// The VirtualStore's rules, which need no system call, checked on every system: where the store keeps a
// protected file's copy, and which file each use of the path reaches.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "files/virtual_store.h"

namespace {

namespace virtual_store = files::virtual_store;
using files::PathKind;
using files::Use;
using virtual_store::Choice;
using virtual_store::Writable;

// Where Windows keeps an old program's copy of a file it may not write under a protected folder.
TEST(VirtualStore, CopiesOfFilesUnderTheProtectedFoldersOnly) {
    const std::vector<std::string> folders = {"C:\\Program Files", "C:\\Program Files (x86)", "C:\\ProgramData", "C:\\Windows"};
    const std::string local = "C:\\Users\\みずた\\AppData\\Local";
    const std::string store = local + "\\VirtualStore";
    const struct {
        std::string path;
        std::optional<std::string> copy;
    } cases[] = {
        {"C:\\Program Files (x86)\\DUSTKING4\\DK4_save.dat", store + "\\Program Files (x86)\\DUSTKING4\\DK4_save.dat"},
        {"C:\\Program Files\\ダストキング\\DK4_save.dat", store + "\\Program Files\\ダストキング\\DK4_save.dat"},
        {"C:\\ProgramData\\DK4\\DK4_save.dat", store + "\\ProgramData\\DK4\\DK4_save.dat"},
        {"C:\\Windows\\DK4_save.dat", store + "\\Windows\\DK4_save.dat"},
        // Any letter case, either separator, repeated separators: the path's own spelling goes into the store.
        {"c:/program files (X86)/DUSTKING4//DK4_save.dat", store + "\\program files (X86)\\DUSTKING4\\DK4_save.dat"},
        {"C:\\WINDOWS\\system32\\DK4_save.dat", store + "\\WINDOWS\\system32\\DK4_save.dat"},
        // The long-path prefix stays on the copy's path, which may be as long.
        {"\\\\?\\C:\\Program Files (x86)\\DK4\\DK4_save.dat", "\\\\?\\" + store + "\\Program Files (x86)\\DK4\\DK4_save.dat"},
        {"\\\\?\\c:\\programdata\\DK4_save.dat", "\\\\?\\" + store + "\\programdata\\DK4_save.dat"},
        // "." and ".." as Windows resolves them before it looks at the folder.
        {"C:\\Games\\..\\Program Files (x86)\\DK4\\.\\DK4_save.dat", store + "\\Program Files (x86)\\DK4\\DK4_save.dat"},
        {"C:\\Program Files (x86)\\..\\Games\\DK4_save.dat", std::nullopt},
        {"C:\\..\\Windows\\DK4_save.dat", store + "\\Windows\\DK4_save.dat"},
        // Outside the protected folders: another folder, one whose name only begins alike, another drive.
        {"C:\\Games\\DK4\\DK4_save.dat", std::nullopt},
        {"C:\\Program Files Games\\DK4_save.dat", std::nullopt},
        {"C:\\WindowsApps\\DK4_save.dat", std::nullopt},
        {"D:\\Program Files (x86)\\DK4\\DK4_save.dat", std::nullopt},
        {"C:\\Users\\みずた\\Documents\\DK4_save.dat", std::nullopt},
        // A protected folder itself is no file in it.
        {"C:\\Program Files (x86)", std::nullopt},
        {"C:\\Program Files (x86)\\", std::nullopt},
        // The store itself, and what is no whole path on a drive.
        {store + "\\Program Files (x86)\\DK4\\DK4_save.dat", std::nullopt},
        {"c:/users/みずた/appdata/local/virtualstore/Windows/DK4_save.dat", std::nullopt},
        {"\\\\server\\share\\Program Files\\DK4_save.dat", std::nullopt},
        {"\\\\?\\UNC\\server\\share\\Windows\\DK4_save.dat", std::nullopt},
        {"C:Program Files\\DK4_save.dat", std::nullopt},
        {"\\Program Files\\DK4_save.dat", std::nullopt},
        {"Program Files\\DK4_save.dat", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(virtual_store::copyPath(c.path, folders, local), c.copy) << c.path;
}

TEST(VirtualStore, FoldersAsTheEnvironmentMayGiveThem) {
    const std::string save = "C:\\Program Files (x86)\\DK4\\DK4_save.dat";
    const std::string copy = "C:\\Users\\p\\AppData\\Local\\VirtualStore\\Program Files (x86)\\DK4\\DK4_save.dat";
    const struct {
        const char* what;
        std::vector<std::string> folders;
        std::string local;
        std::optional<std::string> copy;
    } cases[] = {
        {"a separator at the end", {"C:\\Program Files (x86)\\"}, "C:\\Users\\p\\AppData\\Local\\", copy},
        {"slashes and another case", {"c:/program files (x86)"}, "C:/Users/p/AppData/Local", copy},
        {"a long-path prefix on the folders", {"\\\\?\\C:\\Program Files (x86)"}, "\\\\?\\C:\\Users\\p\\AppData\\Local", "\\\\?\\" + copy},
        {"unset folders among them", {"", "C:\\Program Files (x86)", "relative"}, "C:\\Users\\p\\AppData\\Local", copy},
        {"no protected folder", {}, "C:\\Users\\p\\AppData\\Local", std::nullopt},
        {"no LOCALAPPDATA", {"C:\\Program Files (x86)"}, "", std::nullopt},
        {"a relative LOCALAPPDATA", {"C:\\Program Files (x86)"}, "AppData\\Local", std::nullopt},
        // The system account's profile lies under Windows: its store is still its own.
        {"a store under a protected folder", {"C:\\Program Files (x86)", "C:\\Windows"},
         "C:\\Windows\\system32\\config\\systemprofile\\AppData\\Local",
         "C:\\Windows\\system32\\config\\systemprofile\\AppData\\Local\\VirtualStore\\Program Files (x86)\\DK4\\DK4_save.dat"},
    };
    for (const auto& c : cases) EXPECT_EQ(virtual_store::copyPath(save, c.folders, c.local), c.copy) << c.what;
    const std::string systemStore = "C:\\Windows\\system32\\config\\systemprofile\\AppData\\Local";
    EXPECT_EQ(virtual_store::copyPath(systemStore + "\\VirtualStore\\Windows\\DK4_save.dat", {"C:\\Windows"}, systemStore),
              std::nullopt);
}

// Which file a use reaches: the game's copy once there is one, for every use; else the file itself for a read
// and for a write this user may make; else a copy made first. The write check is asked for only where it counts
// (it may make a file), and a question the system would not answer is never taken for an answer.
TEST(VirtualStore, EachUseReachesTheFileTheGameWould) {
    const struct {
        const char* what;
        Use use;
        PathKind copy;
        std::optional<Writable> mayWrite;  // nothing: must not be asked
        Choice choice;
    } cases[] = {
        {"a read, no copy", Use::Read, PathKind::Missing, std::nullopt, Choice::Itself},
        {"a read, the game's copy", Use::Read, PathKind::Regular, std::nullopt, Choice::Copy},
        {"a write, the game's copy", Use::Write, PathKind::Regular, std::nullopt, Choice::Copy},
        {"a write, a folder where the copy would be", Use::Write, PathKind::Other, std::nullopt, Choice::Copy},
        {"a read, the copy's place unknown", Use::Read, PathKind::Unknown, std::nullopt, Choice::Unknown},
        {"a write, the copy's place unknown", Use::Write, PathKind::Unknown, std::nullopt, Choice::Unknown},
        {"a write this user may make", Use::Write, PathKind::Missing, Writable::Yes, Choice::Itself},
        {"a write this user may not make", Use::Write, PathKind::Missing, Writable::No, Choice::MakeCopy},
        {"a write no one can tell of", Use::Write, PathKind::Missing, Writable::Unknown, Choice::Unknown},
    };
    for (const auto& c : cases) {
        int asked = 0;
        const auto mayWrite = [&] {
            ++asked;
            return c.mayWrite.value_or(Writable::Yes);
        };
        EXPECT_EQ(virtual_store::choose(c.use, c.copy, mayWrite), c.choice) << c.what;
        EXPECT_EQ(asked, c.mayWrite ? 1 : 0) << c.what;
    }
}

TEST(VirtualStore, AWriteCopiesFirstOnlyAFileThisUserMayNotWrite) {
    const struct {
        PathKind copy, file;
        Writable mayWrite;
        bool copies;
    } cases[] = {
        {PathKind::Missing, PathKind::Regular, Writable::No, true},
        {PathKind::Missing, PathKind::Regular, Writable::Yes, false},
        {PathKind::Missing, PathKind::Regular, Writable::Unknown, false},
        {PathKind::Regular, PathKind::Regular, Writable::No, false},  // the game's copy is written, as it is
        {PathKind::Missing, PathKind::Missing, Writable::No, false},  // nothing to copy: only folders are made
    };
    for (const auto& c : cases)
        EXPECT_EQ(virtual_store::copiesFirst(c.copy, c.file, [&] { return c.mayWrite; }), c.copies)
            << static_cast<int>(c.copy) << " " << static_cast<int>(c.file) << " " << static_cast<int>(c.mayWrite);
}

}  // namespace
