// Where the settings file lives: beside the executable unless the program runs where the install step put it,
// then in the desktop's per-user configuration folder.
#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <optional>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::message;
using apptest::qpath;
using apptest::WindowTest;
using Shown = app::Shown;
using ShownList = QList<Shown>;

// Sets or unsets an environment variable for one scope.
class EnvironmentValue {
public:
    // Remembers the variable's old value only when it is set, so the destructor can tell unset
    // from set-to-empty; a present but empty QByteArray sets the variable to empty, as the
    // "XDG_CONFIG_HOME empty" case needs, while std::nullopt unsets it.
    EnvironmentValue(const char* name, std::optional<QByteArray> value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }
    // Puts back the value seen at construction, or unsets the variable if it was unset then;
    // paired objects in one scope are restored in reverse order of creation.
    ~EnvironmentValue() {
        if (old_) qputenv(name_, *old_);
        else qunsetenv(name_);
    }
    // Copies are refused because each copy would restore the same variable again when it is
    // destroyed.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* name_;
    std::optional<QByteArray> old_;
};

// Makes any missing parent folders, then writes one byte, so the path ends up a non-empty regular
// file.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// What `cmake --install --prefix <prefix>` leaves: the executable in bin/, the marker among the data.
fs::path installInto(const fs::path& prefix) {
    // Leaves the executable and the marker side by side under one prefix, which is what
    // runsInstalled is expected to accept.
    touch(prefix / "bin" / "mizutamaguruma");
    touch(prefix / "share" / "mizutamaguruma" / "installed");
    return prefix / "bin" / "mizutamaguruma";
}

// Only an executable in prefix/bin with a regular file at prefix/share/mizutamaguruma/installed
// counts as installed.
TEST(SettingsLocation, InstalledOnlyWhereTheInstallStepPutTheExecutable) {
    testsupport::TempDir dir;
    const fs::path installed = installInto(dir / "prefix");
    touch(dir / "prefix" / "app" / "mizutamaguruma");        // a build tree beside an install
    touch(dir / "home" / "bin" / "mizutamaguruma");          // a copy in a bin folder of the player's own
    touch(dir / "portable" / "mizutamaguruma");
    // Here the marker path exists but as a folder, which must not count.
    touch(dir / "markerless" / "bin" / "mizutamaguruma");    // a marker that is a folder marks nothing
    fs::create_directories(dir / "markerless" / "share" / "mizutamaguruma" / "installed");

    EXPECT_TRUE(app::runsInstalled(qpath(installed)));
    // A "." segment in the path must still find the marker.
    EXPECT_TRUE(app::runsInstalled(qpath(dir / "prefix" / "bin" / "." / "mizutamaguruma")));
    for (const fs::path& exe : {dir / "prefix" / "app" / "mizutamaguruma", dir / "home" / "bin" / "mizutamaguruma",
                                dir / "portable" / "mizutamaguruma", dir / "markerless" / "bin" / "mizutamaguruma"})
        EXPECT_FALSE(app::runsInstalled(qpath(exe))) << exe;
}

