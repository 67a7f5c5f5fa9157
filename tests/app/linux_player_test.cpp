// What a Linux player meets: the save file found in Wine and Proton prefixes and offered by the open dialog,
// a path named on the command line, a long path on the path line, the window after a restore, and Ctrl+Q.
#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QHelpEvent>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "app/looks.h"
#include "app/path_label.h"
#include "app/place_names.h"
#include "app/desktop.h"
#include "app/start_up.h"
#include "app/version.h"
#include "backup/backup.h"
#include "finder/save_finder.h"
#include "finder/save_search.h"
#include "settings/profile_file.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::message;
using apptest::qpath;
using apptest::question;
using apptest::WindowTest;
using testsupport::SaveImage;
using Shown = app::Shown;
using ShownList = QList<Shown>;
namespace text = app::text;

// A home with the game's save in a Wine prefix and in a Proton prefix, the Proton one written last.
struct FakeHome {
    explicit FakeHome(const fs::path& at) : home(at) {
        fs::create_directories(home / ".local/share/Steam/steamapps/compatdata/2483190/pfx/drive_c/users/steamuser/Documents/DUSTKING4");
        fs::create_directories(home / ".steam");
        fs::create_directory_symlink(home / ".local/share/Steam", home / ".steam/steam");
        fs::create_directories(wineSave.parent_path());
        SaveImage().record(0, 60000).writeTo(wineSave);
        fs::last_write_time(wineSave, fs::file_time_type::clock::now() - std::chrono::hours(1));
        SaveImage().record(0, 75123).writeTo(protonSave);
        std::ofstream(home / ".bashrc") << "# hidden, not on the way\n";
        fs::create_directories(home / ".cache");
    }
    // Searched as the program searches, waited for as the program never waits.
    std::unique_ptr<finder::SaveSearch> search() const {
        auto s = std::make_unique<finder::SaveSearch>();
        s->startOnThisSystem({home, "", "", ""});
        EXPECT_TRUE(QTest::qWaitFor([&] { return s->finished(); }, 10000));
        return s;
    }
    fs::path home;
    fs::path wineSave = home / ".wine/drive_c/Program Files/DUSTKING4/DK4_save.dat";
    fs::path protonSave = home / ".steam/steam/steamapps/compatdata/2483190/pfx/drive_c/users/steamuser/Documents/DUSTKING4/dk4_save.dat";
};

QString folderOf(const fs::path& file) { return qpath(file.parent_path()); }

// Whether the search looks in Wine prefixes at all, asked of a home that has one: where games run natively
// (Windows) it has none to look in.
bool searchesWinePrefixes(const fs::path& scratch) {
    const fs::path home = scratch / "home-with-a-prefix";
    fs::create_directories(home / ".wine" / "drive_c");
    const bool found = !finder::windowsDrives({home, "", "", ""}).empty();
    fs::remove_all(home);
    return found;
}
constexpr char kNoPrefixes[] = "the save file is looked for in Wine and Proton prefixes, which this system has none of";

TEST_F(WindowTest, TheOpenDialogStartsAtAFoundSaveOnlyWhileTheSavePathNamesNoFile) {
    if (!searchesWinePrefixes(dir.path())) GTEST_SKIP() << kNoPrefixes;
    const FakeHome fake(dir / "home");
    pointSettingsAt(dir / "not there" / "DK4_save.dat");
    auto window = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kFileMissing)});

    // Before the search has ended the dialog opens as before: nothing waits for it.
    finder::SaveSearch running;
    window->useSaveSearch(&running);
    window->chooseSaveFile();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, {}}}));

    const auto search = fake.search();
    window->useSaveSearch(search.get());
    const QStringList places{folderOf(fake.protonSave), folderOf(fake.wineSave)};
    const QString newest = qpath(fake.protonSave);
    // Nothing is chosen without the dialog: cancelled, the path and the window stay.
    window->chooseSaveFile();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, newest, places}}));
    EXPECT_EQ(window->pathLabel()->text(), qpath(dir / "not there" / "DK4_save.dat"));
    EXPECT_EQ(caption(*window, "D1_Label"), QString());

    // Chosen: from now on the path names a file, and the dialog starts at the last file chosen, with the
    // found folders still in its side bar.
    const QString wine = qpath(fake.wineSave);
    app::Dialogs::queueFileName(wine);
    window->chooseSaveFile();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, newest, places}}));
    EXPECT_EQ(caption(*window, "D1_Label"), QStringLiteral("01'00\"000"));
    window->chooseSaveFile();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, wine, places}}));

    // The chosen file gone: back to the found one, and a found file that is gone is left out.
    fs::remove(fake.wineSave);
    window->chooseSaveFile();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, newest, {folderOf(fake.protonSave)}}}));
    EXPECT_TRUE(window->close());
}

