// The settings file where only POSIX systems differ: owners, and permission bits that refuse a read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "files/files.h"
#include "files/native_path.h"
#include "files_on_disk.h"
#include "qt_paths.h"
#include "save_image.h"
#include "settings/profile_file.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;
using testsupport::contents;
using testsupport::qpath;

// Another user's settings file that this one may write stays that user's: the copy that replaces it gets its
// owner, or where it cannot, the file is written in place.
TEST(ProfileFile, AnotherUsersWritableFileKeepsItsOwner) {
    testsupport::TempDir dir;
    if (!testsupport::capabilitiesOf(dir.path()).permissionBits) GTEST_SKIP() << "this file system keeps no permission bits";
    const auto path = dir / "m.ini";
    std::ofstream(path, std::ios::binary) << "[Window]\r\nX=1\r\n";
    if (::chown(path.c_str(), 65534, 65534) != 0) {
        ASSERT_EQ(errno, EPERM) << "refused, not failed";
        GTEST_SKIP() << "only root can make a file another user's";
    }
    fs::permissions(path, fs::perms(0666));
    ASSERT_TRUE(settings::ProfileFile(qpath(path)).writeInteger("Window", "X", 2));
    EXPECT_EQ(contents(path), "[Window]\r\nX=2\r\n");
    const auto permissions = files::permissionsOf(testsupport::utf8Path(path));
    ASSERT_TRUE(permissions.has_value());
    EXPECT_EQ(permissions->owner, 65534u);
    EXPECT_EQ(permissions->mode & 07777, 0666u);
}

TEST(ProfileFile, UnreadableFileIsNeverWrittenOver) {
    testsupport::TempDir dir;
    const files::Capabilities can = testsupport::capabilitiesOf(dir.path());
    if (!can.permissionBits) GTEST_SKIP() << "this file system keeps no permission bits";
    if (can.ignoresPermissions) GTEST_SKIP() << "this process reads every file (root)";
    std::ofstream(dir / "m.ini", std::ios::binary) << "[Mine]\r\nA=b\r\n";
    fs::permissions(dir / "m.ini", fs::perms::owner_write);
    settings::ProfileFile file(qpath(dir / "m.ini"));
    EXPECT_EQ(file.readRaw("Mine", "A"), std::nullopt) << "read as empty";
    EXPECT_FALSE(file.writeInteger("Window", "X", 1)) << "writing it would lose [Mine]";
    fs::permissions(dir / "m.ini", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(contents(dir / "m.ini"), "[Mine]\r\nA=b\r\n");
}

// A save path kept with a lone surrogate (a Windows name) names no file on Linux, not the file whose name is
// the replacement character its locale text would give.
TEST(SavePathInSettings, ALoneSurrogateNamesNoFileHere) {
    testsupport::TempDir dir;
    std::ofstream(dir.path() / "\xef\xbf\xbdx.dat", std::ios::binary) << "another file";
    const QString path = settings::decodeSavePath("?utf8:" + QByteArray(testsupport::utf8Path(dir.path()).c_str()).toPercentEncoding() + "%2F%ED%A0%80x.dat");
    ASSERT_TRUE(path.endsWith(QChar(0xD800) + QStringLiteral("x.dat")));
    EXPECT_EQ(files::pathKind(files::nativePath(path)), files::PathKind::Missing);
}

}  // namespace
