// The save file's search: in Wine prefixes, on fake prefixes built in a temporary home; in the folders of a
// Windows system, on a fake layout in a temporary folder (under Wine: in the prefix's drive_c).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <random>
#include <thread>

#include "finder/save_search.h"
#include "files_on_disk.h"
#include "install_tree.h"
#include "qt_paths.h"
#include "save_image.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvironmentValue;
using testsupport::qpath;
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
    fs::create_directories(home / ".wine/drive_c");
    if (finder::windowsDrives({home, "", "", ""}).empty()) GTEST_SKIP() << "this system has no Wine prefixes to look in (games run natively)";
    if (!testsupport::makesSymbolicLinks(dir.path())) GTEST_SKIP() << "this system makes no symbolic links here";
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

    // The environment as the program reads it, where a relative $XDG_CONFIG_HOME is to be ignored.
    const EnvironmentValue homeValue("HOME", QFile::encodeName(qpath(home)));
    const EnvironmentValue winePrefix("WINEPREFIX", QFile::encodeName(qpath(elsewhere / "wineprefix")));
    const EnvironmentValue dataHome("XDG_DATA_HOME", std::nullopt);
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QByteArray("relative/is/ignored"));
    const finder::Environment env = finder::Environment::ofThisProcess();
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

TEST(FindSaves, AnyCaseNewestFirstWithinTheDepthThroughAUsersFolderLinksOnly) {
    TempDir dir;
    // Where links cannot be made (Wine), the rule for Windows links is WindowsPaths.AReparseFolderIsOwnOnlyWhenItIsACloudFolder.
    if (!testsupport::makesSymbolicLinks(dir.path())) GTEST_SKIP() << "this system makes no symbolic links here";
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
    // Wine links a prefix's user folders to the home's: followed, one level, each folder once. No other link
    // to a folder is followed: not elsewhere in a prefix, nor inside a followed folder (a loop, the whole home).
    const fs::path home = dir / "home";
    const fs::path inDocuments = a / "users/player/Documents/DUSTKING4/DK4_save.dat";
    touch(home / "Documents/DUSTKING4/DK4_save.dat");
    setAge(home / "Documents/DUSTKING4/DK4_save.dat", 45);
    touch(home / "Music/DK4_save.dat");
    fs::create_directories(a / "users/player");
    fs::create_directory_symlink(home / "Documents", a / "users/player/Documents");
    fs::create_directory_symlink(home / "Documents", a / "users/player/Desktop");
    fs::create_directory_symlink(home, home / "Documents/whole home");
    fs::create_directory_symlink(home / "Music", b / "Games/music");
    fs::create_directory_symlink(home, a / "users/home");
    fs::create_symlink(older, b / "linked_dk4_save.dat");
    fs::create_symlink(older, b / "DK4_SAVE.dat");  // as old as its target

    const std::vector<fs::path> found = finder::findSaves({a, b, dir / "missing/drive_c"}, {});
    // Equally old: the shallower first.
    EXPECT_EQ(found, (std::vector<fs::path>{newest, newer, inDocuments, b / "DK4_SAVE.dat", older}));

    EXPECT_EQ(finder::findSaves({a, b}, {.depth = 1}), (std::vector<fs::path>{newer, b / "DK4_SAVE.dat"})) << "drive_c/Games is depth 1";
}