// Thousands of saves found (a prefix linked to the whole disk): the dialog offers the few most recently written,
// and opens at once.
TEST_F(WindowTest, TheOpenDialogOffersOnlyTheNewestFoundSaves) {
    pointSettingsAt(dir / "not there" / "DK4_save.dat");
    std::vector<fs::path> saves;
    for (int i = 0; i < 300; ++i) {
        saves.push_back(dir / "disk" / ("game " + std::to_string(i)) / "DK4_save.dat");
        fs::create_directories(saves.back().parent_path());
        SaveImage().writeTo(saves.back());
        fs::last_write_time(saves.back(), fs::file_time_type::clock::now() - std::chrono::minutes(i));
    }
    finder::SaveSearch search;
    search.startIn({{dir / "disk", 2, false}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.finished(); }, 10000));
    ASSERT_EQ(search.found().size(), 300);
    fs::remove(saves[1]);  // gone since the search: left out
    auto window = start();
    app::Dialogs::takeShown();
    window->useSaveSearch(&search);
    window->chooseSaveFile();
    // Named as the window names found files: absolute, with '/' on every system.
    const auto asFound = [](const fs::path& path) { return QDir::fromNativeSeparators(qpath(path)); };
    QStringList newest;
    for (int i : {0, 2, 3, 4, 5}) newest << asFound(saves[static_cast<std::size_t>(i)].parent_path());
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{Shown{Shown::Kind::OpenDialog, {}, asFound(saves[0]), newest}}));
    EXPECT_TRUE(window->close());
}

QAbstractItemModel* sideBar(QFileDialog& dialog) { return dialog.findChild<QListView*>(QStringLiteral("sidebar"))->model(); }

QStringList namesListed(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QStringList names;
    for (int i = 0; i < 100; ++i) {
        QTest::qWait(20);
        names.clear();
        for (int r = 0; r < tree->model()->rowCount(tree->rootIndex()); ++r)
            names << tree->model()->index(r, 0, tree->rootIndex()).data().toString();
        if (!names.isEmpty() && i > 10) break;
    }
    names.sort();
    return names;
}

TEST(SaveFileDialog, FoundPlacesInHiddenFoldersAreReachable) {
    testsupport::TempDir dir;
    if (!searchesWinePrefixes(dir.path())) GTEST_SKIP() << kNoPrefixes;
    const FakeHome fake(dir / "home");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qpath(dir / "settings"));
    const QStringList places{folderOf(fake.protonSave), folderOf(fake.wineSave)};
    // The dialog has already listed the home (where it was last), and so knows its hidden folders as hidden.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(qpath(fake.home));
    EXPECT_EQ(namesListed(dialog), QStringList{}) << "the home shows nothing but hidden folders";
    app::configureSaveFileDialog(dialog, qpath(fake.protonSave), QString(), places);
    dialog.show();
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.selectedFiles(), QStringList{qpath(fake.protonSave)});
    EXPECT_EQ(dialog.directory().absolutePath(), folderOf(fake.protonSave));

    // Each place is in the side bar, usable: a place the file list cannot show is greyed out there.
    QAbstractItemModel* bar = sideBar(dialog);
    QStringList usable;
    for (int r = 0; r < bar->rowCount(); ++r) {
        const QModelIndex index = bar->index(r, 0);
        if (bar->flags(index) & Qt::ItemIsEnabled) usable << index.data(Qt::UserRole + 1).toUrl().toLocalFile();
    }
    for (const QString& place : places) EXPECT_TRUE(usable.contains(place)) << place.toStdString() << " in " << usable.join(u' ').toStdString();

    // The same game's folder in two prefixes: each is named with its prefix, before it is chosen.
    auto* names = dynamic_cast<app::PlaceNames*>(dialog.findChild<QListView*>(QStringLiteral("sidebar"))->itemDelegate());
    ASSERT_NE(names, nullptr);
    QStringList named;
    for (int r = 0; r < bar->rowCount(); ++r)
        if (places.contains(bar->index(r, 0).data(Qt::UserRole + 1).toUrl().toLocalFile())) named << names->shownName(bar->index(r, 0));
    ASSERT_EQ(named.size(), 2) << named.join(u' ').toStdString();
    EXPECT_TRUE(named[0].startsWith(QStringLiteral("[Steam 2483190 (")) && named[0].endsWith(QStringLiteral(")] DUSTKING4")))
        << named[0].toStdString();
    EXPECT_TRUE(named[1].startsWith(u'[') && named[1].endsWith(QStringLiteral("/.wine] DUSTKING4"))) << named[1].toStdString();

    // Up to the home: the hidden folders on the way are listed, other hidden files are not.
    dialog.setDirectory(qpath(fake.home));
    EXPECT_EQ(namesListed(dialog), (QStringList{QStringLiteral(".steam"), QStringLiteral(".wine")}));
    dialog.setDirectory(qpath(fake.home / ".wine"));
    EXPECT_EQ(namesListed(dialog), QStringList{QStringLiteral("drive_c")});
    dialog.reject();
}

