// Where the file layer meets what only POSIX systems have: FIFOs, paths that are bytes up to a zero byte, and a
// file a program runs from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/files.h"
#include "save/writer.h"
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
    files::OpenStatus status;
    EXPECT_TRUE(files::openForCommand(utf8Path(dir / "DK4_save.dat"), files::Access::Read, status).isOpen());
    EXPECT_EQ(status, files::OpenStatus::Ok);
    if (before) ::setenv("XDG_STATE_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");
    ::chmod(state.c_str(), 0700);
}

// POSIX holds no file for one program alone; what comes nearest is a program running from the file, which no
// one may write meanwhile.
TEST(FileLayer, AFileAProgramRunsFromIsHeldNotRefused) {
    const std::string self = "/proc/self/exe";
    const int probe = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
    const int error = errno;
    if (probe >= 0) ::close(probe);
    if (probe >= 0 || error != ETXTBSY) GTEST_SKIP() << "this system lets a running program's file be opened for writing";
    files::OpenStatus status;
    EXPECT_FALSE(files::File::openForUpdate(self, status).isOpen());
    EXPECT_EQ(status, files::OpenStatus::Held);
    EXPECT_EQ(save::checkWritable(self), save::WriteStatus::Held);
    EXPECT_TRUE(files::File::openForReading(self, status).isOpen()) << "reading it is allowed";
}

}  // namespace
