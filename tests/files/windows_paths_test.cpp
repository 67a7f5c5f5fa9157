// The rules of Windows paths that need no system call, checked on every system.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/windows_paths.h"

namespace {

// UTF-16 text as UTF-8, for messages; the texts here hold no surrogates.
std::string narrow(const std::wstring& wide) {
    std::string out;
    for (const wchar_t w : wide) {
        const auto c = static_cast<unsigned>(w);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(WindowsPaths, FolderOfDrivesRootsSharesAndBothSeparators) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\Games\\DK4\\DK4_save.dat", "C:\\Games\\DK4"},
        {"C:/Games/DK4/DK4_save.dat", "C:/Games/DK4"},
        {"C:\\DK4_save.dat", "C:\\"},
        {"C:DK4_save.dat", "C:."},  // the current folder of drive C, not its root
        {"DK4_save.dat", "."},
        {"\\DK4_save.dat", "\\"},
        {"\\\\server\\share\\DK4_save.dat", "\\\\server\\share"},
        {"\\\\?\\C:\\DK4_save.dat", "\\\\?\\C:\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(files::windows::folderOf(c.path), c.folder) << c.path;
}

// A reparse point's data as Windows lays it out: tag, length, reserved, then for a symbolic link the offsets and
// lengths of the substitute and print names, the flags and the two names in UTF-16.
std::vector<unsigned char> reparseData(unsigned long tag, const std::wstring& substitute, unsigned long flags) {
    std::vector<unsigned char> data;
    const auto u16 = [&](std::size_t v) {
        data.push_back(static_cast<unsigned char>(v));
        data.push_back(static_cast<unsigned char>(v >> 8));
    };
    const auto u32 = [&](unsigned long v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::wstring print = L"shown";
    u32(tag);
    u16(12 + 2 * (substitute.size() + print.size()));
    u16(0);
    u16(0);
    u16(2 * substitute.size());
    u16(2 * substitute.size());
    u16(2 * print.size());
    u32(flags);
    for (const wchar_t ch : substitute + print) u16(static_cast<std::size_t>(ch));
    return data;
}

TEST(WindowsPaths, ReparseDataSymbolicLinkTargetsAndWhatIsNoLink) {
    constexpr unsigned long kLink = 0xA000000C, kRelative = 1;
    const struct {
        unsigned long tag;
        std::wstring substitute;
        unsigned long flags;
        files::windows::ReparseKind kind;
        std::wstring target;
        bool relative;
    } cases[] = {
        {kLink, L"\\??\\D:\\ゲーム\\DK4_save.dat", 0, files::windows::ReparseKind::SymbolicLink, L"D:\\ゲーム\\DK4_save.dat", false},
        {kLink, L"game\\DK4_save.dat", kRelative, files::windows::ReparseKind::SymbolicLink, L"game\\DK4_save.dat", true},
        {kLink, L"\\??\\UNC\\nas\\saves\\DK4_save.dat", 0, files::windows::ReparseKind::SymbolicLink, L"\\\\nas\\saves\\DK4_save.dat", false},
        {kLink, L"\\??\\Volume{1234}\\DK4_save.dat", 0, files::windows::ReparseKind::SymbolicLink, L"\\\\?\\Volume{1234}\\DK4_save.dat", false},
        {kLink, L"\\Device\\HarddiskVolume2\\x", 0, files::windows::ReparseKind::Unreadable, L"", false},
        {0x9000001A, L"", 0, files::windows::ReparseKind::Other, L"", false},  // a cloud folder's placeholder
        {0xA0000003, L"\\??\\C:\\Games", 0, files::windows::ReparseKind::Other, L"", false},  // a junction
    };
    for (const auto& c : cases) {
        const auto data = reparseData(c.tag, c.substitute, c.flags);
        const files::windows::Reparse reparse = files::windows::readReparseData(data.data(), data.size());
        EXPECT_EQ(reparse.kind, c.kind) << narrow(c.substitute);
        EXPECT_EQ(reparse.target, c.target) << narrow(c.substitute);
        EXPECT_EQ(reparse.relative, c.relative) << narrow(c.substitute);
    }
    // Cut short anywhere, the data is unreadable, never read past its end.
    const auto whole = reparseData(kLink, L"\\??\\C:\\DK4_save.dat", 0);
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_EQ(files::windows::readReparseData(whole.data(), size).kind, files::windows::ReparseKind::Unreadable) << size;
}

TEST(WindowsPaths, LinkTargetsRelativeTargetsAndTargetsFromTheRoot) {
    const struct {
        const char* link;
        const char* target;
        bool relative;
        const char* path;
    } cases[] = {
        {"C:\\Games\\DK4_save.dat", "D:\\ゲーム\\DK4_save.dat", false, "D:\\ゲーム\\DK4_save.dat"},
        {"C:\\Games\\DK4_save.dat", "save\\DK4_save.dat", true, "C:\\Games\\save\\DK4_save.dat"},
        {"C:\\Games\\DK4_save.dat", "..\\DK4_save.dat", true, "C:\\Games\\..\\DK4_save.dat"},
        // From the root of the link's own drive or share, never its folder
        {"C:\\Games\\DK4_save.dat", "\\Saves\\DK4_save.dat", true, "C:\\Saves\\DK4_save.dat"},
        {"D:/Games/DK4_save.dat", "\\Saves\\DK4_save.dat", true, "D:\\Saves\\DK4_save.dat"},
        {"\\\\nas\\share\\Games\\DK4_save.dat", "\\Saves\\DK4_save.dat", true, "\\\\nas\\share\\Saves\\DK4_save.dat"},
        {"\\\\?\\C:\\Games\\DK4_save.dat", "\\Saves\\DK4_save.dat", true, "\\\\?\\C:\\Saves\\DK4_save.dat"},
        {"\\\\?\\UNC\\nas\\share\\Games\\DK4_save.dat", "\\Saves\\x", true, "\\\\?\\UNC\\nas\\share\\Saves\\x"},
        {"Games\\DK4_save.dat", "\\Saves\\DK4_save.dat", true, "\\Saves\\DK4_save.dat"},  // the current drive's root
    };
    for (const auto& c : cases) EXPECT_EQ(files::windows::linkTargetPath(c.link, c.target, c.relative), c.path) << c.link << " -> " << c.target;
}

// Which folders that are reparse points a listing on Windows counts as folders, and so the search enters.
TEST(WindowsPaths, AReparseFolderIsOwnOnlyWhenItIsACloudFolder) {
    const struct {
        std::uint32_t tag;
        bool own;
    } cases[] = {
        {0x9000001A, true},   // a OneDrive folder whose files stay in the cloud until opened
        {0x9000301A, true},   // another of the cloud tags
        {0x9000F01A, true},
        {0xA0000003, false},  // a junction (or a drive mounted in a folder)
        {0xA000000C, false},  // a symbolic link
        {0xA000001D, false},  // a Linux symbolic link made in WSL
        {0x00000000, false},  // what Wine shows for a link of the Linux side
        {0x9000001C, false},  // a projected file system
        {0x80000013, false},  // deduplication
    };
    for (const auto& c : cases) EXPECT_EQ(files::windows::isOwnFolder(c.tag), c.own) << std::hex << c.tag;
}

}  // namespace