TEST_F(WindowTest, APathOnTheCommandLineIsChosenAsTheDialogChoosesIt) {
    SaveImage().record(0, 60000).writeTo(savePath());
    pointSettingsAt(savePath());
    const fs::path named = dir / "named" / "DK4_save.dat";
    fs::create_directory(dir / "named");
    SaveImage().record(0, 75123).writeTo(named);

    auto window = std::make_unique<app::MainWindow>();
    window->chooseAtStart(qpath(named));
    window->startFromSettings();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{}) << "the settings' file is not loaded first";
    EXPECT_EQ(window->pathLabel()->text(), qpath(named));
    EXPECT_EQ(caption(*window, "D1_Label"), QStringLiteral("01'15\"123"));
    EXPECT_EQ(window->lastChosenFile(), qpath(named));
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(readIni().endsWith("DAT=" + QFile::encodeName(qpath(named)) + "\r\n"));

    // A name of no file (a slip of the keys): said once, as any missing save file, and the remembered save file
    // stays, shown and kept; also where the remembered one is gone too.
    for (const bool remembered : {true, false}) {
        if (!remembered) fs::remove(named);
        auto missing = std::make_unique<app::MainWindow>();
        missing->chooseAtStart(qpath(dir / "typo.dat"));
        missing->startFromSettings();
        EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(text::kFileMissing)}) << remembered;
        EXPECT_EQ(missing->pathLabel()->text(), qpath(named));
        EXPECT_EQ(caption(*missing, "D1_Label"), remembered ? QStringLiteral("01'15\"123") : QString());
        EXPECT_TRUE(missing->close());
        EXPECT_TRUE(readIni().endsWith("DAT=" + QFile::encodeName(qpath(named)) + "\r\n")) << readIni().toStdString();
    }
}

