// The game running beside the program: it saves while the window is open, writing its file in place or putting
// a new one in its place, and it may hold the file open meanwhile. Driven by real changes to the file; every
// wait is on a condition or on the window's look at the file.
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/save_watch.h"
#include "backup/backup.h"
#include "fault_codes.h"
#include "files/faults.h"
#include "files/files.h"
#include "window_fixture.h"

namespace {

using apptest::message;
using apptest::qpath;
using apptest::question;
using apptest::WindowTest;
using testsupport::readFile;
using testsupport::SaveImage;
using ShownList = QList<app::Shown>;
namespace fs = std::filesystem;
namespace text = app::text;

// How the game puts its save on the disk.
enum class GameWrites { InPlace, ByRename, RemovedAndMadeAnew };

const char* nameOf(GameWrites how) {
    switch (how) {
    case GameWrites::InPlace: return "in place";
    case GameWrites::ByRename: return "by rename";
    case GameWrites::RemovedAndMadeAnew: return "removed and made anew";
    }
    return "";
}

// A save as the game writes it in the middle of a championship: a year, some cars, a new best time.
SaveImage gameSave(std::uint8_t year, std::uint8_t cars = 0x01) {
    return SaveImage().year(year).cars(cars).superSs(0, 0).record(0, 60000u + year);
}

class GameBesideTest : public WindowTest {
protected:
    void TearDown() override {
        files::faults::clear();
        WindowTest::TearDown();
    }

    void gameSaves(const SaveImage& image, GameWrites how, const fs::path& path) const {
        switch (how) {
        case GameWrites::InPlace: image.writeTo(path); break;
        case GameWrites::ByRename:
            image.writeTo(path.parent_path() / "DK4_save.tmp");
            fs::rename(path.parent_path() / "DK4_save.tmp", path);
            break;
        case GameWrites::RemovedAndMadeAnew:
            fs::remove(path);
            image.writeTo(path);
            break;
        }
    }
    void gameSaves(const SaveImage& image, GameWrites how = GameWrites::InPlace) const { gameSaves(image, how, savePath()); }

    // The window's watch of its save file, once it has been armed and has looked at the file for the first time.
    static app::SaveWatch* armedWatch(app::MainWindow& window) {
        auto* watch = window.findChild<app::SaveWatch*>();
        if (!watch) {
            ADD_FAILURE() << "the window watches nothing";
            return nullptr;
        }
        QSignalSpy looks(watch, &app::SaveWatch::lookNow);
        EXPECT_TRUE(looks.wait()) << "the watch never looked at the file";
        return watch;
    }

    static bool shows(app::MainWindow& window, std::uint8_t year) {
        return QTest::qWaitFor([&] { return window.yearArrows()->value() == year; }, 5000);
    }
    static QString firstRecord(app::MainWindow& window) { return caption(window, "D1_Label"); }

    void modify(app::MainWindow& window) const {
        app::Dialogs::queueAnswer(true);
        window.modify();
    }
};

TEST_F(GameBesideTest, WhatTheGameSavesIsShownWhileThePlayerChangedNothing) {
    auto window = startWith(gameSave(3));
    const QString firstTime = firstRecord(*window);
    ASSERT_NE(armedWatch(*window), nullptr);
    // Each way a game saves, one after the other: the watch follows the file to every new one put in its place.
    const GameWrites ways[] = {GameWrites::InPlace, GameWrites::ByRename, GameWrites::InPlace,
                               GameWrites::RemovedAndMadeAnew, GameWrites::InPlace, GameWrites::ByRename};
    std::uint8_t year = 3;
    for (const GameWrites how : ways) {
        gameSaves(gameSave(++year), how);
        EXPECT_TRUE(shows(*window, year)) << nameOf(how) << ": the window still shows year " << window->yearArrows()->value();
    }
    EXPECT_NE(firstRecord(*window), firstTime) << "the records are the game's new ones too";
    EXPECT_TRUE(ticked(*window, "COROLLA_Box"));

    // A save caught half-written (cut short for a moment) says nothing and changes nothing; the whole one shows.
    QSignalSpy looks(window->findChild<app::SaveWatch*>(), &app::SaveWatch::lookNow);
    SaveImage(1000).writeTo(savePath());
    ASSERT_TRUE(looks.wait());
    EXPECT_EQ(window->yearArrows()->value(), year);
    gameSaves(gameSave(++year));
    EXPECT_TRUE(shows(*window, year));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{}) << "no box for a game's save";

