#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/faults.h"
#include "files/files.h"
#include "save/reader.h"
#include "save/view.h"
#include "save/writer.h"
#include "choices.h"
#include "fault_codes.h"
#include "files_on_disk.h"
#include "save_fixture.h"
#include "save_image.h"

namespace {

using save::WriteStatus;
using savetest::SaveWriterTest;
using testsupport::allTicked;
using testsupport::readFile;
using testsupport::SaveImage;
namespace fs = std::filesystem;

save::ChoiceArea areaOf(const std::vector<std::uint8_t>& bytes) {
    save::ChoiceArea area;
    std::copy_n(bytes.begin() + save::kChoiceAreaOffset, area.size(), area.begin());
    return area;
}

// What the window keeps of a load, to write against later.
save::Snapshot loadedFrom(const std::string& path) {
    const auto loaded = save::readSave(path);
    EXPECT_EQ(loaded.status, save::ReadStatus::Ok) << path;
    return loaded.snapshot;
}

TEST(ComposeChoiceArea, SevenBytesFromTheBoxesAndTheFiveBetweenKept) {
    save::ChoiceArea current;
    for (std::size_t i = 0; i < current.size(); ++i) current[i] = static_cast<std::uint8_t>(0xA0 + i);
    // year, three of the game's, four car bytes, two of the game's, two Super SS bytes
    EXPECT_EQ(save::composeChoiceArea(allTicked(true, 10), current),
              (save::ChoiceArea{0x0A, 0xA1, 0xA2, 0xA3, 0xE7, 0xFF, 0x0B, 0x18, 0xA8, 0xA9, 0xFF, 0xFF}));
    EXPECT_EQ(save::composeChoiceArea(save::Choices{}, current),
              (save::ChoiceArea{0x00, 0xA1, 0xA2, 0xA3, 0x00, 0x00, 0x00, 0x00, 0xA8, 0xA9, 0x00, 0x00}));

    save::Choices one;
    one.carTicks[save::index(save::Car::DeltaHf)] = true;
    one.year = 0x107;        // only the low 8 bits reach the byte
    const auto area = save::composeChoiceArea(one, current);
    EXPECT_EQ(area[save::choiceAreaIndex(29368)], 0x80);
    EXPECT_EQ(area[save::choiceAreaIndex(save::kYearOffset)], 0x07);
}

TEST_F(SaveWriterTest, OnlyTheSevenBytesChangeInPlaceInOneWrite) {
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "this file system makes no hard links";
    SaveImage image(40000);
    image.car(0, 0x18).year(4).record(0, 123456);
    image.writeTo(path());
    const std::string link = (dir / "hard-link").string();
    fs::create_hard_link(path(), link);
    const auto before = testsupport::stampOf(path());
    const auto permissionsBefore = files::permissionsOf(path());
    ASSERT_TRUE(before.has_value() && permissionsBefore.has_value());

    const save::Snapshot loaded = loadedFrom(path());
    // A second write call would meet this fault.
    files::faults::failCall(files::FileCall::Write, testsupport::kBrokenDisk, 1);
    const auto result = save::writeChoices(path(), loaded, allTicked(true, 10));
    EXPECT_EQ(result.status, WriteStatus::Done);
    EXPECT_TRUE(files::faults::pending()) << "the twelve bytes go out in one write";

    auto expected = image.bytes();
    const auto area = save::composeChoiceArea(allTicked(true, 10), areaOf(expected));
    std::copy(area.begin(), area.end(), expected.begin() + save::kChoiceAreaOffset);
    EXPECT_EQ(result.written.choiceArea(), area);
    EXPECT_EQ(result.written.id, loaded.id);
    EXPECT_EQ(readFile(path()), expected);
    EXPECT_EQ(readFile(link), expected);
    const auto after = testsupport::stampOf(path());
    const auto permissionsAfter = files::permissionsOf(path());
    ASSERT_TRUE(after.has_value() && permissionsAfter.has_value());
    EXPECT_EQ(after->id, before->id);
    EXPECT_EQ(permissionsAfter->mode, permissionsBefore->mode);
    EXPECT_EQ(after->size, before->size);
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

TEST_F(SaveWriterTest, AFileThatChangedSinceTheLoadIsNotWritten) {
    const SaveImage loadedImage = SaveImage(40000).cars(0x01).year(3);
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"the game unlocked a car", [&] { SaveImage(loadedImage).car(1, 0x03).writeTo(path()); }},
        {"the game cleared a year", [&] { SaveImage(loadedImage).year(4).writeTo(path()); }},
        {"a byte of the game's between them", [&] { SaveImage(loadedImage).byteAt(29372, 0x77).writeTo(path()); }},
        {"replaced by another file", [&] {
             SaveImage(40000).cars(0xFF).writeTo(path() + ".new");
             fs::rename(path() + ".new", path());
         }},
        // Another player's save whose twelve choice bytes happen to be the same: its records differ.
        {"replaced by another save with the same choices", [&] {
             SaveImage(loadedImage).record(5, 654321).writeTo(path() + ".new");
             fs::rename(path() + ".new", path());
         }},
        {"a record changed in place", [&] { SaveImage(loadedImage).record(0, 1000).writeTo(path()); }},
        // The same file written in place where the load read nothing of interest: the game's own data moved on,
        // and a write of the old choices' neighbours would mix two saves. Written in place, it keeps its identity,
        // as a file renamed over the path may keep it too (a file system that reuses the freed inode).
        {"a byte before the records written in place", [&] { SaveImage(loadedImage).byteAt(100, 0x5A).writeTo(path()); }},
        {"a byte after the choices written in place", [&] { SaveImage(loadedImage).byteAt(39999, 0x5A).writeTo(path()); }},
        {"lengthened in place", [&] { SaveImage(loadedImage).writeTo(path()); fs::resize_file(path(), 40001); }},
        // A copy moved over the path holds every byte that was loaded, yet it is not the file the window read.
        {"replaced by a copy of itself", [&] {
             loadedImage.writeTo(path() + ".new");
             fs::rename(path() + ".new", path());
         }},
        {"cut short", [&] { fs::resize_file(path(), save::kMinimumFileSize - 1); }},
        {"removed", [&] { fs::remove(path()); }},
        {"a folder in its place", [&] {
             fs::remove(path());
             fs::create_directory(path());
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(path());
        loadedImage.writeTo(path());
        const save::Snapshot loaded = loadedFrom(path());
        c.change();
        const bool wasFile = fs::is_regular_file(path());
        const auto before = wasFile ? readFile(path()) : std::vector<std::uint8_t>{};
        EXPECT_EQ(save::writeChoices(path(), loaded, allTicked(true, 10)).status, WriteStatus::Changed) << c.what;
        if (wasFile) {
            EXPECT_EQ(readFile(path()), before) << c.what << ": nothing written, never lengthened";
        } else {
            EXPECT_FALSE(fs::is_regular_file(path())) << c.what << ": nothing created";
        }
    }
}

TEST_F(SaveWriterTest, FailuresOfTheFileAreReported) {
    const SaveImage image;
    const struct {
        files::FileCall call;
        WriteStatus status;
        bool fileUnchanged;
    } cases[] = {
        {files::FileCall::Open, WriteStatus::CannotOpen, true},
        {files::FileCall::Read, WriteStatus::Failed, true},
        {files::FileCall::Write, WriteStatus::Failed, true},
        {files::FileCall::Look, WriteStatus::Failed, true},  // what the file is, or how long, goes untold
        {files::FileCall::Sync, WriteStatus::Failed, false},
        {files::FileCall::Close, WriteStatus::Failed, false},
    };
    for (const auto& c : cases) {
        image.writeTo(path());
        const save::Snapshot loaded = loadedFrom(path());
        files::faults::failCall(c.call, c.call == files::FileCall::Open ? testsupport::kAccessDenied : testsupport::kBrokenDisk);
        EXPECT_EQ(save::writeChoices(path(), loaded, allTicked(true, 10)).status, c.status)
            << static_cast<int>(c.call);
        EXPECT_FALSE(files::faults::pending());
        if (c.fileUnchanged) {
            EXPECT_EQ(readFile(path()), image.bytes()) << static_cast<int>(c.call);
        }
    }
}

// A write the system reports done but never makes (a failing card, a network share that drops data) is found
// by reading the twelve bytes back: the modify is not reported done.
TEST_F(SaveWriterTest, AWriteThatNeverLandsIsNotReportedDone) {
    const SaveImage image = SaveImage(40000).year(3);
    image.writeTo(path());
    const save::Snapshot loaded = loadedFrom(path());
    files::faults::failCall(files::FileCall::Write, files::faults::kLostWrite);
    EXPECT_EQ(save::writeChoices(path(), loaded, allTicked(true, 10)).status, WriteStatus::Failed);
    EXPECT_FALSE(files::faults::pending());
    EXPECT_EQ(readFile(path()), image.bytes());
}

TEST_F(SaveWriterTest, PathsThatCannotBeWritten) {
    EXPECT_EQ(save::checkWritable(path()), WriteStatus::Missing);
    EXPECT_EQ(save::checkWritable(""), WriteStatus::Missing);
    EXPECT_FALSE(fs::exists(path())) << "a missing save file is never created";

    // A link to nothing is a missing file.
    testsupport::linkToNothing(path());
    EXPECT_EQ(save::checkWritable(path()), WriteStatus::Missing);
    EXPECT_FALSE(fs::exists(dir / "gone.dat"));
    fs::remove(path());

    EXPECT_EQ(save::checkWritable(dir.path().string()), WriteStatus::CannotOpen);

    SaveImage().writeTo(path());
    EXPECT_EQ(save::checkWritable(path() + "/below-a-file"), WriteStatus::Missing);

    const SaveImage shortImage(save::kMinimumFileSize - 1);
    shortImage.writeTo(path());
    EXPECT_EQ(writeFile(allTicked(true, 10)), WriteStatus::TooShort);
    EXPECT_EQ(readFile(path()), shortImage.bytes()) << "a short file is never lengthened";
}

TEST_F(SaveWriterTest, ReadOnlyFileCannotBeOpenedForUpdate) {
    if (testsupport::capabilitiesOf(dir.path()).ignoresPermissions)
        GTEST_SKIP() << "this process writes read-only files (root); the directory case covers it";
    const SaveImage image;
    image.writeTo(path());
    const save::Snapshot loaded = loadedFrom(path());
    fs::permissions(path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);  // on Windows the read-only attribute
    EXPECT_EQ(save::checkWritable(path()), WriteStatus::CannotOpen);
    EXPECT_EQ(save::writeChoices(path(), loaded, {}).status, WriteStatus::CannotOpen);
    EXPECT_EQ(readFile(path()), image.bytes());
}

}  // namespace
