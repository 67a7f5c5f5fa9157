// What a Windows player meets: the game's save under Program Files, whose copy in the VirtualStore is the file
// the game reads, shown in the window and named in the path line's tooltip, while the path line and the settings
// file keep the path the player chose.
#include <QApplication>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <filesystem>

#include "app/path_label.h"
#include "app/save_watch.h"
#include "settings/profile_file.h"
#include "window_fixture.h"
#include "windows_environment.h"

namespace {

namespace fs = std::filesystem;
using apptest::qpath;
using apptest::WindowTest;
using testsupport::SaveImage;
namespace text = app::text;

QString toolTipOf(QLabel* label) {
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(label, &hover);
    const QString shown = QToolTip::text();
    QToolTip::hideText();
    return shown;
}

TEST_F(WindowTest, TheGamesVirtualStoreCopyIsShownAndNamedInTheTooltip) {
    const fs::path programs = dir.path() / L"Program Files (x86)";
    const fs::path local = dir.path() / L"AppData" / L"Local";
    const testsupport::EnvironmentVariable programFiles(L"ProgramFiles(x86)", programs);
    const testsupport::EnvironmentVariable localAppData(L"LOCALAPPDATA", local);
    const fs::path game = programs / L"ダストキング4" / L"DK4_save.dat";
    const fs::path copy = local / L"VirtualStore" / game.relative_path();
    fs::create_directories(game.parent_path());
    fs::create_directories(copy.parent_path());
    SaveImage(40000).year(3).writeTo(game);
    SaveImage(40000).year(7).writeTo(copy);
    pointSettingsAt(game);

    auto window = start();
    EXPECT_EQ(app::Dialogs::takeShown(), QList<app::Shown>{});
    window->show();
    EXPECT_EQ(window->pathLabel()->text(), qpath(game));
    EXPECT_EQ(window->yearArrows()->value(), 7) << "the game's copy is loaded";
    EXPECT_EQ(toolTipOf(window->pathLabel()), qpath(game) + u'\n' + text::kVirtualStoreCopy.arg(qpath(copy)));

    // The close keeps the path the player chose.
    window->writeSettings();
    EXPECT_TRUE(readIni().contains("DAT=" + settings::profile::toCp932(qpath(game)) + "\r\n")) << readIni().toStdString();

    // Without a copy, the game's own file, and the tooltip names only it.
    fs::remove(copy);
    window->loadFile(qpath(game));
    EXPECT_EQ(window->yearArrows()->value(), 3);
    EXPECT_EQ(toolTipOf(window->pathLabel()), qpath(game));
}

// The game's first save under a folder it may not write makes its copy, and the folders to it: the window that
// showed the game's own file shows the copy from then on.
TEST_F(WindowTest, TheGamesFirstSaveIntoTheVirtualStoreIsShown) {
    const fs::path programs = dir.path() / L"Program Files (x86)";
    const fs::path local = dir.path() / L"AppData" / L"Local";
    const testsupport::EnvironmentVariable programFiles(L"ProgramFiles(x86)", programs);
    const testsupport::EnvironmentVariable localAppData(L"LOCALAPPDATA", local);
    const fs::path game = programs / L"ダストキング4" / L"DK4_save.dat";
    const fs::path copy = local / L"VirtualStore" / game.relative_path();
    fs::create_directories(game.parent_path());
    fs::create_directories(local);
    SaveImage(40000).year(3).writeTo(game);
    pointSettingsAt(game);

    auto window = start();
    window->show();
    ASSERT_EQ(window->yearArrows()->value(), 3);
    auto* watch = window->findChild<app::SaveWatch*>();
    ASSERT_NE(watch, nullptr);
    QSignalSpy looks(watch, &app::SaveWatch::lookNow);
    ASSERT_TRUE(looks.wait()) << "the watch never looked at the file";

    fs::create_directories(copy.parent_path());
    SaveImage(40000).year(7).writeTo(copy);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->yearArrows()->value() == 7; }, 5000)) << "the copy the game made is never shown";
    EXPECT_EQ(toolTipOf(window->pathLabel()), qpath(game) + u'\n' + text::kVirtualStoreCopy.arg(qpath(copy)));
    EXPECT_EQ(window->pathLabel()->text(), qpath(game));
}

}  // namespace
