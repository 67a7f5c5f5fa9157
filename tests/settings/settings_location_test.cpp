// Where the settings file lives: beside the executable unless the program runs where the install step put it,
// then in the desktop's per-user configuration folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <optional>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

#include "install_tree.h"
#include "save_image.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvironmentValue;
using testsupport::installInto;
using testsupport::touch;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

TEST(SettingsLocation, InstalledOnlyWhereTheInstallStepPutTheExecutable) {
    testsupport::TempDir dir;
    const fs::path installed = installInto(dir / "prefix");
    touch(dir / "prefix" / "app" / "mizutamaguruma");        // a build tree beside an install
    touch(dir / "home" / "bin" / "mizutamaguruma");          // a copy in a bin folder of the player's own
    touch(dir / "portable" / "mizutamaguruma");
    touch(dir / "markerless" / "bin" / "mizutamaguruma");    // a marker that is a folder marks nothing
    fs::create_directories(dir / "markerless" / "share" / "mizutamaguruma" / "installed");

    EXPECT_TRUE(settings::runsInstalled(qpath(installed)));
    EXPECT_TRUE(settings::runsInstalled(qpath(dir / "prefix" / "bin" / "." / "mizutamaguruma")));
    for (const fs::path& exe : {dir / "prefix" / "app" / "mizutamaguruma", dir / "home" / "bin" / "mizutamaguruma",
                                dir / "portable" / "mizutamaguruma", dir / "markerless" / "bin" / "mizutamaguruma"})
        EXPECT_FALSE(settings::runsInstalled(qpath(exe))) << exe;
}

TEST(SettingsLocation, InstalledFollowsXdgConfigHomeElseHome) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the settings file stays beside the exe: no XDG folders";
#endif
    testsupport::TempDir dir;
    const QString installed = qpath(installInto(dir / "prefix"));
    const QString home = qpath(dir / "home");
#ifndef Q_OS_WIN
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
    settings::setExecutablePathForTests(installed);
    for (const Case& c : cases) {
        const EnvironmentValue configHome("XDG_CONFIG_HOME", c.configHome);
        const EnvironmentValue homeValue("HOME", c.home ? std::optional(QFile::encodeName(*c.home)) : std::nullopt);
        EXPECT_EQ(settings::settingsPath(), c.expected) << c.what;
    }
    // Not installed: beside the executable, whatever the desktop says.
    const QString portable = qpath(dir / "portable" / "mizutamaguruma");
    settings::setExecutablePathForTests(portable);
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QFile::encodeName(qpath(dir / "cfg")));
    EXPECT_EQ(settings::settingsPath(), portable + ".ini");
    EXPECT_EQ(settings::settingsPathToWrite(), portable + ".ini");
    EXPECT_FALSE(fs::exists(dir / "cfg"));
    settings::setExecutablePathForTests(QString());
}

}  // namespace
