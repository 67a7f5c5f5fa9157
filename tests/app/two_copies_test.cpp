// Two copies of the program on one save: while one copy's command is at work on the file, the other's command
// waits a moment, then says the file is in use and does nothing. Two windows in one process stand for the two
// copies (a lock belongs to the open file that took it), and the fault seam lets the second copy's command run at
// the first file call of the first's.
#include <filesystem>
#include <functional>

#include "backup/backup.h"
#include "files/faults.h"
#include "window_fixture.h"

namespace {

using apptest::message;
using apptest::question;
using apptest::WindowTest;
using testsupport::readFile;
using testsupport::SaveImage;
using ShownList = QList<app::Shown>;
namespace text = app::text;

class TwoCopies : public WindowTest {
protected:
    std::filesystem::path backupPath() const {
        return testsupport::fsPath(backup::backupPathFor(testsupport::utf8Path(savePath())));
    }
};

struct Command {
    const char* name;
    void (app::MainWindow::*run)();
    ShownList asked;       // its questions, each answered yes
    QString done;          // what it says when it has done its work
};

TEST_F(TwoCopies, ACommandWhileTheOtherCopysIsAtWorkSaysTheFileIsInUse) {
    const Command modify{"modify", &app::MainWindow::modify, {question(text::kModifyQuestion)}, text::kModifyDone};
    const Command backUp{"backup", &app::MainWindow::backUp, {question(text::kBackupOverwriteQuestion)}, text::kBackupDone};
    const Command restore{"restore", &app::MainWindow::restore,
                          {question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion)}, text::kRestoreDone};
    // The pairs that lost a command before: a modify over a modify, and a backup and a restore either way round.
    const struct {
        const Command& first;
        const Command& second;
    } pairs[] = {{modify, modify}, {backUp, restore}, {restore, backUp}};
    for (const auto& pair : pairs) {
        const SaveImage saved = SaveImage(40000).year(2);
        const SaveImage backedUp = SaveImage(40000).year(5);
        backedUp.writeTo(backupPath());
        auto first = startWith(saved);
        auto second = start();
        (void)app::Dialogs::takeShown();
        // Each copy's modify has something of its own to write.
        first->yearArrows()->setValue(7);
        second->yearArrows()->setValue(9);

        for (int i = 0; i < static_cast<int>(pair.first.asked.size()); ++i) app::Dialogs::queueAnswer(true);
        files::faults::beforeCall(files::FileCall::Open, [&] { ((*second).*pair.second.run)(); });
        ((*first).*pair.first.run)();
        files::faults::clear();

        // The second copy's word comes at the first's first open, before the first asks anything.
        ShownList expected{message(text::kFileHeld)};
        expected.append(pair.first.asked);
        expected.append(message(pair.first.done));
        EXPECT_EQ(app::Dialogs::takeShown(), expected) << pair.first.name << " then " << pair.second.name;
        const auto save = readFile(savePath());
        if (&pair.first == &modify) {
            EXPECT_EQ(save[save::kYearOffset], 7) << "the first copy's modify stands";
        }
        if (&pair.first == &backUp) {
            EXPECT_EQ(readFile(backupPath()), saved.bytes()) << "the backup is the save's";
        }
        if (&pair.first == &restore) {
            EXPECT_EQ(save, backedUp.bytes());
            EXPECT_FALSE(std::filesystem::exists(backupPath())) << "deleted, as the first copy was told";
        }
        std::filesystem::remove(backupPath());
    }
}

}  // namespace
