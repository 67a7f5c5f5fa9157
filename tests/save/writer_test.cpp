#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "save/reader.h"
#include "save/view.h"
#include "save/writer.h"
#include "save_image.h"

namespace {

using save::WriteStatus;
using testsupport::SaveImage;
using testsupport::TempDir;

save::Choices allTicked(bool superSs, int year) {
    save::Choices c;
    c.carTicks.fill(true);
    c.superSs = superSs;
    c.year = year;
    return c;
}

TEST(ComposePatches, BytesInTheirOrderFromTheBoxes) {
    const auto all = save::composePatches(allTicked(true, 10));
    const std::vector<std::pair<std::int64_t, int>> expected = {
        {29368, 0xE7}, {29369, 0xFF}, {29370, 0x0B}, {29371, 0x18}, {29374, 0xFF}, {29375, 0xFF}, {29364, 0x0A}};
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(all[i].offset, expected[i].first) << i;
        EXPECT_EQ(all[i].value, expected[i].second) << i;
    }
    for (const auto& p : save::composePatches(save::Choices{})) EXPECT_EQ(p.value, 0) << p.offset;

    save::Choices one;
    one.carTicks[5] = true;  // DELTAHF_Box
    one.year = 0x107;        // only the low 8 bits reach the byte
    const auto patches = save::composePatches(one);
    EXPECT_EQ(patches[0].value, 0x80);
    EXPECT_EQ(patches[6].value, 0x07);
}

// Records what reaches the target and fails at one chosen step.
class FaultyTarget : public save::ByteTarget {
public:
    explicit FaultyTarget(int failAt) : failAt_(failAt) {}
    bool writeAt(std::int64_t offset, std::uint8_t) override {
        written.push_back(offset);
        return step() ;
    }
    bool sync() override { synced = true; return step(); }
    bool close() override { closed = true; return step(); }
    std::vector<std::int64_t> written;
    bool synced = false, closed = false;

private:
    bool step() { return ++steps_ != failAt_; }
    int failAt_;
    int steps_ = 0;
};

TEST(WritePatches, AnyFailingStepIsReportedAndTheTargetStillCloses) {
    const auto patches = save::composePatches(allTicked(false, 3));
    // Steps 1..7 are the writes, 8 the flush to disk, 9 the close.
    for (int failAt = 1; failAt <= 9; ++failAt) {
        FaultyTarget target(failAt);
        EXPECT_FALSE(save::writePatches(target, patches)) << "failing step " << failAt;
        EXPECT_TRUE(target.closed) << failAt;
        EXPECT_EQ(target.synced, failAt >= 8) << "no flush after a failed write, step " << failAt;
    }
    FaultyTarget fine(0);
    EXPECT_TRUE(save::writePatches(fine, patches));
    EXPECT_EQ(fine.written.size(), 7u);
    EXPECT_TRUE(fine.synced);
}

class SaveWriterTest : public ::testing::Test {
protected:
    std::string path() const { return (dir / "DK4_save.dat").string(); }
    WriteStatus writeFile(const save::Choices& choices) {
        WriteStatus status;
        auto writer = save::SaveWriter::open(path(), status);
        if (status != WriteStatus::Done) return status;
        return writer.write(choices);
    }
    TempDir dir;
};

TEST_F(SaveWriterTest, OnlyTheSevenBytesChangeInPlace) {
    SaveImage image(40000);
    image.car(0, 0x18).year(4).record(0, 123456);
    image.writeTo(path());
    const std::string link = (dir / "hard-link").string();
    ASSERT_EQ(::link(path().c_str(), link.c_str()), 0);
    struct stat before;
    ASSERT_EQ(::stat(path().c_str(), &before), 0);

    EXPECT_EQ(writeFile(allTicked(true, 10)), WriteStatus::Done);

    auto expected = image.bytes();
    for (const auto& p : save::composePatches(allTicked(true, 10))) expected[static_cast<std::size_t>(p.offset)] = p.value;
    EXPECT_EQ(testsupport::readFile(path()), expected);
    EXPECT_EQ(testsupport::readFile(link), expected);
    struct stat after;
    ASSERT_EQ(::stat(path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);

    // Nothing ticked: seven zero bytes, and bits 3 and 4 of the first car byte are gone.
    EXPECT_EQ(writeFile(save::Choices{}), WriteStatus::Done);
    for (const auto& p : save::composePatches(save::Choices{})) expected[static_cast<std::size_t>(p.offset)] = 0;
    EXPECT_EQ(testsupport::readFile(path()), expected);
}

TEST_F(SaveWriterTest, WhatIsWrittenLoadsBackAsChosen) {
    SaveImage().writeTo(path());
    save::Choices chosen;
    for (std::size_t i = 0; i < chosen.carTicks.size(); i += 3) chosen.carTicks[i] = true;
    chosen.superSs = true;
    chosen.year = 6;
    ASSERT_EQ(writeFile(chosen), WriteStatus::Done);
    const auto view = save::showSave(save::readSave(path()).values);
    EXPECT_EQ(view.carTicks, chosen.carTicks);
    EXPECT_TRUE(view.superSs);
    EXPECT_EQ(view.year, 6);
}

TEST_F(SaveWriterTest, CancelLeavesTheFileAsItWas) {
    const SaveImage image;
    image.writeTo(path());
    WriteStatus status;
    auto writer = save::SaveWriter::open(path(), status);
    ASSERT_EQ(status, WriteStatus::Done);
    writer.cancel();
    EXPECT_EQ(testsupport::readFile(path()), image.bytes());
    // Closed: another program may take the file away at once.
    EXPECT_EQ(::unlink(path().c_str()), 0);
}

TEST_F(SaveWriterTest, PathsThatCannotBeWritten) {
    EXPECT_EQ(writeFile({}), WriteStatus::Missing);
    WriteStatus status;
    save::SaveWriter::open("", status);
    EXPECT_EQ(status, WriteStatus::Missing);
    EXPECT_FALSE(std::filesystem::exists(path())) << "a missing save file is never created";

    save::SaveWriter::open(dir.path().string(), status);
    EXPECT_EQ(status, WriteStatus::CannotOpen);

    SaveImage().writeTo(path());
    save::SaveWriter::open(path() + "/below-a-file", status);
    EXPECT_EQ(status, WriteStatus::Missing);

    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    save::SaveWriter::open(fifo, status);
    EXPECT_EQ(status, WriteStatus::CannotOpen);

    const SaveImage shortImage(save::kMinimumFileSize - 1);
    shortImage.writeTo(path());
    EXPECT_EQ(writeFile(allTicked(true, 10)), WriteStatus::TooShort);
    EXPECT_EQ(testsupport::readFile(path()), shortImage.bytes()) << "a short file is never lengthened";
}

TEST_F(SaveWriterTest, ReadOnlyFileCannotBeOpenedForUpdate) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files; the directory case covers root";
    SaveImage().writeTo(path());
    ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
    WriteStatus status;
    save::SaveWriter::open(path(), status);
    EXPECT_EQ(status, WriteStatus::CannotOpen);
}

}  // namespace