TEST(CommandLine, PathHelpVersionAndMistakes) {
    app::installQtTranslations();
    const QString cwd = QDir::currentPath();
    // A path as the program names it: absolute, in the system's own separators (a drive letter on Windows).
    const auto named = [](const QString& path) { return QDir::toNativeSeparators(QDir::current().absoluteFilePath(path)); };
    const struct {
        QStringList arguments;
        std::optional<int> exitCode;
        QString saveFile;
        QStringList out;  // parts of what goes to standard output
        QStringList err;
    } cases[] = {
        {{"mizutamaguruma"}, std::nullopt, {}, {}, {}},
        {{"mizutamaguruma", "game/../DK4_save.dat"}, std::nullopt, named(cwd + "/DK4_save.dat"), {}, {}},
        {{"mizutamaguruma", "/g/セーブ/DK4_save.dat"}, std::nullopt, named("/g/セーブ/DK4_save.dat"), {}, {}},
        {{"mizutamaguruma", "--", "-odd.dat"}, std::nullopt, named(cwd + "/-odd.dat"), {}, {}},
        {{"mizutamaguruma", ""}, std::nullopt, {}, {}, {}},
        {{"mizutamaguruma", "--help"}, 0, {}, {"使い方: ", "[PATH]", "--help", "--version", "このヘルプを表示する。", text::kCommandLinePath}, {}},
        {{"mizutamaguruma", "-h", "x.dat"}, 0, {}, {"使い方: "}, {}},
        {{"mizutamaguruma", "--version"}, 0, {}, {"みずたまぐるま (mizutamaguruma) " MIZU_VERSION "\n"}, {}},
        {{"mizutamaguruma", "--bogus"}, 2, {}, {}, {"mizutamaguruma: ", "bogus", "未知のオプション", "'mizutamaguruma --help'"}},
        {{"mizutamaguruma", "a.dat", "b.dat"}, 2, {}, {}, {text::kCommandLineOneFile, "--help"}},
    };
    for (const auto& c : cases) {
        const std::string what = c.arguments.join(u' ').toStdString();
        const app::StartRequest request = app::readCommandLine(c.arguments);
        EXPECT_EQ(request.exitCode, c.exitCode) << what;
        EXPECT_EQ(request.saveFile, c.saveFile) << what;
        for (const QString& part : c.out) EXPECT_TRUE(request.out.contains(part)) << what << ": " << request.out.toStdString();
        for (const QString& part : c.err) EXPECT_TRUE(request.err.contains(part)) << what << ": " << request.err.toStdString();
        EXPECT_EQ(request.out.isEmpty(), c.out.isEmpty()) << what;
        EXPECT_EQ(request.err.isEmpty(), c.err.isEmpty()) << what;
    }
}

// A start without a display says what to do; the Wayland package is named only where Qt has no Wayland plugin to
// load (the portable bundle brings its own, and the player of it has no package to install).
TEST(CommandLine, NoDisplayNamesTheWaylandPackageOnlyWhereThePluginIsMissing) {
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "plugin found" : "plugin missing");
        const QString said = app::noDisplayMessage(QStringLiteral("could not connect to display\n"), found);
        EXPECT_TRUE(said.startsWith(text::kNoDisplayJapanese + u'\n'));
        EXPECT_TRUE(said.contains(text::kNoDisplayEnglish));
        EXPECT_TRUE(said.endsWith(QStringLiteral("(Qt: could not connect to display)\n")));
        EXPECT_EQ(said.contains(QStringLiteral("qt6-wayland")), !found);
    }
}

TEST_F(WindowTest, ALongPathShowsItsEndAndIsWholeForEverythingThatReadsIt) {
    // Where the path is cut depends on the design's fonts, or the faces installed in their place (Wine has
    // neither): with another face the cut falls elsewhere.
    if (!QFontInfo(app::windowFont()).exactMatch()) GTEST_SKIP() << "the window's font is not on this system";
    auto window = start();
    app::Dialogs::takeShown();
    window->show();
    auto* label = static_cast<app::PathLabel*>(window->pathLabel());
    const int room = window->findChild<QPushButton*>(QStringLiteral("datopen_button"))->x() - label->x();
    const QString longPath = QStringLiteral("/home/player/.local/share/Steam/steamapps/compatdata/2483190/pfx/drive_c/users/"
                                            "steamuser/Documents/DUSTKING4/DK4_save.dat");
    // A path in a Wine prefix starts with its prefix (the same game in two prefixes ends alike); any other with
    // its first folder. Then the end, as far as it fits.
    const struct {
        QString path;
        QString head;
    } cases[] = {
        {longPath, QStringLiteral("[Steam 2483190] ") + QChar(0x2026)},
        {QStringLiteral("/home/player/.wine/drive_c/users/player/Documents/My Games/DUSTKING4 Championship/DUSTKING4/DK4_save.dat"),
         QStringLiteral("[/home/player/.wine] ") + QChar(0x2026)},
        {QStringLiteral("/media/player/a rather long name of a memory card/games/DUSTKING4 Championship/DUSTKING4/DK4_save.dat"),
         QStringLiteral("/media/") + QChar(0x2026)},
    };
    for (const auto& c : cases) {
        window->setSavePath(c.path);
        EXPECT_EQ(label->text(), c.path);
        EXPECT_LT(label->width(), room) << "runs under the open button";
        const QString shown = label->shownText();
        EXPECT_TRUE(shown.startsWith(c.head)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/DUSTKING4/DK4_save.dat"))) << shown.toStdString();
        EXPECT_GE(label->fontMetrics().horizontalAdvance(shown + QStringLiteral("XX")), label->width()) << "room left unused";
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width());
    }
    window->setSavePath(longPath);
    // What is drawn is the elided text: the path's end shows in the window's picture where its middle would be.
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &hover);
    EXPECT_EQ(QToolTip::text(), longPath);
    QToolTip::hideText();

    // A path that fits is shown whole, and as wide as its text.
    window->setSavePath(QStringLiteral("/g/DK4_save.dat"));
    EXPECT_EQ(label->shownText(), QStringLiteral("/g/DK4_save.dat"));
    EXPECT_EQ(label->width(), label->sizeHint().width());
    // The settings keep the whole path.
    window->setSavePath(longPath);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(readIni().endsWith("DAT=" + longPath.toUtf8() + "\r\n"));
}

