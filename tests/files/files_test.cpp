#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/files.h"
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
#ifndef _WIN32  // Windows gives such a path back as it is, a path of no file
        EXPECT_FALSE(files::followLinks(cut));
#endif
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
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileLayer, IdentityFollowsTheFileNotTheName) {
    TempDir dir;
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

TEST(FileLayer, TemporariesAreFoundByTheirExactName) {
    TempDir dir;
    const std::string folder = testsupport::utf8Path(dir.path());
    std::string made;
    files::File temporary = files::File::createTemporary(folder, made);
    ASSERT_TRUE(temporary.isOpen());
    ASSERT_TRUE(temporary.close());
    for (const char* other : {".mizutamaguruma-toolong", ".mizutamaguruma-short", "x.mizutamaguruma-abcdef", "DK4_save.dat"})
        SaveImage(1).writeTo(dir / other);
    fs::create_directory(dir / ".mizutamaguruma-folder");
    EXPECT_EQ(files::temporariesIn(folder), std::vector<std::string>{made});
}

}  // namespace
