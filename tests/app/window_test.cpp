/*
 * Tests of the main window, each built on the WindowTest fixture: a window is started the way
 * start-up starts it, every dialog it would show is recorded and drained with Dialogs::takeShown,
 * and the test then checks controls, loaded values and the settings file byte for byte. Answers to
 * questions must be queued with queueAnswer or queueFileName before the action that asks, since
 * the recorder hands them out in order. Most tests first drain what start-up showed so that later
 * comparisons see only the dialogs of the action under test. The settings and save files live in
 * the fixture's temporary folder, so each test starts with no settings unless it writes some.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "app/version.h"
#include "settings/profile_file.h"
#include "save/layout.h"
#include "save/time_text.h"
#include "call_count.h"
#include "files/files.h"
#include "window_fixture.h"

namespace {

using apptest::message;
using apptest::qpath;
using apptest::WindowTest;
using testsupport::SaveImage;
using Shown = app::Shown;
using ShownList = QList<Shown>;

// With no settings file, start-up reports the missing save file, shows an empty path and the first
// tab, and the close writes the default settings.
TEST_F(WindowTest, FirstStartWithoutSettings) {
    auto window = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(app::text::kFileMissing)});
    EXPECT_EQ(window->pathLabel()->text(), QString());
    EXPECT_EQ(window->tabs()->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("みずたまぐるま Ver." MIZU_VERSION));
    EXPECT_EQ(window->centralWidget()->size(), QSize(465, 380));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Equal minimum and maximum sizes mean the window cannot be resized, which matches the missing
    // maximize button.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());

    EXPECT_TRUE(window->close());
    // The whole file is compared, so section order, CRLF line ends and an empty DAT value are all
    // part of the expected output.
    EXPECT_EQ(readIni(), QByteArray("[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=\r\n"));
}

TEST_F(WindowTest, EveryDesignedControlIsThereByName) {
    auto window = start();
    app::Dialogs::takeShown();
    const char* names[] = {"DatLabel", "Bevel3", "Bevel4", "PageControl1", "datopen_button", "TabSheet1", "TabSheet2",
                           "TabSheet3", "GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4", "GroupBox5", "GroupBox6",
                           "CopyButton", "Bevel2", "Label19", "Label1", "Label8", "Label9", "Label10", "SSS_Box",
                           "Edit_10Year", "UpDown1", "Bevel1", "Save_Button", "KaizouButton", "RestoreButton",
                           "Image1", "Label29", "Label31", "Label11", "Label30", "Open1", "BackUp", "Restore",
                           "Kaizou", "N2", "Exit1", "File1"};
    // findChild searches all descendants, and the name streamed into the failure message shows
    // which control is absent.
    for (const char* name : names) EXPECT_NE(window->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    // Each car, record and course best has a control of its own, named as designed.
    QStringList carNames;
    // allCars yields the cars in enum index order, so the expected list is in save::Car order, not
    // in screen or tab order.
    for (const save::Car car : allCars()) carNames.append(window->carBox(car)->objectName());
    EXPECT_EQ(carNames, (QStringList{"COROLLA_Box", "P306MAXI_Box", "Kerolla_Box", "STRA_Box", "ST205_Box", "DELTAHF_Box",
                                     "L037_Box", "DELTA16V_Box", "FIAT_Box", "P205T16_Box", "P106MAXI_Box", "ALPINE_Box",
                                     "MEGANE_Box", "ST185_Box", "EVO3_Box", "EVO4_Box", "IMPREZA555_Box", "EVO_Box",
                                     "ImprezaWRC_Box"}));
    QStringList recordNames;
    for (std::size_t i = 0; i < save::kRecordCount; ++i) recordNames.append(window->recordLabel(i)->objectName());
    EXPECT_EQ(recordNames, (QStringList{"D1_Label", "D2_Label", "D3_Label", "M1_Label", "M2_Label", "M3_Label", "S1_Label",
                                        "S2_Label", "S3_Label", "R1_Label", "R2_Label", "R3_Label"}));
    QStringList bestNames;
    for (std::size_t c = 0; c < save::kCourseCount; ++c) bestNames.append(window->bestLabel(c)->objectName());
    EXPECT_EQ(bestNames, (QStringList{"DBLabel", "MBLabel", "SBLabel", "RBLabel"}));
    EXPECT_EQ(window->totalLabel()->objectName(), QStringLiteral("TOTALLabel"));
    EXPECT_EQ(window->superSsBox()->objectName(), QStringLiteral("SSS_Box"));
    // GroupBox6 is expected to hold no child widgets at all.
    EXPECT_TRUE(window->findChild<QObject*>(QStringLiteral("GroupBox6"))->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(window->label(QStringLiteral("Label30"))->toolTip(), QStringLiteral("Umibatoのページへ！"));
    // Only the link label Label30 carries a tool tip; its neighbour Label29 has none.
    EXPECT_EQ(window->label(QStringLiteral("Label29"))->toolTip(), QString()) << "hints are for the link alone";
}

TEST_F(WindowTest, TabOrderFollowsTheDesign) {
    auto window = start();
    app::Dialogs::takeShown();
    const QStringList expected = {
        "COROLLA_Box", "ST205_Box", "ST185_Box", "ImprezaWRC_Box", "IMPREZA555_Box", "EVO3_Box", "EVO4_Box",
        "EVO_Box", "STRA_Box", "DELTAHF_Box", "DELTA16V_Box", "L037_Box", "P306MAXI_Box", "P106MAXI_Box",
        "P205T16_Box", "FIAT_Box", "MEGANE_Box", "ALPINE_Box", "Kerolla_Box", "SSS_Box", "Edit_10Year",
        "Save_Button", "KaizouButton", "RestoreButton"};
    QStringList chain;
    QWidget* w = window->checkBox(QStringLiteral("COROLLA_Box"));
    // The walk starts at the first car box and keeps only widgets that take tab focus. It stops
    // once as many names as expected are collected, and the bound of 200 ends it if the chain
    // loops first.
    for (int i = 0; i < 200 && chain.size() < expected.size(); ++i, w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) chain.append(w->objectName());
    EXPECT_EQ(chain, expected);

    // On the main window the tabs come first, then the open button.
    chain.clear();
    // The second walk starts at the tab widget. It skips hidden widgets and Qt's internal ones,
    // whose names begin with "qt_", and it stops once the open button has been seen.
    w = window->tabs();
    for (int i = 0; i < 200 && !chain.contains(QStringLiteral("datopen_button")); ++i, w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->isHidden() && !w->objectName().startsWith(QLatin1String("qt_")))
            chain.append(w->objectName());
    EXPECT_EQ(chain.first(), QStringLiteral("PageControl1"));
    EXPECT_LT(chain.indexOf(QStringLiteral("CopyButton")), chain.indexOf(QStringLiteral("COROLLA_Box")));
    EXPECT_LT(chain.indexOf(QStringLiteral("RestoreButton")), chain.indexOf(QStringLiteral("datopen_button")));
    // Checking for an index above zero also fails when CopyButton is absent, because indexOf then
    // returns -1.
    EXPECT_GT(chain.indexOf(QStringLiteral("CopyButton")), 0);
}

TEST_F(WindowTest, LoadShowsTimesCarsYearAndSuperSs) {
    SaveImage image;
    // Record i gets 100000 + 1111 * i. Records run D1 to D3, then M, S and R, so M2 is index 4 and
    // holds 104444. Record 0 is overwritten on the next line.
    for (int i = 0; i < save::kRecordCount; ++i) image.record(i, 100000u + 1111u * static_cast<std::uint32_t>(i));
    // cars(0) clears every car bit before car() sets two single bits. These are expected to tick
    // DELTAHF_Box and ImprezaWRC_Box while ST205_Box stays clear.
    image.record(0, 123456).cars(0).car(0, 0x80).car(3, 0x10).year(7).superSs(1, 1);
    auto window = startWith(image);
    // 123456 is shown as minutes, seconds and thousandths: 02'03"456. The first record of a course
    // is also what its best label shows.
    EXPECT_EQ(caption(*window, "D1_Label"), QStringLiteral("02'03\"456"));
    EXPECT_EQ(caption(*window, "DBLabel"), QStringLiteral("02'03\"456"));
    EXPECT_EQ(caption(*window, "M2_Label"), QString::fromStdString(save::RecordTimeText(save::hexText(100000 + 4 * 1111))));
    EXPECT_EQ(caption(*window, "RBLabel"), caption(*window, "R1_Label"));
    // The total sums the first record of each course, indices 0, 3, 6 and 9: 123456 + 103333 +
    // 106666 + 109999.
    EXPECT_EQ(caption(*window, "TOTALLabel"),
              QString::fromStdString(save::TotalTimeText(std::to_string(123456 + 103333 + 106666 + 109999))));
    EXPECT_TRUE(ticked(*window, "DELTAHF_Box"));
    EXPECT_FALSE(ticked(*window, "ST205_Box"));
    EXPECT_TRUE(ticked(*window, "ImprezaWRC_Box"));
    EXPECT_TRUE(ticked(*window, "SSS_Box"));
    EXPECT_EQ(window->yearArrows()->value(), 7);
    // The year shows both in the arrows' value and in the edit box text.
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("Edit_10Year"))->text(), QStringLiteral("7"));
}

TEST_F(WindowTest, ALoadReplacesEverythingOfTheLastOne) {
    // The first load ticks every car and Super SS and sets year 3, so the second load must visibly
    // clear each of them.
    auto window = startWith(SaveImage().cars(0xFF).superSs(0xFF, 0xFF).year(3));
    for (const save::Car car : allCars()) EXPECT_TRUE(ticked(*window, car)) << save::index(car);
    SaveImage().cars(0x00).superSs(0xFF, 0x00).year(0).writeTo(savePath());
    window->load();
    for (const save::Car car : allCars()) EXPECT_FALSE(ticked(*window, car)) << save::index(car);
    // superSs(0xFF, 0x00) is expected to leave SSS_Box unticked: a zero second value clears it
    // even with the first at 0xFF.
    EXPECT_FALSE(ticked(*window, "SSS_Box"));
    EXPECT_EQ(window->yearArrows()->value(), 0);
}

TEST_F(WindowTest, YearAboveTheRangeIsShownAsTheLastYear) {
    auto window = startWith(SaveImage().year(200));
    // 200 lies past the last year, so it is shown as 10 in both controls.
    EXPECT_EQ(window->yearArrows()->value(), 10);
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("Edit_10Year"))->text(), QStringLiteral("10"));
}

TEST_F(WindowTest, FilesThatCannotBeLoadedChangeNothing) {
    auto window = startWith(SaveImage().record(0, 123456).cars(0xFF).year(5));
    struct Case {
        std::filesystem::path path;
        QString said;
    };
    // This image is built with 100 and is expected to be refused as not a save file.
    SaveImage(100).writeTo(dir / "short.dat");
    std::filesystem::create_directory(dir / "folder");
    testsupport::linkToNothing(dir / "dangling.dat");
    // A missing file, a dangling link and an empty path all report the missing file. A short file
    // reports that it is not a save file, and a folder reports that it cannot be opened.
    const Case cases[] = {{dir / "missing.dat", app::text::kFileMissing},
                          {dir / "dangling.dat", app::text::kFileMissing},
                          {dir / "short.dat", app::text::kNotASaveFile},
                          {dir / "folder", app::text::kFileCannotOpen},
                          {"", app::text::kFileMissing}};
    for (const Case& c : cases) {
        window->setSavePath(qpath(c.path));
        window->load();
        EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(c.said)}) << c.path;
        // After every failed load, the values from the first successful load must still be shown.
        EXPECT_EQ(caption(*window, "D1_Label"), QStringLiteral("02'03\"456"));
        EXPECT_TRUE(ticked(*window, "COROLLA_Box"));
        EXPECT_EQ(window->yearArrows()->value(), 5);
    }
}

TEST_F(WindowTest, SettingsRoundTripKeepsWhatIsNotOurs) {
    const auto folder = dir.path() / testsupport::fsPath("セーブ");
    std::filesystem::create_directory(folder);
    SaveImage().record(0, 60000).writeTo(folder / "DK4_save.dat");
    const QByteArray path = settings::profile::toCp932(qpath(folder / "DK4_save.dat"));
    // The file has a comment, lower-case section and key names, a hex X, a non-numeric Y, an extra
    // key W and a section that is not ours.
    writeIni("; kept\r\n[window]\r\nx=0x40\r\nY=letters\r\nW=1\r\n\r\n[Mine]\r\nA = b\r\n[dk4_SAVE.dat]\r\nDAT=" + path + "\r\n");

    auto window = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});
    EXPECT_EQ(window->pathLabel()->text(), qpath(folder / "DK4_save.dat"));
    EXPECT_EQ(caption(*window, "D1_Label"), QStringLiteral("01'00\"000"));
    // 0x40 is read as 64, and "letters" falls back to 0.
    EXPECT_EQ(window->pos(), QPoint(64, 0));

    EXPECT_TRUE(window->close());
    // Only the two window keys are rewritten, as "X=64" and "Y=0". The comment, W, the blank line,
    // [Mine] and the section names keep their bytes and their case.
    EXPECT_EQ(readIni(), "; kept\r\n[window]\r\nX=64\r\nY=0\r\nW=1\r\n\r\n[Mine]\r\nA = b\r\n[dk4_SAVE.dat]\r\nDAT=" + path + "\r\n");
}

// Every key the start takes comes from one read of the settings file.
TEST_F(WindowTest, StartReadsTheSettingsFileOnce) {
    // The DAT value names a file that does not exist, so loading it reads nothing.
    writeIni("[Window]\r\nX=40\r\nY=30\r\n[DK4_save.dat]\r\nDAT=" + settings::profile::toCp932(qpath(dir / "none.dat")) + "\r\n");
    std::unique_ptr<app::MainWindow> window;
    {
        // CallCount counts file reads only while it is in scope. The braces end the count before
        // later checks can read anything.
        testsupport::CallCount reads(files::FileCall::Read);
        window = start();
        EXPECT_EQ(reads.count(), 1) << "the save file it names is missing: there is nothing else to read";
    }
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(app::text::kFileMissing)});
    // Both the position and the path below come from that single read.
    EXPECT_EQ(window->pos(), QPoint(40, 30));
    EXPECT_EQ(window->pathLabel()->text(), qpath(dir / "none.dat"));
}

TEST_F(WindowTest, SettingsThatCannotBeWrittenAreSaidAndTheSecondCloseStillCloses) {
    // A folder in the settings file's place makes every write fail, whatever the process's rights.
    std::filesystem::create_directory(iniPath());  // fails for root too
    auto window = start();
    app::Dialogs::takeShown();
    window->show();
    const Shown error{Shown::Kind::Error, app::text::kApplicationTitle, qpath(iniPath()) + QStringLiteral(" に書き込めません.")};
    // The first time the window stays, so the player can mend the folder and close again.
    EXPECT_FALSE(window->close());
    // A refused close leaves the window shown.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{error});
    // Told twice, the player gets the window closed all the same: nothing else could ever close it.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{error});
    // Neither close replaced the folder with a file.
    EXPECT_TRUE(std::filesystem::is_directory(iniPath()));
}

TEST_F(WindowTest, AReadOnlySettingsFileIsSaidAndKeptAsItIs) {
    const QByteArray kept = "[Window]\r\nX=40\r\nY=30\r\n[Mine]\r\nA=b\r\n";
    writeIni(kept);
    namespace fs = std::filesystem;
    // The write bits are removed for owner, group and others, so the file stays readable but
    // cannot be written.
    fs::permissions(iniPath(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto window = start();
    app::Dialogs::takeShown();
    window->show();
    // Moving the window gives the close a changed position to write.
    window->move(10, 20);
    const Shown error{Shown::Kind::Error, app::text::kApplicationTitle, qpath(iniPath()) + QStringLiteral(" に書き込めません.")};
    EXPECT_FALSE(window->close());
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{error});
    EXPECT_TRUE(window->close());
    app::Dialogs::takeShown();
    EXPECT_EQ(readIni(), kept);
    // 0200 is the owner-write bit of the mode, and it must still be off after both closes.
    EXPECT_EQ(files::permissionsOf(testsupport::utf8Path(iniPath())).value_or(files::Permissions{}).mode & 0200, 0u);
    fs::permissions(iniPath(), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(WindowTest, OpenDialogCancelAcceptAndAMissingName) {
    auto window = startWith(SaveImage().record(0, 123456).cars(0xFF));
    const QString other = qpath(dir / "dk4_SAVE.DAT");
    SaveImage().record(0, 75123).cars(0).writeTo(dir / "dk4_SAVE.DAT");

    // A null file name plays a cancelled dialog.
    app::Dialogs::queueFileName(std::nullopt);
    window->chooseSaveFile();
    EXPECT_EQ(window->pathLabel()->text(), qpath(savePath()));
    EXPECT_EQ(caption(*window, "D1_Label"), QStringLiteral("02'03\"456"));
    // A cancelled dialog shows nothing else and keeps both the path and the loaded values.
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, {}}})) << "nothing but the dialog";

    app::Dialogs::queueFileName(other);
    window->chooseSaveFile();
    EXPECT_EQ(window->pathLabel()->text(), other);
    // The chosen file's record 75123 is shown as 01'15"123, and its cleared car bits untick
    // COROLLA_Box.
    EXPECT_EQ(caption(*window, "D1_Label"), QStringLiteral("01'15\"123"));
    EXPECT_FALSE(ticked(*window, "COROLLA_Box"));

    // The next opening starts at the file chosen; a name that does not exist is taken and reported by the load.
    const QString missing = qpath(dir / "typed.dat");
    // This drains the records of the accepted choice, so the next comparison sees only the third
    // opening.
    app::Dialogs::takeShown();
    app::Dialogs::queueFileName(missing);
    window->chooseSaveFile();
    // The dialog's record now carries the file chosen last as its starting point. A name that does
    // not exist is accepted, and the load that follows reports it missing.
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, other}, message(app::text::kFileMissing)}));
    EXPECT_EQ(window->pathLabel()->text(), missing);
    EXPECT_TRUE(window->close());
    // The close writes the missing name as the save path, encoded in code page 932.
    EXPECT_TRUE(readIni().endsWith("DAT=" + settings::profile::toCp932(missing) + "\r\n"));
}

TEST(SaveFileDialog, TakesAnyNameAndListsTheSaveFileInAnyCase) {
    testsupport::TempDir dir;
    QFileDialog dialog;
    const QString chosen = QDir::fromNativeSeparators(qpath(dir / "DK4_save.dat"));
    app::configureSaveFileDialog(dialog, chosen, QString());
    // AnyFile lets the dialog accept names that do not exist yet.
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{chosen});
    ASSERT_EQ(dialog.nameFilters().size(), 1);
    const QString filter = dialog.nameFilters().first();
    EXPECT_TRUE(filter.startsWith(QStringLiteral("DUSTKING4セーブデータ (")));
    // The pattern is the filter's text between its first '(' and the closing ')', which chopped(1)
    // drops.
    const QString pattern = filter.mid(filter.indexOf(u'(') + 1).chopped(1);
    // wildcardToRegularExpression anchors the pattern to the whole name, so names that only begin
    // with the save file's name do not match.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
    for (const char* name : {"Dk4_save.dat", "DK4_SAVE.DAT", "dk4_save.dat", "DK4_save.dat"})
        EXPECT_TRUE(re.match(QString::fromLatin1(name)).hasMatch()) << name;
    for (const char* name : {"Dk4_save.dat.bak", "Dk4_save.txt", "other.dat"})
        EXPECT_FALSE(re.match(QString::fromLatin1(name)).hasMatch()) << name;

    QFileDialog fresh;
    // With no chosen file, the dialog opens at the directory given instead.
    app::configureSaveFileDialog(fresh, QString(), qpath(dir.path()));
    EXPECT_EQ(fresh.directory().absolutePath(), QDir::fromNativeSeparators(qpath(dir.path())));
}

TEST_F(WindowTest, AnyMouseButtonOnTheLinkOpensTheAddressAtOnce) {
    auto window = start();
    app::Dialogs::takeShown();
    apptest::UrlCatcher catcher;
    // Every http address the program asks to open reaches the catcher's open slot instead of the
    // desktop. The handler is unset again while the catcher still exists.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    // Tab index 2 holds the link, and the tab must be current for presses to reach it.
    window->tabs()->setCurrentIndex(2);
    window->show();
    QWidget* link = window->label(QStringLiteral("Label30"));
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        QTest::mousePress(link, button, Qt::ShiftModifier, QPoint(3, 3));
    // A press on Label29 must open nothing.
    QTest::mousePress(window->label(QStringLiteral("Label29")), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // ASSERT stops the test here so the loop below never runs over a wrong number of addresses.
    ASSERT_EQ(catcher.urls.size(), 3);
    for (const QUrl& url : catcher.urls) EXPECT_EQ(url, QUrl(app::text::kMakerAddress));
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{});
}

TEST_F(WindowTest, MenuShortcutsRunTheirCommands) {
    auto window = startWith(SaveImage());
    window->show();
    // Shortcuts reach only the active window, so the test waits until the window is active.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);  // the dialog, cancelled
    // No backup exists yet, so the backup is made without a question.
    QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);  // a backup
    // Restore asks a question first, and this queued "no" answers it.
    app::Dialogs::queueAnswer(false);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);  // restore, declined
    app::Dialogs::queueAnswer(false);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);  // modify, declined
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, {}}, message(app::text::kBackupDone),
                                                    apptest::question(app::text::kRestoreQuestion),
                                                    apptest::question(app::text::kModifyQuestion)}));
    QTest::keyClick(window.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    // Ctrl+X closed the window, and that close wrote the settings.
    EXPECT_TRUE(readIni().startsWith("[Window]\r\n"));
}

// Each command is one action: its button (the link, for the address), its menu item and its key all trigger it.
TEST_F(WindowTest, ButtonMenuItemAndKeyTriggerTheOneActionOfTheirCommand) {
    auto window = startWith(SaveImage());
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The clipboard starts with other text, so the copy's effect can be seen at the end.
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    apptest::UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    // Only commands with a key are expected among the File menu's items.
    const QList<QAction*> menuItems = window->findChild<QMenu*>(QStringLiteral("File1Menu"))->actions();
    const Shown openDialog{Shown::Kind::OpenDialog, {}, {}};
    // Rows run in order and share one window. Restore comes before BackUp, so it still finds no
    // backup. BackUp's first press makes one, and its key then asks to overwrite it. Kaizou asks
    // once for its button and once for its key, so two answers are declined.
    const struct {
        const char* action;
        const char* control;
        QKeySequence key;  // none: the command has no key and no menu item
        int declined;         // questions answered no
        ShownList said;       // by the control's press and then the key
    } commands[] = {
        {"OpenAddress", "Label30", {}, 0, {}},
        {"CopyRecords", "CopyButton", {}, 0, {}},
        {"Open1", "datopen_button", Qt::CTRL | Qt::Key_O, 0, {openDialog, openDialog}},
        {"Restore", "RestoreButton", Qt::CTRL | Qt::Key_R, 0,
         {message(app::text::kBackupMissing), message(app::text::kBackupMissing)}},
        {"Kaizou", "KaizouButton", Qt::CTRL | Qt::Key_S, 2,
         {apptest::question(app::text::kModifyQuestion), apptest::question(app::text::kModifyQuestion)}},
        {"BackUp", "Save_Button", Qt::CTRL | Qt::Key_B, 1,
         {message(app::text::kBackupDone), apptest::question(app::text::kBackupOverwriteQuestion),
          message(app::text::kBackupCancelled)}},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.action);
        auto* action = window->findChild<QAction*>(QString::fromLatin1(c.action));
        ASSERT_NE(action, nullptr);
        QWidget* control = window->findChild<QWidget*>(QString::fromLatin1(c.control));
        // The walk climbs from the control until an ancestor is a page of the tab widget, for
        // which indexOf is not -1. That page is made current so the control is shown.
        for (QWidget* w = control; w; w = w->parentWidget())
            if (const int tab = window->tabs()->indexOf(w); tab >= 0) window->tabs()->setCurrentIndex(tab);
        const bool keyed = !c.key.isEmpty();
        EXPECT_EQ(menuItems.contains(action), keyed);
        QSignalSpy triggered(action, &QAction::triggered);
        for (int i = 0; i < c.declined; ++i) app::Dialogs::queueAnswer(false);
        // Buttons are clicked; the link is a label, so it gets a mouse press instead.
        if (auto* button = qobject_cast<QAbstractButton*>(control)) button->click();
        else QTest::mousePress(control, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        if (keyed) QTest::keySequence(window.get(), c.key);
        // A command with a key is triggered twice, by its control and by its key; the others are
        // triggered once.
        EXPECT_EQ(triggered.count(), keyed ? 2 : 1);
        EXPECT_EQ(app::Dialogs::takeShown(), c.said);
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // Only one address is expected, because OpenAddress has no key.
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(app::text::kMakerAddress)});
    // The copied records are expected to begin with "砂" followed by spaces.
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("砂    "))) << "the records copied";
}

// Every close writes the save path as the window holds it, as the file holds text (code page 932, or UTF-8 after
// Notepad's byte order mark): of two copies of the program, the one closed last decides. A path the player left
// as the file held it goes back as the very bytes read, so a hand-edited value that reads as other text, or as
// none at all, stays as written.
TEST_F(WindowTest, EveryCloseWritesTheSavePath) {
    // These are the UTF-8 byte order mark's three bytes.
    const QByteArray mark("\xef\xbb\xbf");
    // The Korean letters have no code page 932 form, so this path can only be kept in UTF-8.
    const QString game = qpath(dir / "ゲーム 한국" / "DK4_save.dat");
    const QString other = qpath(dir / "他" / "DK4_save.dat");
    const auto ini = [](const QByteArray& path) { return "; メモ\r\n[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=" + path + "\r\n"; };
    // UTF-8 with no mark, read as code page 932: a path the player never wrote, which must not replace the line.
    const QByteArray handEdited = ini(QStringLiteral("/home/p/한국/DK4_save.dat").toUtf8());
    // misread is the text that the marked-less UTF-8 bytes become when read as code page 932,
    // which is the path the window shows.
    const QString misread = settings::profile::fromCp932(QStringLiteral("/home/p/한국/DK4_save.dat").toUtf8());
    const struct {
        const char* what;
        QByteArray file;
        QString shown;          // the path the window starts with
        QString chosen;         // chosen before the close; empty: none
        QByteArray afterClose;  // the settings file as the close leaves it
    } cases[] = {
        {"UTF-8 with a byte order mark, read as such", mark + ini(game.toUtf8()), game, {}, mark + ini(game.toUtf8())},
        {"UTF-8 with a byte order mark, another file chosen", mark + ini(game.toUtf8()), game, other, mark + ini(other.toUtf8())},
        {"a hand-edited path in UTF-8 with no mark, misread: kept as written", handEdited, misread, {}, handEdited},
        {"the same, another file chosen", handEdited, misread, other, ini(settings::encodeSavePath(other))},
        {"bytes that are no text, read as no path: kept", ini("C:\\Games\\\x80\\DK4_save.dat"), {}, {},
         ini("C:\\Games\\\x80\\DK4_save.dat")},
        {"the same, another file chosen", ini("C:\\Games\\\x80\\DK4_save.dat"), {}, other,
         ini(settings::encodeSavePath(other))},
    };
    // Each case writes its file, starts, checks the shown path, loads the chosen file if there is
    // one, closes and compares the file's bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(c.file);
        auto window = start();
        app::Dialogs::takeShown();
        EXPECT_EQ(window->pathLabel()->text(), c.shown);
        // loadFile sets the window's path even when that file does not exist, and the message it
        // shows is drained below.
        if (!c.chosen.isEmpty()) window->loadFile(c.chosen);
        app::Dialogs::takeShown();
        EXPECT_TRUE(window->close());
        EXPECT_EQ(readIni(), c.afterClose);
    }

    // Another copy of the program, closed while this one ran, wrote its own path: this close, the last, decides.
    writeIni(ini(settings::encodeSavePath(game)));
    auto window = start();
    app::Dialogs::takeShown();
    // This plays another copy of the program writing its own path while this window runs.
    writeIni(ini(settings::encodeSavePath(other)));
    EXPECT_TRUE(window->close());
    // The close writes this window's path over the other copy's.
    EXPECT_EQ(readIni(), ini(settings::encodeSavePath(game)));

    // Kept meanwhile in UTF-8 by an editor, the file gets the path in UTF-8, not the code page 932 bytes read.
    writeIni(ini(settings::encodeSavePath(game)));
    // Assigning replaces the earlier window, which is already closed.
    window = start();
    app::Dialogs::takeShown();
    writeIni(mark + ini(other.toUtf8()));
    EXPECT_TRUE(window->close());
    // The encoding follows the file as it is at the close: after the mark, the path is written in
    // UTF-8.
    EXPECT_EQ(readIni(), mark + ini(game.toUtf8()));
}

}  // namespace