TEST(SettingsLocation, InstalledFollowsXdgConfigHomeElseHome) {
    testsupport::TempDir dir;
    const QString installed = qpath(installInto(dir / "prefix"));
    const QString home = qpath(dir / "home");
#ifndef Q_OS_WIN
    // Read from the password database for the case where HOME is unset, since the expected path
    // must then come from the account.
    const QString accountHome = QFile::decodeName(getpwuid(getuid())->pw_dir);
#endif
    struct Case {
        const char* what;
        std::optional<QByteArray> configHome;
        std::optional<QString> home;
        QString expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME set", QFile::encodeName(qpath(dir / "cfg")), home, qpath(dir / "cfg") + "/mizutamaguruma/mizutamaguruma.ini"},
        {"XDG_CONFIG_HOME unset", std::nullopt, home, home + "/.config/mizutamaguruma/mizutamaguruma.ini"},
        {"XDG_CONFIG_HOME empty", QByteArray(), home, home + "/.config/mizutamaguruma/mizutamaguruma.ini"},
        {"XDG_CONFIG_HOME relative, to be ignored", QByteArray("cfg"), home, home + "/.config/mizutamaguruma/mizutamaguruma.ini"},
#ifndef Q_OS_WIN
        {"no HOME either: the account's home, not /", std::nullopt, std::nullopt, accountHome + "/.config/mizutamaguruma/mizutamaguruma.ini"},
#endif
    };
    // Set once for every case below, so each case changes only the environment.
    app::setExecutablePathForTests(installed);
    for (const Case& c : cases) {
        // Both values live for one loop pass, so each case starts from the environment the test
        // began with.
        const EnvironmentValue configHome("XDG_CONFIG_HOME", c.configHome);
        // A missing home unsets HOME rather than setting it to empty.
        const EnvironmentValue homeValue("HOME", c.home ? std::optional(QFile::encodeName(*c.home)) : std::nullopt);
        EXPECT_EQ(app::settingsPath(), c.expected) << c.what;
    }
    // Not installed: beside the executable, whatever the desktop says.
    const QString portable = qpath(dir / "portable" / "mizutamaguruma");
    app::setExecutablePathForTests(portable);
    // A config folder that would win for an installed copy, to show the portable copy ignores it.
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QFile::encodeName(qpath(dir / "cfg")));
    EXPECT_EQ(app::settingsPath(), portable + ".ini");
    EXPECT_EQ(app::settingsPathToWrite(), portable + ".ini");
    // Asking for either path must create no folder.
    EXPECT_FALSE(fs::exists(dir / "cfg"));
    app::setExecutablePathForTests(QString());
}

// A first start with no settings file shows kFileMissing; closing must then write the file under
// XDG_CONFIG_HOME.
TEST_F(WindowTest, InstalledProgramKeepsItsSettingsInTheConfigFolder) {
    const fs::path exe = installInto(dir / "usr");
    app::setExecutablePathForTests(qpath(exe));
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QFile::encodeName(qpath(dir / "cfg")));
    const fs::path ini = dir / "cfg" / "mizutamaguruma" / "mizutamaguruma.ini";

    auto form = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(app::text::kFileMissing)});
    EXPECT_TRUE(form->close());
    std::ifstream in(ini, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    // The written file uses CRLF line ends and has an empty DAT key for a first start.
    EXPECT_EQ(written, "[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=\r\n");
    // Both the created folder and its parent are made readable, writable and searchable by the
    // owner alone.
    EXPECT_EQ(fs::status(ini.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir / "cfg").permissions(), fs::perms::owner_all);
    // Nothing beside the executable.
    EXPECT_EQ(std::distance(fs::directory_iterator(exe.parent_path()), fs::directory_iterator()), 1);

    // The next start reads it from there.
    std::ofstream(ini, std::ios::binary) << "[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=/nowhere/DK4_save.dat\r\n";
    // Starting again must read the DAT value written just above.
    form = start();
    app::Dialogs::takeShown();
    EXPECT_EQ(form->DatLabel()->text(), QStringLiteral("/nowhere/DK4_save.dat"));
}

// A regular file named cfg blocks creating the config folder, so closing must fail and show an
// error naming the settings path.
TEST_F(WindowTest, ConfigFolderThatCannotBeMadeNamesTheSettingsPath) {
    app::setExecutablePathForTests(qpath(installInto(dir / "usr")));
    touch(dir / "cfg");  // a file where the folder should be: refused for root too
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QFile::encodeName(qpath(dir / "cfg")));
    auto form = start();
    // Drains the start-up dialogs so only the close's error is compared below.
    app::Dialogs::takeShown();
    EXPECT_FALSE(form->close());
    const QString path = qpath(dir / "cfg") + "/mizutamaguruma/mizutamaguruma.ini";
    const Shown error{Shown::Kind::Error, app::text::kApplicationTitle, path + QStringLiteral(" に書き込めません.")};
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{error});
    // With the blocking file gone, the next close can create the folder and succeeds.
    fs::remove(dir / "cfg");
    EXPECT_TRUE(form->close());
}

}  // namespace
