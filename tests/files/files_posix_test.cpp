// Where the file layer meets what only POSIX systems have: FIFOs, and paths that are bytes up to a zero byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace
