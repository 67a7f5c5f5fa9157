#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <cerrno>
#include <filesystem>

#include "backup/backup.h"
#include "files/faults.h"
#include "files/files.h"
#include "save/layout.h"
#include "save/writer.h"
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

class ModifyTest : public WindowTest {};

TEST_F(ModifyTest, YesWritesTheSevenBytesOfTheWindowInPlace) {
    const SaveImage image = SaveImage(40000).car(0, 0x18).year(3).superSs(0x01, 0x01).record(0, 123456);
    auto window = startWith(image);
    const auto before = files::fileIdOf(testsupport::utf8Path(savePath()));
    ASSERT_TRUE(before);

    for (const save::Car car : allCars()) window->carBox(car)->setChecked(true);
    window->checkBox(QStringLiteral("SSS_Box"))->setChecked(true);
    window->yearArrows()->setValue(10);
    app::Dialogs::queueAnswer(true);
    window->modify();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kModifyDone)}));

    auto expected = image.bytes();
    const std::pair<std::int64_t, std::uint8_t> written[] = {{29368, 0xE7}, {29369, 0xFF}, {29370, 0x0B}, {29371, 0x18},
                                                             {29374, 0xFF}, {29375, 0xFF}, {29364, 0x0A}};
    for (const auto& [offset, value] : written) expected[static_cast<std::size_t>(offset)] = value;
    EXPECT_EQ(readFile(savePath()), expected);
    EXPECT_EQ(files::fileIdOf(testsupport::utf8Path(savePath())), before) << "written in place";

    // Nothing ticked, Super SS off, year 0: seven zero bytes, and bits 3 and 4 of the first car byte are gone.
    for (const save::Car car : allCars()) window->carBox(car)->setChecked(false);
    window->checkBox(QStringLiteral("SSS_Box"))->setChecked(false);
    window->yearArrows()->setValue(0);
    app::Dialogs::queueAnswer(true);
    window->modify();
    for (const auto& [offset, value] : written) expected[static_cast<std::size_t>(offset)] = 0;
    EXPECT_EQ(readFile(savePath()), expected);
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kModifyDone)}));
}

TEST_F(ModifyTest, WhatWasWrittenLoadsBackAsTheWindowHeldIt) {
    auto window = startWith(SaveImage().cars(0).year(0));
    const char* chosen[] = {"ST185_Box", "EVO_Box", "Kerolla_Box", "IMPREZA555_Box"};
    for (const char* name : chosen) window->checkBox(QString::fromLatin1(name))->setChecked(true);
    // A year typed into the edit box counts as the control's position.
    window->findChild<QLineEdit*>(QStringLiteral("Edit_10Year"))->setText(QStringLiteral("6"));
    app::Dialogs::queueAnswer(true);
    window->modify();
    app::Dialogs::takeShown();

    auto again = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});
    for (const save::Car car : allCars()) EXPECT_EQ(ticked(*again, car), ticked(*window, car)) << save::index(car);
    EXPECT_EQ(again->yearArrows()->value(), 6);
}

TEST_F(ModifyTest, NoLeavesTheFileAsItWasAndClosed) {
    const SaveImage image;
    auto window = startWith(image);
    window->checkBox(QStringLiteral("EVO_Box"))->setChecked(true);
    app::Dialogs::queueAnswer(false);
    window->modify();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{question(text::kModifyQuestion)});
    EXPECT_EQ(readFile(savePath()), image.bytes());
    fs::rename(savePath(), dir / "moved.dat");  // closed: it can be taken away at once
}

TEST_F(ModifyTest, PathsThatCannotBeWrittenAreSaidBeforeAnyQuestion) {
    auto window = startWith(SaveImage());
    SaveImage(1000).writeTo(dir / "short.dat");
    fs::create_directory(dir / "folder");
    testsupport::linkToNothing(dir / "dangling.dat");
    const struct {
        fs::path path;
        QString said;
    } cases[] = {
        {dir / "missing.dat", text::kFileMissing},
        {dir / "dangling.dat", text::kFileMissing},
        {"", text::kFileMissing},
        {savePath() / "under-a-file", text::kFileMissing},
        {dir / "folder", text::kFileNotWritable},
        {dir / "short.dat", text::kNotASaveFile},
    };
    for (const auto& c : cases) {
        window->setSavePath(qpath(c.path));
        window->modify();
        EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(c.said)}) << c.path;
    }
    EXPECT_FALSE(fs::exists(dir / "missing.dat"));
    EXPECT_EQ(fs::file_size(dir / "short.dat"), 1000u);
}

TEST_F(ModifyTest, OnlyAFileThatWasLoadedIsWritten) {
    // The first load finds no file; then the file appears. The window's blank choices must not go into it.
    const SaveImage appeared = SaveImage().cars(0x5F).year(7);
    pointSettingsAt(savePath());
    auto window = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kFileMissing)});
    appeared.writeTo(savePath());
    window->modify();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kLoadFirst)});
    EXPECT_EQ(readFile(savePath()), appeared.bytes());

    // A file loaded, then another chosen that failed to load and appeared later: the first one's choices
    // stay out of it.
    window->load();
    app::Dialogs::takeShown();
    const fs::path other = dir / "other.dat";
    app::Dialogs::queueFileName(qpath(other));
    window->chooseSaveFile();
    EXPECT_EQ(app::Dialogs::takeShown().last(), message(text::kFileMissing));
    const SaveImage otherImage = SaveImage().cars(0x01).year(1);
    otherImage.writeTo(other);
    window->modify();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kLoadFirst)});
    EXPECT_EQ(readFile(other), otherImage.bytes());
}

TEST_F(ModifyTest, WhatTheGameSavedSinceTheLoadIsNotTurnedBack) {
    auto window = startWith(SaveImage().cars(0x01).year(3));
    window->checkBox(QStringLiteral("EVO_Box"))->setChecked(true);
    // While the question stands, the game unlocks a car and clears a year.
    const SaveImage gameSaved = SaveImage().cars(0x03).year(4);
    gameSaved.writeTo(savePath());
    app::Dialogs::queueAnswer(true);
    window->modify();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kChangedSinceLoad)}));
    EXPECT_EQ(readFile(savePath()), gameSaved.bytes());
    // Loaded again: the window shows what is there now, and the next modify writes.
    EXPECT_EQ(window->yearArrows()->value(), 4);
    EXPECT_TRUE(ticked(*window, "P306MAXI_Box"));
    EXPECT_FALSE(ticked(*window, "EVO_Box"));
    app::Dialogs::queueAnswer(true);
    window->modify();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kModifyDone)}));
    // What was just written is what the window now holds as loaded: another modify needs no reload.
    window->yearArrows()->setValue(9);
    app::Dialogs::queueAnswer(true);
    window->modify();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kModifyDone)}));
    EXPECT_EQ(readFile(savePath())[save::kYearOffset], 9);
}

class BackupCommandTest : public WindowTest {
protected:
    fs::path backupPath() const { return testsupport::fsPath(backup::backupPathFor(testsupport::utf8Path(savePath()))); }
};

TEST_F(BackupCommandTest, BackupThenAskedBeforeReplacing) {
    const SaveImage first(40000);
    auto window = startWith(first);
    window->backUp();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kBackupDone)});
    EXPECT_EQ(readFile(backupPath()), first.bytes());

    const SaveImage second = SaveImage(40000).year(9);
    second.writeTo(savePath());
    app::Dialogs::queueAnswer(false);
    window->backUp();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kBackupOverwriteQuestion), message(text::kBackupCancelled)}));
    EXPECT_EQ(readFile(backupPath()), first.bytes());
    EXPECT_EQ(text::kBackupOverwriteQuestion, QStringLiteral("バックアップファイルが存在してます。\n上書きしますか"));

    app::Dialogs::queueAnswer(true);
    window->backUp();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kBackupOverwriteQuestion), message(text::kBackupDone)}));
    EXPECT_EQ(readFile(backupPath()), second.bytes());
}

TEST_F(BackupCommandTest, BackupOfWhatIsNoSaveFile) {
    auto window = startWith(SaveImage());
    window->setSavePath(qpath(dir / "missing.dat"));
    window->backUp();
    window->setSavePath(QString());
    window->backUp();
    testsupport::linkToNothing(dir / "dangling.dat");  // a link to nothing is no save file either
    window->setSavePath(qpath(dir / "dangling.dat"));
    window->backUp();
    fs::create_directory(dir / "folder");
    window->setSavePath(qpath(dir / "folder"));
    window->backUp();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{message(text::kChooseSaveFile), message(text::kChooseSaveFile),
                                                    message(text::kChooseSaveFile), message(text::kBackupCancelled)}));
    EXPECT_FALSE(fs::exists(testsupport::fsPath(backup::backupPathFor(testsupport::utf8Path(dir / "missing.dat")))));
    EXPECT_FALSE(fs::exists(testsupport::fsPath(backup::backupPathFor(testsupport::utf8Path(dir / "folder")))));

    // A directory where the backup goes: the first copy fails, and the backup is stopped without a question.
    window->setSavePath(qpath(savePath()));
    fs::create_directory(backupPath());
    window->backUp();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kBackupCancelled)});
}

TEST_F(BackupCommandTest, RestoreRows) {
    const SaveImage saved = SaveImage(40000).year(1);
    auto window = startWith(saved);
    window->backUp();
    app::Dialogs::takeShown();
    const SaveImage changed = SaveImage(40000).year(8);

    // No to the first question: nothing changes, nothing follows.
    changed.writeTo(savePath());
    app::Dialogs::queueAnswer(false);
    window->restore();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{question(text::kRestoreQuestion)});
    EXPECT_EQ(readFile(savePath()), changed.bytes());

    // Yes, then keep the backup.
    app::Dialogs::queueAnswer(true);
    app::Dialogs::queueAnswer(false);
    window->restore();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion),
                                                    message(text::kRestoreDone)}));
    EXPECT_EQ(readFile(savePath()), saved.bytes());
    EXPECT_EQ(readFile(backupPath()), saved.bytes());
    EXPECT_EQ(window->yearArrows()->value(), 1);

    // After the save file was deleted: Yes and Yes recreate it and delete the backup.
    fs::remove(savePath());
    app::Dialogs::queueAnswer(true);
    app::Dialogs::queueAnswer(true);
    window->restore();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion),
                                                    message(text::kRestoreDone)}));
    EXPECT_EQ(readFile(savePath()), saved.bytes());
    EXPECT_FALSE(fs::exists(backupPath()));

    window->restore();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kBackupMissing)});
}

TEST_F(BackupCommandTest, FailedRestoreSaysSoAndKeepsTheBackup) {
    auto window = startWith(SaveImage());
    window->backUp();
    app::Dialogs::takeShown();
    fs::remove(savePath());
    fs::create_directory(savePath());  // no file can take its place
    app::Dialogs::queueAnswer(true);
    app::Dialogs::queueAnswer(true);
    window->restore();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion),
                                                    message(text::kRestoreFailed)}));
    EXPECT_TRUE(fs::is_regular_file(backupPath()));
}

// The player asked for the backup to go; a deletion the system refused is said, with the restore that was made.
TEST_F(BackupCommandTest, ABackupThatCouldNotBeDeletedIsSaid) {
    const SaveImage current = SaveImage(40000).year(3);
    auto window = startWith(current);
    const SaveImage saved = SaveImage(40000).year(6);
    saved.writeTo(backupPath());
    files::faults::failCall(files::FileCall::Remove, EIO);
    app::Dialogs::queueAnswer(true);
    app::Dialogs::queueAnswer(true);
    window->restore();
    EXPECT_FALSE(files::faults::pending());
    files::faults::clear();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion),
                                                    message(text::kRestoreDoneBackupKept)}));
    EXPECT_EQ(readFile(savePath()), saved.bytes());
    EXPECT_EQ(readFile(backupPath()), saved.bytes());
    EXPECT_EQ(window->yearArrows()->value(), 6) << "the restored file is shown, as after any restore";
}

TEST_F(BackupCommandTest, RestoreWithoutABackupOrWithAFolderForOne) {
    auto window = startWith(SaveImage());
    window->restore();
    fs::create_directory(backupPath());
    window->restore();
    // The empty save path looks for the suffix alone in the working folder.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    window->setSavePath(QString());
    window->backUp();
    window->restore();
    fs::current_path(cwd);
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{message(text::kBackupMissing), message(text::kBackupMissing),
                                                    message(text::kChooseSaveFile), message(text::kBackupMissing)}));
}

// What the backup and the restore refuse, they refuse alike, with the load's own words.
TEST_F(BackupCommandTest, FilesTooShortForASaveFileAreRefusedAsTheLoadRefusesThem) {
    auto window = startWith(SaveImage());
    SaveImage(save::kMinimumFileSize - 1).writeTo(savePath());
    window->backUp();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kNotASaveFile)});
    EXPECT_FALSE(fs::exists(backupPath()));

    const SaveImage current;
    current.writeTo(savePath());
    SaveImage(100).writeTo(backupPath());
    app::Dialogs::queueAnswer(true);
    app::Dialogs::queueAnswer(true);
    window->restore();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion),
                                                    message(text::kNotASaveFile)}));
    EXPECT_EQ(readFile(savePath()), current.bytes());
    EXPECT_TRUE(fs::exists(backupPath()));
}

