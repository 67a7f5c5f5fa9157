// Loads where only POSIX systems differ: FIFOs and devices at the save path, and a file system that honours the
// O_NONBLOCK a save file is opened with.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "files/faults.h"
#include "files/files.h"
#include "save/reader.h"
#include "files_on_disk.h"
#include "save_fixture.h"
#include "save_image.h"

namespace {

using save::ReadStatus;
using savetest::ReadSave;
using testsupport::SaveImage;

TEST_F(ReadSave, AFifoOrADeviceIsNeverRead) {
    EXPECT_EQ(save::readSave("/dev/null").status, ReadStatus::CannotOpen);
    if (!testsupport::capabilitiesOf(dir.path()).fifos) GTEST_SKIP() << "this file system makes no FIFOs";
    // A FIFO with no writer would block a plain open for reading.
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(save::readSave(fifo).status, ReadStatus::CannotOpen);
}

// A file system that honours the O_NONBLOCK a save file is opened with answers EAGAIN: the read goes on
// without it.
TEST_F(ReadSave, AReadThatWouldBlockIsReadAgainWithoutNonBlocking) {
    files::faults::failCall(files::FileCall::Read, EAGAIN);
    const auto read = load(SaveImage(40000).record(0, 123456));
    EXPECT_FALSE(files::faults::pending());
    EXPECT_EQ(read.status, ReadStatus::Ok);
    EXPECT_EQ(read.values.records[0], 123456u);
}

}  // namespace
