// Where an installed program keeps its settings on a desktop with XDG folders; on Windows every copy keeps them
// beside the exe.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <filesystem>
#include <optional>

#include "install_tree.h"
#include "qt_paths.h"
#include "save_image.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvironmentValue;
using testsupport::installInto;
using testsupport::qpath;

TEST(SettingsLocation, InstalledFollowsXdgConfigHomeElseHome) {
    testsupport::TempDir dir;
    const QString installed = qpath(installInto(dir / "prefix"));
    const QString home = qpath(dir / "home");
    const QString accountHome = QFile::decodeName(getpwuid(getuid())->pw_dir);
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
        {"no HOME either: the account's home, not /", std::nullopt, std::nullopt, accountHome + "/.config/mizutamaguruma/mizutamaguruma.ini"},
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
