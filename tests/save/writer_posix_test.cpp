// Writes where only POSIX systems differ: a FIFO at the save path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "save/writer.h"
#include "files_on_disk.h"
#include "save_fixture.h"

namespace {

using save::WriteStatus;
using savetest::SaveWriterTest;

TEST_F(SaveWriterTest, AFifoCannotBeWritten) {
    if (!testsupport::capabilitiesOf(dir.path()).fifos) GTEST_SKIP() << "this file system makes no FIFOs";
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(save::checkWritable(fifo), WriteStatus::CannotOpen);
}

}  // namespace