TEST(PrefixOf, NamesTheSteamAppAndLibraryOrThePrefixFolder) {
    const fs::path home = "/home/player";
    const struct {
        fs::path file;
        std::optional<finder::PrefixName> name;
    } cases[] = {
        {home / ".local/share/Steam/steamapps/compatdata/2483190/pfx/drive_c/users/steamuser/Documents/DUSTKING4/DK4_save.dat",
         finder::PrefixName{"Steam 2483190", "Steam 2483190 (~/.local/share/Steam)"}},
        {"/mnt/ゲーム/SteamLibrary/steamapps/compatdata/2483190/pfx/drive_c/Program Files/DUSTKING4/DK4_save.dat",
         finder::PrefixName{"Steam 2483190", "Steam 2483190 (/mnt/ゲーム/SteamLibrary)"}},
        {home / ".wine/drive_c/Program Files/DUSTKING4/DK4_save.dat", finder::PrefixName{"~/.wine", "~/.wine"}},
        {home / "Games/dk4/drive_c/DUSTKING4/DK4_save.dat", finder::PrefixName{"~/Games/dk4", "~/Games/dk4"}},
        // The last drive_c names the prefix; a folder merely named pfx is no Proton prefix.
        {"/srv/drive_c/wine/drive_c/DK4_save.dat", finder::PrefixName{"/srv/drive_c/wine", "/srv/drive_c/wine"}},
        {home / "pfx/drive_c/DK4_save.dat", finder::PrefixName{"~/pfx", "~/pfx"}},
        {home / "DUSTKING4/DK4_save.dat", std::nullopt},
        {"/home/player2/.wine/drive_c/DK4_save.dat", finder::PrefixName{"/home/player2/.wine", "/home/player2/.wine"}},
    };
#ifdef _WIN32
    for (const auto& c : cases) EXPECT_EQ(finder::prefixOf(c.file, home), std::nullopt) << c.file << ": games run natively";
#else
    for (const auto& c : cases) EXPECT_EQ(finder::prefixOf(c.file, home), c.name) << c.file;
#endif
}

TEST(FindSaves, StopsAtItsTimeOrWhenTold) {
    TempDir dir;
    touch(dir / "drive_c/DK4_save.dat");
    EXPECT_EQ(finder::findSaves({dir / "drive_c"}, {.depth = 8, .time = std::chrono::milliseconds(0)}), std::vector<fs::path>{});
    const std::atomic<bool> stop{true};
    EXPECT_EQ(finder::findSaves({dir / "drive_c"}, {}, &stop), std::vector<fs::path>{});

}

// The Windows places, laid out in a temporary folder standing for the C: drive.
struct FakeWindows {
    explicit FakeWindows(const fs::path& at) : c(at) {
        for (const char* store : {"Program Files (x86)", "PROGRAM FILES", "ProgramData"}) fs::create_directories(local / "VirtualStore" / store);
        touch(local / "VirtualStore/Program Files.txt");  // a file, not a folder
        for (const fs::path& folder : {c / "Program Files", c / "Program Files (x86)", documents, user / "Saved Games"})
            fs::create_directories(folder);
    }
    finder::WindowsFolders folders() const {
        return {local, c / "Program Files", c / "Program Files (x86)", documents, user / "Saved Games", user / "Desktop", {c}};
    }
    fs::path c;
    fs::path user = c / "Users" / "プレイヤー";
    fs::path local = user / "AppData" / "Local";
    fs::path documents = user / "Documents";
};

TEST(WindowsPlaces, VirtualStoreGameFoldersAndDriveTopsInOrderEachOnce) {
    TempDir dir;
    const FakeWindows w(dir / "C");
    const fs::path& c = w.c;
    const std::vector<finder::Place> expected = {
        {w.local / "VirtualStore" / "PROGRAM FILES", 3, false},
        {w.local / "VirtualStore" / "Program Files (x86)", 3, false},
        {c / "Program Files (x86)", 3, false},
        {c / "Program Files", 3, false},
        {w.documents, 3, false},
        {w.user / "Saved Games", 2, false},
        {w.user / "Desktop", 2, false},
        {c, 3, true},
    };
    EXPECT_EQ(finder::windowsPlaces(w.folders()), expected);

    // A folder named twice (32-bit Windows has one Program Files; a path may end in a separator) is one place;
    // a folder the system did not name is none.
    finder::WindowsFolders twice = w.folders();
    twice.programFiles = twice.programFilesX86;
    twice.desktop.clear();
    twice.fixedDrives = {c / "", c, dir / "D"};
    const std::vector<finder::Place> once = {expected[0], expected[1], expected[2], expected[4], expected[5], {c / "", 3, true}, {dir / "D", 3, true}};
    EXPECT_EQ(finder::windowsPlaces(twice), once);
#ifdef _WIN32
    // Windows names one folder in any letter case.
    twice.documents = fs::path(w.documents.native() + L"\\");
    twice.savedGames = c / "users" / "プレイヤー" / "documents";
    EXPECT_EQ(finder::windowsPlaces(twice).size(), once.size() - 1) << "Saved Games given as Documents";
#endif
    EXPECT_EQ(finder::windowsPlaces({}), std::vector<finder::Place>{});
}

