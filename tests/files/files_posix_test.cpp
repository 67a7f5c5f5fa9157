// Where the file layer meets what only POSIX systems have: FIFOs, and paths that are bytes up to a zero byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/files.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace {

using testsupport::TempDir;
using testsupport::utf8Path;

// The system reads a path only up to a zero byte: followed, such a path leads nowhere, not to the file named by
// what comes before the zero byte.
TEST(FileLayer, APathWithAZeroByteIsFollowedNowhere) {
    TempDir dir;
    const std::string real = utf8Path(dir / "DK4_save.dat");
    testsupport::SaveImage(40000).writeTo(dir / "DK4_save.dat");
    for (const std::string& cut : {real + std::string(1, '\0'), real + std::string(1, '\0') + "_backup"})
        EXPECT_FALSE(files::followLinks(cut));
}

TEST(FileLayer, AFifoIsMadeWhereTheProbeSaysSoAndIsNoRegularFile) {
    TempDir dir;
    const bool fifos = testsupport::capabilitiesOf(dir.path()).fifos;
    const std::string fifo = utf8Path(dir / "fifo");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600) == 0, fifos);
    if (fifos) {
        EXPECT_EQ(files::pathKind(fifo), files::PathKind::Other);
    }
}

// A state folder this user cannot read holds no journal of this user's (none could have been written there):
// looks at files elsewhere go on as if it were empty.
TEST(FileLayer, AnUnreadableStateFolderBlocksNothing) {
    TempDir dir;
    if (testsupport::capabilitiesOf(dir.path()).ignoresPermissions) GTEST_SKIP() << "this process reads every folder";
    const auto state = dir / "state";
    std::filesystem::create_directory(state);
    ASSERT_EQ(::chmod(state.c_str(), 0), 0);
    const char* before = std::getenv("XDG_STATE_HOME");
    const std::string kept = before ? before : "";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    testsupport::SaveImage().writeTo(dir / "DK4_save.dat");
    EXPECT_TRUE(files::recoverInPlaceWrite(utf8Path(dir / "DK4_save.dat")));
    if (before) ::setenv("XDG_STATE_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
    ::chmod(state.c_str(), 0700);
}

}  // namespace