    // What the window holds is what the file holds: a modify writes at once, without 「読み込んだ後で…」.
    window->checkBox(QStringLiteral("EVO_Box"))->setChecked(true);
    modify(*window);
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kModifyDone)}));
    EXPECT_EQ(readFile(savePath())[save::kYearOffset], year);
}

TEST_F(GameBesideTest, ChoicesThePlayerMadeStayAndTheModifyDecidesAsBefore) {
    auto window = startWith(gameSave(3));
    app::SaveWatch* watch = armedWatch(*window);
    ASSERT_NE(watch, nullptr);
    QSignalSpy looks(watch, &app::SaveWatch::lookNow);

    window->checkBox(QStringLiteral("EVO_Box"))->setChecked(true);
    gameSaves(gameSave(4), GameWrites::ByRename);
    ASSERT_TRUE(looks.wait());
    EXPECT_EQ(window->yearArrows()->value(), 3) << "the player's choices are not taken away";
    EXPECT_TRUE(ticked(*window, "EVO_Box"));

    // Taken back to what was loaded, the window holds nothing of the player's: the game's next save shows.
    window->checkBox(QStringLiteral("EVO_Box"))->setChecked(false);
    gameSaves(gameSave(5));
    EXPECT_TRUE(shows(*window, 5));

    // Changed again, and the game saves: the modify finds the file changed and loads it, as it always has.
    window->yearArrows()->setValue(9);
    looks.clear();
    gameSaves(gameSave(6));
    ASSERT_TRUE(looks.wait());
    EXPECT_EQ(window->yearArrows()->value(), 9);
    modify(*window);
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kChangedSinceLoad)}));
    EXPECT_EQ(window->yearArrows()->value(), 6);
    EXPECT_EQ(readFile(savePath()), gameSave(6).bytes());
}

TEST_F(GameBesideTest, AGameThatWritesOverAModifyIsToldOnce) {
    auto window = startWith(gameSave(3, 0x01));
    ASSERT_NE(armedWatch(*window), nullptr);
    window->checkBox(QStringLiteral("ST205_Box"))->setChecked(true);
    window->yearArrows()->setValue(7);
    modify(*window);
    ASSERT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kModifyDone)}));

    // A second later the game saves what it holds: its own choices, over the ones written.
    gameSaves(gameSave(3, 0x01), GameWrites::ByRename);
    EXPECT_TRUE(QTest::qWaitFor([] { return app::Dialogs::takeShown() == ShownList{message(text::kGameWroteOver)}; }, 5000));
    EXPECT_EQ(window->yearArrows()->value(), 3) << "the window shows what the file holds now";
    EXPECT_FALSE(ticked(*window, "ST205_Box"));

    // Told once: the game's next save is shown without a word.
    gameSaves(gameSave(2, 0x07));
    EXPECT_TRUE(shows(*window, 2));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});
}

// A player who modifies, races for a while and only then sees the game save is told all the same; once the player
// has loaded the file again, the game's save is no longer set against the modify.
TEST_F(GameBesideTest, AGameThatWritesOverAModifyIsToldHoweverLateUntilThePlayerLoadsAgain) {
    auto window = startWith(gameSave(3, 0x01));
    ASSERT_NE(armedWatch(*window), nullptr);
    window->yearArrows()->setValue(7);
    modify(*window);
    ASSERT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kModifyDone)}));

    QTest::qWait(6000);  // longer than any game takes between saves while it is being played
    gameSaves(gameSave(3, 0x01), GameWrites::ByRename);
    EXPECT_TRUE(QTest::qWaitFor([] { return app::Dialogs::takeShown() == ShownList{message(text::kGameWroteOver)}; }, 5000));
    EXPECT_TRUE(shows(*window, 3));

    window->yearArrows()->setValue(8);
    modify(*window);
    ASSERT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kModifyDone)}));
    window->loadFile(qpath(savePath()));
    gameSaves(gameSave(2, 0x01));
    EXPECT_TRUE(shows(*window, 2));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{}) << "loaded again by the player: nothing to tell";
}

