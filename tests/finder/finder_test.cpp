// The save file's search in Wine prefixes, on fake prefixes built in a temporary home.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "finder/save_search.h"
#include "files_on_disk.h"
#include "save_image.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::touch;


void setAge(const fs::path& file, int minutesAgo) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
}

TEST(SteamLibraries, PathsOfBothFormsWithEscapesAndComments) {
    const struct {
        const char* vdf;
        std::vector<std::string> paths;
    } cases[] = {
        {R"("libraryfolders"
{
	"contentstatsid"		"-123"
	"0"
	{
		"path"		"/home/player/.local/share/Steam"
		"label"		""
		"apps" { "228980" "1" }
	}
	"1"
	{
		// a second disk
		"PATH"		"/mnt/ゲーム/Steam \"Library\"\\x"
	}
})",
         {"/home/player/.local/share/Steam", "/mnt/ゲーム/Steam \"Library\"\\x"}},
        // The older form: numbered values straight under the top block; other keys there are not libraries.
        {"\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1\"\n\t\"1\"\t\t\"/games/SteamLibrary\"\n}\n", {"/games/SteamLibrary"}},
        {"", {}},
        {"\"libraryfolders\" { \"0\" { \"path\" \"\" } ", {}},  // cut short, an empty path
        {"\"libraryfolders\" { \"0\" { \"path\" \"/a\" } \"1\" { \"path\" \"/a\" } }", {"/a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(finder::steamLibraryPaths(c.vdf), c.paths) << c.vdf;
}

TEST(LutrisConfig, PrefixOfTheGameSection) {
    const struct {
        const char* yml;
        std::optional<std::string> prefix;
    } cases[] = {
        {"game:\n  exe: /home/p/Games/dk4/drive_c/DK4/dk4.exe\n  prefix: /home/p/Games/dk4\nsystem: {}\nwine:\n  version: lutris-7\n",
         "/home/p/Games/dk4"},
        {"game:\r\n  prefix: '~/Games/dust king'\r\n", "~/Games/dust king"},
        {"game:\n  prefix: \"/p q\"  \n", "/p q"},
        {"prefix: /not/in/a/section\n", std::nullopt},
        {"game:\n  prefix:\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(finder::lutrisPrefix(c.yml), c.prefix) << c.yml;
}

// A home with a prefix of every kind, and things that look like prefixes but are not.
TEST(WindowsDrives, EveryKindOfPrefixInATemporaryHome) {
    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(home / ".wine/drive_c");
    fs::create_directories(elsewhere / "wineprefix/drive_c");
    // Native Steam, reached also through ~/.steam/steam, with a second library on another disk.
    const fs::path steam = home / ".local/share/Steam";
    fs::create_directories(steam / "steamapps/compatdata/1001/pfx/drive_c");
    fs::create_directories(steam / "steamapps/compatdata/1002");  // a prefix not made yet: no pfx
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(steam, home / ".steam/steam");
    const fs::path library = elsewhere / "SteamLibrary";
    fs::create_directories(library / "steamapps/compatdata/2002/pfx/drive_c");
    touch(steam / "steamapps/libraryfolders.vdf",
          "\"libraryfolders\"\n{\n\"0\"\n{\n\"path\" \"" + steam.string() + "\"\n}\n\"1\"\n{\n\"path\" \"" + library.string() + "\"\n}\n}\n");
    // The Flatpak Steam.
    fs::create_directories(home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/3003/pfx/drive_c");
    // Lutris: one game in its default place, one with a prefix elsewhere named in its configuration.
    fs::create_directories(home / "Games/dk4/drive_c");
    fs::create_directories(elsewhere / "lutris prefix/drive_c");
    touch(home / ".config/lutris/games/dk4-123.yml", "game:\n  prefix: " + (elsewhere / "lutris prefix").string() + "\n");
    touch(home / ".config/lutris/games/other-1.yml", "game:\n  prefix: ~/Games/dk4\n");  // named twice
    fs::create_directories(home / "Games/not a prefix");
    // Bottles, native and Flatpak.
    fs::create_directories(home / ".local/share/bottles/bottles/Games/drive_c");
    fs::create_directories(home / ".var/app/com.usebottles.bottles/data/bottles/bottles/DK4/drive_c");

    const finder::Environment env{home, (elsewhere / "wineprefix").string(), "", "relative/is/ignored"};
    const std::vector<fs::path> expected = {
        elsewhere / "wineprefix/drive_c",
        home / ".wine/drive_c",
        home / ".steam/steam/steamapps/compatdata/1001/pfx/drive_c",
        library / "steamapps/compatdata/2002/pfx/drive_c",
        home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/3003/pfx/drive_c",
        elsewhere / "lutris prefix/drive_c",
        home / "Games/dk4/drive_c",
        home / ".local/share/bottles/bottles/Games/drive_c",
        home / ".var/app/com.usebottles.bottles/data/bottles/bottles/DK4/drive_c",
    };
    EXPECT_EQ(finder::windowsDrives(env), expected);

    // $XDG_DATA_HOME moves Steam's, Lutris's and Bottles' own folders.
    const fs::path data = dir / "data";
    fs::create_directories(data / "bottles/bottles/Moved/drive_c");
    const std::vector<fs::path> moved = finder::windowsDrives({home, "", data.string(), ""});
    EXPECT_NE(std::find(moved.begin(), moved.end(), data / "bottles/bottles/Moved/drive_c"), moved.end());

    EXPECT_EQ(finder::windowsDrives({dir / "empty", "", "", ""}), std::vector<fs::path>{});
    EXPECT_EQ(finder::windowsDrives({"", "", "", ""}), std::vector<fs::path>{}) << "no home, no places";
}

TEST(FindSaves, AnyCaseNewestFirstWithinTheDepthNotThroughLinks) {
    TempDir dir;
    const fs::path a = dir / "a/drive_c", b = dir / "b/drive_c";
    const fs::path older = a / "Program Files/DUSTKING4/DK4_save.dat";
    const fs::path newer = b / "Games/dk4_SAVE.DAT";
    const fs::path newest = b / "users/steamuser/Documents/DUSTKING4/Dk4_save.dat";
    for (const fs::path& save : {older, newer, newest}) touch(save);
    setAge(older, 60);
    setAge(newer, 30);
    setAge(newest, 1);
    touch(a / "Program Files/DUSTKING4/DK4_save.dat_みずたまぐるまバックアップ");
    touch(a / "Program Files/DUSTKING4/DK4_save.dat.bak");
    fs::create_directories(a / "Program Files/DK4_save.dat");  // a folder of the name
    touch(a / "windows/DK4_save.dat");                          // Wine's own folder is not searched
    touch(a / "1/2/3/4/5/6/7/8/9/DK4_save.dat");                // too deep
    // Wine links a prefix's user folders to the home: not followed. A link to the save itself counts.
    touch(dir / "home/Documents/DK4_save.dat");
    fs::create_directories(a / "users/player");
    fs::create_directory_symlink(dir / "home/Documents", a / "users/player/Documents");
    fs::create_symlink(older, b / "linked_dk4_save.dat");
    fs::create_symlink(older, b / "DK4_SAVE.dat");  // as old as its target

    const std::vector<fs::path> found = finder::findSaves({a, b, dir / "missing/drive_c"}, {});
    // Equally old: the shallower first.
    EXPECT_EQ(found, (std::vector<fs::path>{newest, newer, b / "DK4_SAVE.dat", older}));

    EXPECT_EQ(finder::findSaves({a, b}, {.depth = 1}), (std::vector<fs::path>{newer, b / "DK4_SAVE.dat"})) << "drive_c/Games is depth 1";
}

TEST(FindSaves, StopsAtItsTimeOrWhenTold) {
    TempDir dir;
    touch(dir / "drive_c/DK4_save.dat");
    EXPECT_EQ(finder::findSaves({dir / "drive_c"}, {.depth = 8, .time = std::chrono::milliseconds(0)}), std::vector<fs::path>{});
    const std::atomic<bool> stop{true};
    EXPECT_EQ(finder::findSaves({dir / "drive_c"}, {}, &stop), std::vector<fs::path>{});

}

TEST(SaveSearch, AnswersAtOnceAndDeliversOnTheOwnersThread) {
    TempDir dir;
    const fs::path save = dir / "drive_c/Game/DK4_save.dat";
    touch(save);
    finder::SaveSearch search;
    int done = 0;
    QObject::connect(&search, &finder::SaveSearch::done, [&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++done;
    });
    search.start({dir / "drive_c"});
    // Nothing is known before the owner's thread has taken the result.
    EXPECT_FALSE(search.finished());
    EXPECT_TRUE(search.found().isEmpty());
    QElapsedTimer timer;
    timer.start();
    while (!search.finished() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(search.finished());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(search.found(), QStringList{QFileInfo(save).absoluteFilePath()});
}

TEST(SaveSearch, GoneBeforeItsSearchEndsIsNeverCalled) {
    TempDir dir;
    for (int i = 0; i < 30; ++i) touch(dir / "drive_c" / std::to_string(i) / "a/DK4_save.dat");
    int done = 0;
    for (int i = 0; i < 20; ++i) {
        auto search = std::make_unique<finder::SaveSearch>();
        QObject::connect(search.get(), &finder::SaveSearch::done, [&] { ++done; });
        search->start({dir / "drive_c"});
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        search.reset();
    }
    // Started anew: only the newest answers.
    finder::SaveSearch search;
    QObject::connect(&search, &finder::SaveSearch::done, [&] { ++done; });
    search.start({dir / "drive_c"});
    search.start({dir / "drive_c/0"});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(search.found().size(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
