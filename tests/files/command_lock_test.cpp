// One command at a time on a file. A lock is held by an open file, so two locks taken in one process stand for
// two copies of the program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "files/command_lock.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace {

using files::LockStatus;
using namespace std::chrono_literals;
using testsupport::utf8Path;

constexpr auto kShortWait = 150ms;

TEST(CommandLock, ASecondCommandOnTheSameFileWaitsAndIsToldItIsBusy) {
    testsupport::TempDir dir;
    testsupport::SaveImage().writeTo(dir / "DK4_save.dat");
    const std::string save = utf8Path(dir / "DK4_save.dat");
    LockStatus first = LockStatus::Failed;
    std::optional<files::CommandLock> held = files::lockForCommand(save, first);
    ASSERT_EQ(first, LockStatus::Held);

    LockStatus second = LockStatus::Failed;
    const auto started = std::chrono::steady_clock::now();
    (void)files::lockForCommand(save, second, kShortWait);
    EXPECT_EQ(second, LockStatus::Busy);
    EXPECT_GE(std::chrono::steady_clock::now() - started, kShortWait) << "it waits for the other command first";

    // A save elsewhere is no business of this lock's.
    std::filesystem::create_directory(dir / "elsewhere");
    testsupport::SaveImage().writeTo(dir / "elsewhere" / "DK4_save.dat");
    LockStatus other = LockStatus::Failed;
    (void)files::lockForCommand(utf8Path(dir / "elsewhere" / "DK4_save.dat"), other, kShortWait);
    EXPECT_EQ(other, LockStatus::Held);

    // A command that ends while the other waits lets it go on.
    std::thread ending([&] {
        std::this_thread::sleep_for(50ms);
        held.reset();
    });
    LockStatus waited = LockStatus::Failed;
    (void)files::lockForCommand(save, waited, 2s);
    ending.join();
    EXPECT_EQ(waited, LockStatus::Held);
}

// The save a path leads to is held off: through a link it meets the same lock, and a save that another copy's
// restore replaced while this one waited is held as it now is, not as it was.
TEST(CommandLock, HoldsTheSaveThePathLeadsToAsItIsNow) {
    testsupport::TempDir dir;
    testsupport::SaveImage().writeTo(dir / "DK4_save.dat");
    const std::string save = utf8Path(dir / "DK4_save.dat");
    LockStatus status = LockStatus::Failed;
    std::optional<files::CommandLock> held = files::lockForCommand(save, status);
    ASSERT_EQ(status, LockStatus::Held);

    std::error_code linked;
    std::filesystem::create_directory(dir / "links");
    std::filesystem::create_symlink(dir / "DK4_save.dat", dir / "links" / "DK4_save.dat", linked);
    if (!linked) {
        LockStatus throughLink = LockStatus::Failed;
        (void)files::lockForCommand(utf8Path(dir / "links" / "DK4_save.dat"), throughLink, kShortWait);
        EXPECT_EQ(throughLink, LockStatus::Busy);
    }

    std::thread restoring([&] {
        std::this_thread::sleep_for(50ms);
        testsupport::SaveImage().year(3).writeTo(dir / "restored.dat");
        std::filesystem::rename(dir / "restored.dat", dir / "DK4_save.dat");
        held.reset();
    });
    LockStatus waited = LockStatus::Failed;
    const files::CommandLock after = files::lockForCommand(save, waited, 2s);
    restoring.join();
    ASSERT_EQ(waited, LockStatus::Held);
    LockStatus third = LockStatus::Failed;
    (void)files::lockForCommand(save, third, kShortWait);
    EXPECT_EQ(third, LockStatus::Busy) << "the waiter holds the file the name now leads to";

    // A save that is not there yet (a restore makes it) is held off all the same.
    LockStatus missing = LockStatus::Failed;
    (void)files::lockForCommand(utf8Path(dir / "gone.dat"), missing, kShortWait);
    EXPECT_EQ(missing, LockStatus::Busy);
}

// Two names of one file in two folders (hard links): a command through either holds off one through the other,
// which would otherwise pass the same comparison and write over it.
TEST(CommandLock, TwoNamesOfOneFileInTwoFoldersMeetAtOneLock) {
    testsupport::TempDir dir;
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "no hard links here";
    std::filesystem::create_directory(dir / "a");
    std::filesystem::create_directory(dir / "b");
    testsupport::SaveImage().writeTo(dir / "a" / "DK4_save.dat");
    std::filesystem::create_hard_link(dir / "a" / "DK4_save.dat", dir / "b" / "DK4_save2.dat");
    LockStatus first = LockStatus::Failed;
    const files::CommandLock held = files::lockForCommand(utf8Path(dir / "a" / "DK4_save.dat"), first);
    ASSERT_EQ(first, LockStatus::Held);
    LockStatus second = LockStatus::Failed;
    (void)files::lockForCommand(utf8Path(dir / "b" / "DK4_save2.dat"), second, kShortWait);
    EXPECT_EQ(second, LockStatus::Busy);
}

}  // namespace
