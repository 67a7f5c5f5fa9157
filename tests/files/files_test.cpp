#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "files/faults.h"
#include "files/files.h"
#include "fault_codes.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace {

using testsupport::readFile;
using testsupport::SaveImage;
using testsupport::TempDir;
namespace fs = std::filesystem;

// The system reads a path only up to a zero byte: "DK4_save.dat\0x" would reach DK4_save.dat. Every call of
// the file layer takes such a path for one that names nothing, and makes, moves or removes nothing for it.
TEST(FileLayer, APathWithAZeroByteNamesNothing) {
    TempDir dir;
    const std::string real = testsupport::utf8Path(dir / "DK4_save.dat");
    const SaveImage image(40000);
    image.writeTo(dir / "DK4_save.dat");
    for (const std::string& cut : {real + std::string(1, '\0'), real + std::string(1, '\0') + "_backup"}) {
        EXPECT_EQ(files::pathKind(cut), files::PathKind::Missing);
        EXPECT_FALSE(files::permissionsOf(cut));
        EXPECT_FALSE(files::fileIdOf(cut));
        files::OpenStatus status;
        EXPECT_FALSE(files::File::openForUpdate(cut, status).isOpen());
        EXPECT_EQ(status, files::OpenStatus::Missing);
        bool existed = true;
        EXPECT_FALSE(files::File::createNew(cut, existed).isOpen());
        EXPECT_FALSE(existed);
        EXPECT_EQ(files::linkNew(real, cut), files::LinkStatus::Failed);
        EXPECT_EQ(files::renameOver(cut, real), files::RenameStatus::Failed);
        EXPECT_EQ(files::renameOver(real, cut), files::RenameStatus::Failed);
        EXPECT_FALSE(files::removeFile(cut));
    }
    std::string name;
    EXPECT_FALSE(files::File::createTemporary(testsupport::utf8Path(dir.path()) + std::string(1, '\0'), name).isOpen());
    EXPECT_EQ(readFile(dir / "DK4_save.dat"), image.bytes());
    EXPECT_EQ(testsupport::entriesIn(dir.path()), 1u);
}

TEST(FileLayer, IdentityFollowsTheFileNotTheName) {
    TempDir dir;
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "this file system makes no hard links";
    SaveImage().writeTo(dir / "a.dat");
    SaveImage().writeTo(dir / "b.dat");
    fs::create_hard_link(dir / "a.dat", dir / "a-too.dat");
    const auto a = files::fileIdOf(testsupport::utf8Path(dir / "a.dat"));
    ASSERT_TRUE(a);
    EXPECT_EQ(files::fileIdOf(testsupport::utf8Path(dir / "a-too.dat")), a);
    EXPECT_NE(files::fileIdOf(testsupport::utf8Path(dir / "b.dat")), a) << "same bytes, another file";
    files::OpenStatus status;
    EXPECT_EQ(files::File::openForReading(testsupport::utf8Path(dir / "a.dat"), status).id(), a);
    EXPECT_FALSE(files::fileIdOf(testsupport::utf8Path(dir / "none.dat")));
}

// A leftover is a temporary of exactly that name that no copy of the program holds: one still being written (by
// another copy, which its own open stands for here) is not cleared under it.
TEST(FileLayer, TemporariesAreClearedByTheirExactNameOnceLetGo) {
    TempDir dir;
    const std::string folder = testsupport::utf8Path(dir.path());
    std::string made;
    files::File temporary = files::File::createTemporary(folder, made);
    ASSERT_TRUE(temporary.isOpen());
    for (const char* other : {".mizutamaguruma-toolong", ".mizutamaguruma-short", "x.mizutamaguruma-abcdef", "DK4_save.dat"})
        SaveImage(1).writeTo(dir / other);
    fs::create_directory(dir / ".mizutamaguruma-folder");
    EXPECT_EQ(files::clearTemporariesIn(folder), std::vector<std::string>{}) << "still being written";
    EXPECT_TRUE(fs::exists(fs::path(std::u8string(made.begin(), made.end()))));
    ASSERT_TRUE(temporary.close());
    EXPECT_EQ(files::clearTemporariesIn(folder), std::vector<std::string>{made});
    EXPECT_FALSE(fs::exists(fs::path(std::u8string(made.begin(), made.end()))));
    for (const char* other : {".mizutamaguruma-toolong", ".mizutamaguruma-short", "x.mizutamaguruma-abcdef", "DK4_save.dat"})
        EXPECT_TRUE(fs::exists(dir / other)) << other;
}

