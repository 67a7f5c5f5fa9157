#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "files/faults.h"
#include "files/files.h"
#include "save/layout.h"
#include "save/reader.h"
#include "save/time_text.h"
#include "save/view.h"
#include "files_on_disk.h"
#include "save_fixture.h"
#include "save_image.h"

namespace {

using save::ReadStatus;
using savetest::ReadSave;
using testsupport::SaveImage;

bool ticked(const save::SaveView& view, save::Car car) { return view.carTicks[save::index(car)]; }

TEST_F(ReadSave, RecordIsItsThreeBytesLittleEndianAlone) {
    // The bytes around a record must not leak into it.
    SaveImage image;
    image.byteAt(save::recordOffset(0), 0x40).byteAt(save::recordOffset(0) + 1, 0xE2).byteAt(save::recordOffset(0) + 2, 0x01);
    image.byteAt(save::recordOffset(0) - 1, 0xFF).record(1, 0xFFFFFF).record(2, 0);
    const auto result = load(image);
    ASSERT_EQ(result.status, ReadStatus::Ok);
    EXPECT_EQ(result.values.records[0], 123456u);
    EXPECT_EQ(result.values.records[1], 16777215u);
    EXPECT_EQ(result.values.records[2], 0u);

    const auto view = save::showSave(result.values);
    EXPECT_EQ(view.recordCaptions[0], save::RecordTimeText("01E240"));
    EXPECT_EQ(view.bestCaptions[0], "02'03\"456");
}

TEST_F(ReadSave, EveryRecordGoesToItsOwnLabelAndBestsToTheTotalGroup) {
    SaveImage image;
    for (int i = 0; i < save::kRecordCount; ++i) image.record(i, 100000u + 1000u * static_cast<std::uint32_t>(i));
    const auto result = load(image);
    ASSERT_EQ(result.status, ReadStatus::Ok);
    const auto view = save::showSave(result.values);
    for (int i = 0; i < save::kRecordCount; ++i)
        EXPECT_EQ(view.recordCaptions[static_cast<std::size_t>(i)],
                  save::RecordTimeText(save::hexText(100000u + 1000u * static_cast<std::uint32_t>(i))))
            << "record " << i;
    EXPECT_EQ(view.bestCaptions[0], view.recordCaptions[0]);
    EXPECT_EQ(view.bestCaptions[1], view.recordCaptions[3]);
    EXPECT_EQ(view.bestCaptions[2], view.recordCaptions[6]);
    EXPECT_EQ(view.bestCaptions[3], view.recordCaptions[9]);
}

TEST_F(ReadSave, TotalIsTheSumOfTheRawCourseBests) {
    SaveImage image;
    for (int i = 0; i < save::kRecordCount; ++i) image.record(i, i % 3 == 0 ? 123456 : 999);
    auto result = load(image);
    ASSERT_EQ(result.status, ReadStatus::Ok);
    EXPECT_EQ(save::courseBestTotal(result.values), 493824u);
    EXPECT_EQ(save::showSave(result.values).totalCaption, save::TotalTimeText("493824"));

    SaveImage zero;
    for (int i = 0; i < save::kRecordCount; ++i) zero.record(i, 0);
    result = load(zero);
    EXPECT_EQ(save::courseBestTotal(result.values), 0u);
    const auto view = save::showSave(result.values);
    EXPECT_EQ(view.totalCaption, save::kTotalNotComputable);
    for (const auto& caption : view.recordCaptions) EXPECT_EQ(caption, save::RecordTimeText("000000"));

    // The example players copy: 75123 + 123045 + 100000 + 60000.
    SaveImage mixed;
    mixed.record(0, 75123).record(3, 123045).record(6, 100000).record(9, 60000);
    EXPECT_EQ(save::showSave(load(mixed).values).totalCaption, "05'58\"168");
}

TEST_F(ReadSave, CarBitsTickTheirBoxes) {
    auto view = save::showSave(load(SaveImage().cars(0).car(0, 0x80)).values);
    EXPECT_TRUE(ticked(view, save::Car::DeltaHf));
    EXPECT_FALSE(ticked(view, save::Car::St205));
    EXPECT_EQ(std::count(view.carTicks.begin(), view.carTicks.end(), true), 1);

    view = save::showSave(load(SaveImage().cars(0).car(0, 0x40)).values);
    EXPECT_TRUE(ticked(view, save::Car::St205));
    EXPECT_FALSE(ticked(view, save::Car::DeltaHf));

    view = save::showSave(load(SaveImage().cars(0xFF)).values);
    EXPECT_EQ(std::count(view.carTicks.begin(), view.carTicks.end(), true), save::kCarCount);

    view = save::showSave(load(SaveImage().cars(0x00)).values);
    EXPECT_EQ(std::count(view.carTicks.begin(), view.carTicks.end(), true), 0);

    // Bits 3 and 4 of the first car byte belong to no car.
    view = save::showSave(load(SaveImage().cars(0).car(0, 0x18)).values);
    EXPECT_EQ(std::count(view.carTicks.begin(), view.carTicks.end(), true), 0);
}

TEST_F(ReadSave, CarTableOwnsEachBitOnce) {
    for (std::size_t i = 0; i < save::kCarBits.size(); ++i)
        for (std::size_t j = i + 1; j < save::kCarBits.size(); ++j) {
            EXPECT_FALSE(save::kCarBits[i].byteIndex == save::kCarBits[j].byteIndex &&
                         save::kCarBits[i].mask == save::kCarBits[j].mask)
                << "cars " << i << " and " << j;
        }
}

TEST_F(ReadSave, YearAndSuperSs) {
    const struct {
        std::uint8_t year, ss1, ss2;
        bool on;
    } cases[] = {{7, 0xFF, 0x00, false}, {0, 0x01, 0x01, true}, {10, 0x00, 0xFF, false}, {200, 0xFF, 0xFF, true}};
    for (const auto& c : cases) {
        const auto result = load(SaveImage().year(c.year).superSs(c.ss1, c.ss2));
        ASSERT_EQ(result.status, ReadStatus::Ok);
        const auto view = save::showSave(result.values);
        EXPECT_EQ(view.year, c.year);
        EXPECT_EQ(view.superSs, c.on) << int(c.ss1) << " " << int(c.ss2);
    }
}

TEST_F(ReadSave, FilesThatAreNoSaveFile) {
    EXPECT_EQ(load(SaveImage(0)).status, ReadStatus::TooShort);
    EXPECT_EQ(load(SaveImage(save::kMinimumFileSize - 1)).status, ReadStatus::TooShort);
    EXPECT_EQ(load(SaveImage(save::kMinimumFileSize)).status, ReadStatus::Ok);

    EXPECT_EQ(save::readSave((dir / "nothing-here").string()).status, ReadStatus::Missing);
    EXPECT_EQ(save::readSave("").status, ReadStatus::Missing);
    EXPECT_EQ(save::readSave(dir.path().string()).status, ReadStatus::CannotOpen);

    // A link to nothing is a missing file, not one that cannot be opened.
    testsupport::linkToNothing(dir / "dangling");
    EXPECT_EQ(save::readSave((dir / "dangling").string()).status, ReadStatus::Missing);

    // A path below a regular file does not exist.
    SaveImage().writeTo(path());
    EXPECT_EQ(save::readSave(path() + "/DK4_save.dat").status, ReadStatus::Missing);
}

// The size is asked only when the read fails: a failing read of a whole save file is no short file, and a
// short file stays a short file whatever its read reports.
TEST_F(ReadSave, AFailingReadTellsAFaultFromAShortFile) {
    files::faults::failCall(files::FileCall::Read, EIO);
    EXPECT_EQ(load(SaveImage(40000)).status, ReadStatus::CannotOpen);
    EXPECT_FALSE(files::faults::pending());
    files::faults::failCall(files::FileCall::Read, EIO);
    EXPECT_EQ(load(SaveImage(save::kMinimumFileSize - 1)).status, ReadStatus::TooShort);
    files::faults::clear();
    EXPECT_EQ(load(SaveImage(40000)).status, ReadStatus::Ok);
}

TEST_F(ReadSave, ReadOnlyFileLoadsAndReadingChangesNothing) {
    const SaveImage image = SaveImage(40000).record(0, 123456).year(3).cars(0x5A).superSs(1, 1);
    image.writeTo(path());
    namespace fs = std::filesystem;
    fs::permissions(path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);  // on Windows the read-only attribute
    const auto before = testsupport::stampOf(path());
    ASSERT_TRUE(before.has_value());

    const auto first = save::readSave(path());
    const auto second = save::readSave(path());
    ASSERT_EQ(first.status, ReadStatus::Ok);
    EXPECT_EQ(first.values.records, second.values.records);
    EXPECT_EQ(first.values.cars, second.values.cars);
    // The twelve bytes a later write is checked against, as they stand in the file.
    EXPECT_TRUE(std::equal(first.values.choiceArea.begin(), first.values.choiceArea.end(),
                           image.bytes().begin() + save::kChoiceAreaOffset));
    EXPECT_EQ(testsupport::readFile(path()), image.bytes());
    const auto after = testsupport::stampOf(path());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->modified, before->modified);
}

}  // namespace