// Written in place, a restore whose old bytes could not be put back says that the save file may be broken.
TEST_F(BackupCommandTest, ARestoreThatLeavesTheSaveFileUnknownSaysSo) {
    const SaveImage current = SaveImage(40000).year(3);
    auto window = startWith(current);
    SaveImage(40000).year(6).writeTo(backupPath());
    fs::create_hard_link(savePath(), dir / "other-name.dat");
    files::faults::failCall(files::FileCall::Write, EIO, 1);  // the backup's bytes, after the journal's
    files::faults::failCall(files::FileCall::Sync, EIO, 1);   // the flush of the old bytes put back
    app::Dialogs::queueAnswer(true);
    app::Dialogs::queueAnswer(true);
    window->restore();
    files::faults::clear();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion),
                                                    message(text::kRestoreUnverified)}));
    EXPECT_TRUE(fs::exists(backupPath()));

    // Put back, the save file is as it was and the usual words say so.
    files::faults::failCall(files::FileCall::Write, EIO, 1);
    app::Dialogs::queueAnswer(true);
    app::Dialogs::queueAnswer(true);
    window->restore();
    files::faults::clear();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion),
                                                    message(text::kRestoreFailed)}));
    EXPECT_EQ(readFile(savePath()), current.bytes());
}

// A path with a zero byte is no path: the system would read the save file's own name in it, and the save file
// would stand for its own backup.
TEST_F(BackupCommandTest, APathWithAZeroByteIsNeverTaken) {
    const SaveImage image;
    auto window = startWith(image);
    const QString cut = qpath(savePath()) + QChar(u'\0');
    app::Dialogs::queueFileName(cut);
    window->chooseSaveFile();
    EXPECT_EQ(app::Dialogs::takeShown().last(), message(text::kFileMissing));
    EXPECT_EQ(window->pathLabel()->text(), qpath(savePath()));

    // Kept in the settings file (raw, or percent-encoded): the window starts without a save path.
    for (const QByteArray& dat : {QFile::encodeName(qpath(savePath())) + QByteArray("\0", 1),
                                  "?utf8:" + QFile::encodeName(qpath(savePath())).toPercentEncoding() + "%00"}) {
        writeIni("[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=" + dat + "\r\n");
        auto again = start();
        app::Dialogs::takeShown();
        EXPECT_EQ(again->pathLabel()->text(), QString());
        again->restore();
        again->backUp();
        EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{message(text::kBackupMissing), message(text::kChooseSaveFile)}));
    }
    EXPECT_EQ(readFile(savePath()), image.bytes());
    EXPECT_FALSE(fs::exists(backupPath()));
}

class CopyTest : public WindowTest {};

TEST_F(CopyTest, CourseBestsAndTotalGoToTheClipboard) {
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    auto window = start();  // before any load
    app::Dialogs::takeShown();
    window->copyRecords();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("砂    \r\n山    \r\n雪    \r\n夜    \r\n---------------\r\nTOTAL "));

    SaveImage().record(0, 75123).record(3, 123045).record(6, 100000).record(9, 60000).writeTo(savePath());
    window->setSavePath(qpath(savePath()));
    window->load();
    window->findChild<QPushButton*>(QStringLiteral("CopyButton"))->click();
    const QString expected = QStringLiteral("砂    01'15\"123\r\n山    02'03\"045\r\n雪    01'40\"000\r\n夜    01'00\"000\r\n"
                                            "---------------\r\nTOTAL 05'58\"168");
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // The figures are the loaded ones, whatever a caption on the window says.
    window->bestLabel(1)->setText(QStringLiteral("99'99\"999"));
    window->totalLabel()->setText(QString());
    window->copyRecords();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // A load that finds no file leaves the captions, and so the copy, as they were.
    window->setSavePath(qpath(dir / "gone.dat"));
    window->load();
    window->copyRecords();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kFileMissing)});

    SaveImage().record(0, 0).record(3, 0).record(6, 0).record(9, 0).writeTo(savePath());
    window->setSavePath(qpath(savePath()));
    window->load();
    window->copyRecords();
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("\r\nTOTAL 計算不能(T-T)")));
}

}  // namespace