// A folder's listing names each entry with what it is; a folder that is not there, a file, and a listing the
// system fails are told apart from an empty folder.
TEST(FileLayer, AListingNamesEachEntryWithItsKindAndTellsAFailureFromAnEmptyFolder) {
    TempDir dir;
    const std::string folder = testsupport::utf8Path(dir.path());
    testsupport::touch(dir / "DK4_save.dat");
    fs::create_directory(dir.path() / u8"セーブ");
    using Names = std::set<std::pair<std::string, files::EntryKind>>;
    const auto listed = [](const std::string& at) {
        Names names;
        const bool whole = files::listFolder(at, [&](const files::FolderEntry& entry) {
            names.insert({entry.name, entry.kind});
            return true;
        });
        return std::pair(whole, names);
    };
    EXPECT_EQ(listed(folder), std::pair(true, Names{{"DK4_save.dat", files::EntryKind::File}, {"セーブ", files::EntryKind::Folder}}));
    EXPECT_EQ(listed(testsupport::utf8Path(dir.path() / u8"セーブ")), std::pair(true, Names{}));
    for (const fs::path& bad : {dir / "missing", dir / "DK4_save.dat"})
        EXPECT_EQ(listed(testsupport::utf8Path(bad)), std::pair(false, Names{})) << bad;
    files::faults::failCall(files::FileCall::Look, testsupport::kBrokenDisk);
    EXPECT_EQ(listed(folder), std::pair(false, Names{}));
    files::faults::clear();
    int calls = 0;
    EXPECT_TRUE(files::listFolder(folder, [&](const files::FolderEntry&) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1) << "told to stop at the first name";
}

// Another program's small file is read whole within its limit, and not at all past it.
TEST(FileLayer, ASmallFileIsReadWholeOnlyWithinItsLimit) {
    TempDir dir;
    const std::string bytes(64, 'v');
    testsupport::touch(dir / "libraryfolders.vdf", bytes);
    fs::create_directory(dir / "folder.vdf");
    const struct {
        fs::path path;
        std::int64_t limit;
        std::optional<std::string> read;
    } cases[] = {
        {dir / "libraryfolders.vdf", 64, bytes},
        {dir / "libraryfolders.vdf", 63, std::nullopt},
        {dir / "folder.vdf", 64, std::nullopt},
        {dir / "missing.vdf", 64, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(files::readSmallFile(testsupport::utf8Path(c.path), c.limit), c.read) << c.path << " " << c.limit;
}

// Each answer of the probe is what the folder then does, for whoever runs the test (scripts/unprivileged runs it
// again as a user whose read-only files stay read-only), and the probe leaves nothing behind.
TEST(FileLayer, CapabilitiesAreWhatTheFolderDoesWithAReadOnlyFileToo) {
    TempDir dir;
    const files::Capabilities can = testsupport::capabilitiesOf(dir.path());
    EXPECT_EQ(testsupport::entriesIn(dir.path()), 0u) << "nothing left of the probe";
    const std::string file = testsupport::utf8Path(dir / "a.dat");
    SaveImage().writeTo(dir / "a.dat");

    EXPECT_EQ(files::linkNew(file, testsupport::utf8Path(dir / "b.dat")) == files::LinkStatus::Done, can.hardLinks);
    fs::permissions(dir / "a.dat", fs::perms(0640));
    EXPECT_EQ(files::permissionsOf(file).value_or(files::Permissions{}).mode == 0640u, can.permissionBits);
    fs::permissions(dir / "a.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);  // Windows: read-only
    files::OpenStatus status;
    EXPECT_EQ(files::File::openForUpdate(file, status).isOpen(), can.ignoresPermissions);

    // A file, or nothing, where the folder should be: nothing can be made there.
    for (const fs::path& notFolder : {dir / "a.dat", dir / "none"}) {
        const files::Capabilities none = testsupport::capabilitiesOf(notFolder);
        EXPECT_FALSE(none.hardLinks || none.fifos || none.permissionBits || none.ignoresPermissions) << notFolder;
    }
}

// The one write of a whole file chooses its way by what it finds: a copy renamed over the file where that serves,
// the file itself through the journal where its other names must see the new bytes or its folder takes no new
// file; and it leaves alone a file that cannot take the write, or that someone wrote since it looked.
TEST(FileLayer, AWholeWriteReplacesWhereItCanAndWritesInPlaceWhereItMust) {
    const std::string oldBytes = "the old file, longer than the new", newBytes = "the new file";
    const struct {
        const char* what;
        bool otherName;          // a hard link to the file
        bool noNewFile;          // the folder refuses a new file once (the copy)
        bool fileMissing;
        bool inPlaceWhereNeeded;
        bool writtenMeanwhile;   // another program writes the file while the copy is made
        files::WholeStatus status;
        bool sameFile;           // the file keeps its identity: written in place
    } cases[] = {
        {"a plain file", false, false, false, true, false, files::WholeStatus::Done, false},
        {"a hard-linked file", true, false, false, true, false, files::WholeStatus::Done, true},
        {"a hard-linked file that may only be replaced", true, false, false, false, false, files::WholeStatus::Done, false},
        {"a folder that takes no new file", false, true, false, true, false, files::WholeStatus::Done, true},
        {"no file, in such a folder", false, true, true, true, false, files::WholeStatus::Refused, false},
        {"written by another program meanwhile", false, false, false, true, true, files::WholeStatus::Failed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / "DK4_save.dat", other = dir / "other-name.dat";
        if (c.otherName && !testsupport::capabilitiesOf(dir.path()).hardLinks) continue;  // no hard links here
        if (!c.fileMissing) testsupport::touch(file, oldBytes);
        if (c.otherName) fs::create_hard_link(file, other);
        const auto before = files::fileIdOf(testsupport::utf8Path(file));
        if (c.noNewFile) files::faults::failCall(files::FileCall::Create, testsupport::kAccessDenied);
        if (c.writtenMeanwhile)
            files::faults::beforeCall(files::FileCall::SetPermissions, [&] { testsupport::touch(file, "the game's own save, a new one"); });
        files::WholeOptions options;
        options.inPlaceWhereNeeded = c.inPlaceWhereNeeded;
        options.onlyWhileUnchanged = true;
        EXPECT_EQ(files::writeWhole(testsupport::utf8Path(file), newBytes, options), c.status);
        EXPECT_FALSE(files::faults::pending());
        files::faults::clear();
        const std::string expected = c.status == files::WholeStatus::Done ? newBytes
                                     : c.writtenMeanwhile                  ? "the game's own save, a new one"
                                                                           : std::string();
        EXPECT_EQ(testsupport::contents(file), expected);
        if (!c.fileMissing) {
            EXPECT_EQ(files::fileIdOf(testsupport::utf8Path(file)) == before, c.sameFile);
        }
        if (c.otherName) {
            EXPECT_EQ(testsupport::contents(other), c.inPlaceWhereNeeded ? newBytes : oldBytes);
        }
        EXPECT_EQ(testsupport::entriesIn(dir.path()), (c.fileMissing ? 0u : 1u) + (c.otherName ? 1u : 0u)) << "no copy or journal left";
    }
}

}  // namespace