TEST_F(GameBesideTest, AGameThatKeepsTheChoicesWrittenIsNotSaidToHaveWrittenOver) {
    auto window = startWith(gameSave(3, 0x01));
    ASSERT_NE(armedWatch(*window), nullptr);
    window->checkBox(QStringLiteral("ST205_Box"))->setChecked(true);
    window->yearArrows()->setValue(7);
    modify(*window);
    ASSERT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kModifyDone)}));

    // The game read the modified save (or had quit and was started again) and saves a new best time with the
    // choices as written.
    std::vector<std::uint8_t> saved = readFile(savePath());
    saved[static_cast<std::size_t>(save::recordOffset(0))] ^= 0x40;
    testsupport::writeFile(dir / "DK4_save.tmp", saved);
    fs::rename(dir / "DK4_save.tmp", savePath());
    const QString time = firstRecord(*window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstRecord(*window) != time; }, 5000)) << "the new time is shown";
    EXPECT_EQ(window->yearArrows()->value(), 7);
    EXPECT_TRUE(ticked(*window, "ST205_Box"));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});

    // Having taken the modify in, the game clears another year: its own progress, not a write over the modify.
    saved[static_cast<std::size_t>(save::kYearOffset)] = 8;
    testsupport::writeFile(savePath(), saved);
    EXPECT_TRUE(shows(*window, 8));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});
}

TEST_F(GameBesideTest, TheProgramsOwnWritesAreNotTheGames) {
    const fs::path backupPath = testsupport::fsPath(backup::backupPathFor(testsupport::utf8Path(savePath())));
    auto window = startWith(gameSave(3));
    app::SaveWatch* watch = armedWatch(*window);
    ASSERT_NE(watch, nullptr);
    QSignalSpy looks(watch, &app::SaveWatch::lookNow);

    window->backUp();
    window->yearArrows()->setValue(8);
    modify(*window);
    ASSERT_TRUE(looks.wait()) << "the watch sees the program's own writes too";
    EXPECT_EQ(app::Dialogs::takeShown(),
              (ShownList{message(text::kBackupDone), question(text::kModifyQuestion), message(text::kModifyDone)}));
    EXPECT_EQ(window->yearArrows()->value(), 8);

    // A restore puts a new file in the save's place and loads it; the watch goes on with that file.
    looks.clear();
    app::Dialogs::queueAnswer(true);
    app::Dialogs::queueAnswer(false);
    window->restore();
    ASSERT_TRUE(looks.wait());
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion),
                                                    message(text::kRestoreDone)}));
    EXPECT_EQ(window->yearArrows()->value(), 3);
    EXPECT_EQ(readFile(savePath()), readFile(backupPath));
    gameSaves(gameSave(4));
    EXPECT_TRUE(shows(*window, 4));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});
}

TEST_F(GameBesideTest, TheWatchFollowsTheFileTheWindowShows) {
    const fs::path other = dir / "other" / "DK4_save.dat";
    fs::create_directory(other.parent_path());
    gameSave(6).writeTo(other);
    auto window = startWith(gameSave(3));
    ASSERT_NE(armedWatch(*window), nullptr);
    app::Dialogs::queueFileName(qpath(other));
    window->chooseSaveFile();
    app::Dialogs::takeShown();
    ASSERT_EQ(window->yearArrows()->value(), 6);
    ASSERT_NE(armedWatch(*window), nullptr);

    gameSaves(gameSave(9));  // the first file: no longer the window's
    gameSaves(gameSave(7), GameWrites::ByRename, other);
    EXPECT_TRUE(shows(*window, 7));
    EXPECT_EQ(window->pathLabel()->text(), QDir::toNativeSeparators(qpath(other)));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});
}

