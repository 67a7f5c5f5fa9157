// The window keeps its settings where the settings library says they live, and names that place when it cannot:
// for an installed program on a desktop with XDG folders. On Windows every copy keeps them beside the exe.
#include <QFile>
#include <filesystem>
#include <fstream>

#include "files/files.h"
#include "install_tree.h"
#include "window_fixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::message;
using apptest::qpath;
using apptest::WindowTest;
using testsupport::contents;
using testsupport::EnvironmentValue;
using testsupport::installInto;
using testsupport::touch;
using Shown = app::Shown;
using ShownList = QList<Shown>;

TEST_F(WindowTest, InstalledProgramKeepsItsSettingsInTheConfigFolder) {
    const fs::path exe = installInto(dir / "usr");
    settings::setExecutablePathForTests(qpath(exe));
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QFile::encodeName(qpath(dir / "cfg")));
    const fs::path ini = dir / "cfg" / "mizutamaguruma" / "mizutamaguruma.ini";

    auto window = start();
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{message(app::text::kFileMissing)});
    EXPECT_TRUE(window->close());
    EXPECT_EQ(contents(ini), "[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=\r\n");
    for (const fs::path& folder : {ini.parent_path(), dir / "cfg"}) {
        const auto permissions = files::permissionsOf(testsupport::utf8Path(folder));
        ASSERT_TRUE(permissions.has_value()) << folder;
        EXPECT_EQ(permissions->mode, 0700u) << folder;
    }
    // Nothing beside the executable.
    EXPECT_EQ(testsupport::entriesIn(exe.parent_path()), 1u);

    // The next start reads it from there.
    std::ofstream(ini, std::ios::binary) << "[Window]\r\nX=0\r\nY=0\r\n[DK4_save.dat]\r\nDAT=/nowhere/DK4_save.dat\r\n";
    window = start();
    app::Dialogs::takeShown();
    EXPECT_EQ(window->pathLabel()->text(), QStringLiteral("/nowhere/DK4_save.dat"));
}

TEST_F(WindowTest, ConfigFolderThatCannotBeMadeNamesTheSettingsPath) {
    settings::setExecutablePathForTests(qpath(installInto(dir / "usr")));
    touch(dir / "cfg");  // a file where the folder should be: refused for root too
    const EnvironmentValue configHome("XDG_CONFIG_HOME", QFile::encodeName(qpath(dir / "cfg")));
    auto window = start();
    app::Dialogs::takeShown();
    EXPECT_FALSE(window->close());
    const QString path = qpath(dir / "cfg") + "/mizutamaguruma/mizutamaguruma.ini";
    const Shown error{Shown::Kind::Error, app::text::kApplicationTitle, path + QStringLiteral(" に書き込めません.")};
    EXPECT_EQ(app::Dialogs::takeShown(), ShownList{error});
    fs::remove(dir / "cfg");
    EXPECT_TRUE(window->close());
}

}  // namespace