TEST_F(WindowTest, ARestoreIsShownAndTheNextModifyWrites) {
    const SaveImage backedUp = SaveImage(40000).year(1).cars(0x01);
    auto window = startWith(backedUp);
    window->backUp();
    // The player modifies, then thinks better of it and restores the backup.
    window->yearArrows()->setValue(9);
    window->checkBox(QStringLiteral("EVO_Box"))->setChecked(true);
    app::Dialogs::queueAnswer(true);
    window->modify();
    app::Dialogs::takeShown();
    app::Dialogs::queueAnswer(true);
    app::Dialogs::queueAnswer(false);
    window->restore();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kRestoreQuestion), question(text::kRestoreDeleteQuestion),
                                                    message(text::kRestoreDone)}));
    EXPECT_EQ(testsupport::readFile(savePath()), backedUp.bytes());
    EXPECT_EQ(window->yearArrows()->value(), 1);
    EXPECT_FALSE(ticked(*window, "EVO_Box"));

    // The window holds what the file holds: a modify is not refused as if the game had saved.
    window->yearArrows()->setValue(3);
    app::Dialogs::queueAnswer(true);
    window->modify();
    EXPECT_EQ(app::Dialogs::takeShown(), (ShownList{question(text::kModifyQuestion), message(text::kModifyDone)}));
    EXPECT_EQ(testsupport::readFile(savePath())[save::kYearOffset], 3);

    // A restore into another file than the one shown leaves the window as it is.
    const fs::path other = dir / "other.dat";
    SaveImage(40000).year(6).writeTo(other);
    backup::makeBackup(other.string(), backup::backupPathFor(other.string()));
    SaveImage(40000).year(7).writeTo(other);
    window->setSavePath(qpath(other));
    app::Dialogs::queueAnswer(true);
    app::Dialogs::queueAnswer(false);
    window->restore();
    EXPECT_EQ(app::Dialogs::takeShown().last(), message(text::kRestoreDone));
    EXPECT_EQ(window->yearArrows()->value(), 3);
}

TEST_F(WindowTest, CtrlQQuitsLikeCtrlXAndTheLinkKeepsTheArrow) {
    auto window = startWith(SaveImage());
    // The pointer keeps its normal shape over the link; the path line keeps the tooltip that shows all it elides.
    QLabel* link = window->label(QStringLiteral("Label30"));
    EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(readIni().startsWith("[Window]\r\n"));
}

TEST(ProgramIcon, DrawnForEverySizeNotEnlarged) {
    constexpr int kSizes[] = {16, 24, 32, 48, 64};
    const QIcon icon = app::programIcon();
    for (int size : kSizes) EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    // At twice the density the 32-pixel icon is the 64-pixel picture, not the 32 one scaled up.
    const QImage sharp = icon.pixmap(QSize(32, 32), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(sharp.size(), QSize(64, 64));
    const QImage enlarged = app::programPixmap().toImage().scaled(64, 64).convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(sharp, enlarged);
    EXPECT_EQ(app::programPixmap().size(), QSize(32, 32)) << "the designed picture stays";

    // The program sets the application's icon before the window is built; a window built without it draws
    // its own. Either way the window has every size.
    for (const bool applicationIcon : {false, true}) {
        QApplication::setWindowIcon(applicationIcon ? icon : QIcon());
        const app::MainWindow window;
        for (int size : kSizes)
            EXPECT_TRUE(window.windowIcon().availableSizes().contains(QSize(size, size))) << size << " " << applicationIcon;
    }
    QApplication::setWindowIcon(QIcon());
}

}  // namespace