TEST_F(GameBesideTest, AFileTheGameHoldsIsSaidAndLoadedOnceLetGo) {
    auto window = startWith(gameSave(3));
    const fs::path other = dir / "other.dat";
    gameSave(5).writeTo(other);
    files::faults::failCall(files::FileCall::Open, testsupport::kHeldElsewhere);
    window->loadFile(qpath(other));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kFileHeldLoad)});
    EXPECT_TRUE(shows(*window, 5)) << "loaded once the game let go, though the file did not change";
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});

    // Held while the game saves: looked at again until it is let go.
    ASSERT_NE(armedWatch(*window), nullptr);
    files::faults::failCall(files::FileCall::Open, testsupport::kHeldElsewhere);
    gameSaves(gameSave(6), GameWrites::InPlace, other);
    EXPECT_TRUE(shows(*window, 6));
    EXPECT_FALSE(files::faults::pending());
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});
}

TEST_F(GameBesideTest, NoCommandGoesOnWhileAnotherProgramHoldsTheFile) {
    const fs::path backupPath = testsupport::fsPath(backup::backupPathFor(testsupport::utf8Path(savePath())));
    const SaveImage saved = gameSave(3), backedUp = gameSave(1);
    const auto modify = [](app::MainWindow& window) {
        app::Dialogs::queueAnswer(true);
        window.modify();
    };
    const auto backUp = [](app::MainWindow& window) { window.backUp(); };
    const auto restore = [](app::MainWindow& window) {
        app::Dialogs::queueAnswer(true);
        app::Dialogs::queueAnswer(true);
        window.restore();
    };
    const ShownList restoreAsked{question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion)};
    const struct {
        const char* what;
        std::function<void(app::MainWindow&)> command;
        int opensBefore;  // the opens of files the command makes before the one that finds the file held
        ShownList shown;
    } cases[] = {
        {"modify, held before the question", modify, 0, {message(text::kFileHeld)}},
        {"modify, held while the question stood", modify, 1, {question(text::kModifyQuestion), message(text::kFileHeld)}},
        // A first copy that cannot be made is stopped, whatever kept it from being made.
        {"backup", backUp, 0, {message(text::kBackupCancelled)}},
        {"restore, the backup held", restore, 3, restoreAsked + ShownList{message(text::kFileHeld)}},
        {"restore, the save file held", restore, 4, restoreAsked + ShownList{message(text::kFileHeld)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (fs::exists(backupPath)) fs::remove(backupPath);
        auto window = startWith(saved);
        if (c.opensBefore >= 2) backedUp.writeTo(backupPath);
        window->checkBox(QStringLiteral("EVO_Box"))->setChecked(true);
        files::faults::failCall(files::FileCall::Open, testsupport::kHeldElsewhere, c.opensBefore);
        c.command(*window);
        EXPECT_EQ(app::Dialogs::takeShown(), c.shown);
        EXPECT_FALSE(files::faults::pending());
        EXPECT_EQ(readFile(savePath()), saved.bytes());
        EXPECT_EQ(fs::exists(backupPath), c.opensBefore >= 2) << "no backup made, and the one there kept";
    }
}

TEST_F(GameBesideTest, AReplacingBackupThatCouldNotBeMadeIsNotADeclinedOne) {
    const fs::path backupPath = testsupport::fsPath(backup::backupPathFor(testsupport::utf8Path(savePath())));
    const struct {
        const char* what;
        bool replace;
        int fault;  // 0: none
        QString said;
    } cases[] = {
        {"the player would not replace the backup", false, 0, text::kBackupCancelled},
        {"the new copy could not be written", true, testsupport::kBrokenDisk, text::kBackupFailed},
        {"the save file held by the game once the player said yes", true, testsupport::kHeldElsewhere, text::kFileHeld},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveImage old = gameSave(1);
        old.writeTo(backupPath);
        auto window = startWith(gameSave(3));
        app::Dialogs::queueAnswer(c.replace);
        // The faults fall on the replacing copy after the question: the first copy's three opens go through.
        if (c.fault == testsupport::kHeldElsewhere) files::faults::failCall(files::FileCall::Open, c.fault, 3);
        else if (c.fault) files::faults::failCall(files::FileCall::Write, c.fault);
        window->backUp();
        EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kBackupOverwriteQuestion), message(c.said)}));
        EXPECT_EQ(readFile(backupPath), old.bytes());
    }
}

}  // namespace