TEST(FindSaves, InTheWindowsPlacesAsDeepAsEachGoesNewestFirst) {
    TempDir dir;
    const FakeWindows w(dir / "C");
    const fs::path& c = w.c;
    const fs::path game = c / "Program Files (x86)/DUSTKING4/DK4_save.dat";
    const fs::path store = w.local / "VirtualStore/Program Files (x86)/DUSTKING4/DK4_save.dat";  // what the game reads
    const fs::path myGames = w.documents / "My Games/DUSTKING4/Save/dk4_save.DAT";
    const fs::path onDrive = c / "Games/DUSTKING4/Dk4_Save.dat";
    const fs::path deepOnDrive = c / "Games/Maker/DUSTKING4/DK4_save.dat";
    const struct {
        fs::path file;
        int minutesAgo;
    } saves[] = {{game, 300}, {store, 5}, {myGames, 60}, {onDrive, 120}, {deepOnDrive, 200}};
    for (const auto& save : saves) {
        touch(save.file);
        setAge(save.file, save.minutesAgo);
    }
    // Not found: the system's folder, and deeper than each place goes.
    touch(c / "Windows/DK4_save.dat");
    touch(c / "Games/Maker/DUSTKING4/Save/DK4_save.dat");
    touch(w.documents / "a/b/c/d/DK4_save.dat");
    touch(w.user / "Saved Games/a/b/c/DK4_save.dat");
    touch(c / "Program Files/Maker/Game/Data/Save/DK4_save.dat");

    // The Program Files (x86) save lies under C:\ too: found once.
    EXPECT_EQ(finder::findSaves(finder::windowsPlaces(w.folders()), {}), (std::vector<fs::path>{store, myGames, onDrive, deepOnDrive, game}));
    // The search's own limit still holds.
    EXPECT_EQ(finder::findSaves(finder::windowsPlaces(w.folders()), {.depth = 1}), (std::vector<fs::path>{store, game}));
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

// A Steam library list of a megabyte, naming a hundred thousand libraries: finding the places is part of the
// search and keeps its time limit.
TEST(SaveSearch, KeepsItsTimeWhateverTheSteamLibraryListNames) {
    TempDir dir;
    const fs::path home = dir / "home";
    fs::create_directories(home / ".wine/drive_c");
    if (finder::windowsDrives({home, "", "", ""}).empty()) GTEST_SKIP() << "this system has no Wine prefixes to look in (games run natively)";
    std::string vdf = "\"LibraryFolders\"\n{\n";
    for (int i = 0; vdf.size() < (1u << 20) - 64; ++i) {
        const std::string n = std::to_string(i);
        vdf.append("\"").append(n).append("\" \"/s/").append(n).append("\"\n");
    }
    vdf += "}\n";
    touch(home / ".local/share/Steam/steamapps/libraryfolders.vdf", vdf);
    ASSERT_GT(finder::steamLibraryPaths(vdf).size(), 50000u);

    finder::SaveSearch search;
    QElapsedTimer timer;
    timer.start();
    search.startOnThisSystem({home, "", "", ""}, {.depth = 8, .time = std::chrono::milliseconds(500)});
    while (!search.finished() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(search.finished());
    EXPECT_LT(timer.elapsed(), 2500) << "a limit of 0.5 s";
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
    // The newest search's answer (one save; the first would find thirty) comes after anything an older one
    // could have posted before it was superseded, so once it is in, every answer that could come has come.
    QElapsedTimer timer;
    timer.start();
    while (!(search.finished() && search.found().size() == 1) && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(search.found().size(), 1);
    EXPECT_EQ(done, 1);
}

#ifdef _WIN32
std::wstring lowered(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    while (text.size() > 3 && text.back() == L'\\') text.pop_back();
    return text;
}

std::wstring variable(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? value : L"";
}

TEST(WindowsFolders, AreTheUsersKnownFoldersAndTheFixedDrives) {
    const finder::WindowsFolders folders = finder::WindowsFolders::ofThisSystem();
    EXPECT_EQ(lowered(folders.localAppData.native()), lowered(variable(L"LOCALAPPDATA")));
    EXPECT_EQ(lowered(folders.programFiles.native()), lowered(variable(L"ProgramW6432")));
    EXPECT_EQ(lowered(folders.programFilesX86.native()), lowered(variable(L"ProgramFiles(x86)")));
    const std::wstring profile = lowered(variable(L"USERPROFILE"));
    ASSERT_FALSE(profile.empty());
    for (const fs::path& own : {folders.documents, folders.savedGames, folders.desktop})
        EXPECT_EQ(lowered(own.native()).rfind(profile + L"\\", 0), 0u) << own.string() << " is not the user's";
    std::vector<std::wstring> drives;
    for (const fs::path& drive : folders.fixedDrives) drives.push_back(lowered(drive.native()));
    EXPECT_NE(std::find(drives.begin(), drives.end(), lowered(variable(L"SystemDrive") + L"\\")), drives.end());
    // Under Wine, the drive that stands for the whole Linux file system is no disk of this Windows.
    for (const fs::path& drive : folders.fixedDrives) {
        std::error_code ec;
        EXPECT_FALSE(fs::is_directory(drive / "proc" / "self", ec) && fs::is_regular_file(drive / "etc" / "passwd", ec)) << drive.string();
    }
}

// The game's own save in Program Files (x86) and the copy Windows keeps for it in the VirtualStore, found
// where this system keeps them (under Wine: in the prefix's drive_c), the copy the game reads first.
TEST(SaveSearch, FindsAGamesSaveInProgramFilesAndItsVirtualStoreCopy) {
    const finder::WindowsFolders folders = finder::WindowsFolders::ofThisSystem();
    const std::string game = "mizu-test-game-" + std::to_string(std::random_device()());
    const fs::path installed = folders.programFilesX86 / game / "DK4_save.dat";
    const fs::path copy = folders.localAppData / "VirtualStore" / folders.programFilesX86.relative_path() / game / "DK4_save.dat";
    std::error_code ec;
    fs::create_directories(installed.parent_path(), ec);
    if (ec) GTEST_SKIP() << "Program Files cannot be written by this user";
    struct Removed {
        std::vector<fs::path> folders;
        ~Removed() {
            std::error_code ignored;
            for (const fs::path& folder : folders) fs::remove_all(folder, ignored);
        }
    } removed{{installed.parent_path(), copy.parent_path()}};
    touch(installed);
    setAge(installed, 60);
    touch(copy);

    finder::SaveSearch search;
    search.startOnThisSystem(finder::Environment::ofThisProcess());
    QElapsedTimer timer;
    timer.start();
    while (!search.finished() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(search.finished());
    const qsizetype atCopy = search.found().indexOf(QFileInfo(copy).absoluteFilePath());
    const qsizetype atInstalled = search.found().indexOf(QFileInfo(installed).absoluteFilePath());
    EXPECT_GE(atCopy, 0) << search.found().join(u' ').toStdString();
    EXPECT_GT(atInstalled, atCopy) << search.found().join(u' ').toStdString();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
